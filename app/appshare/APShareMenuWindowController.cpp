/*
 * Builds and runs the window from which a share is started and stopped: a desktop-or-application
 * choice, the running applications from `LaunchAppManager`, two options kept in `UserDefaults`,
 * and Start and Stop buttons. `window()` builds the window lazily. `loadWindow` lays out and wires
 * the widgets, then calls `awakeFromNib`, which restores the options, subscribes to
 * application-list changes and fills the list. Button clicks become start or stop requests to the
 * delegate. The owner then calls `onStartSharing` and `onStopSharing` to lock or unlock the
 * controls. The options are saved when the window closes and when the controller is destroyed.
 */
#include "appshare/APShareMenuWindowController.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/LaunchAppManager.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

// The window size in points. The layout also uses it to turn top offsets into bottom-up frames.
constexpr double kWidth = 320;
constexpr double kHeight = 330;

// Only an exact "Y" counts as on; a missing key or any other value reads as off.
bool defaultIsOn(const char* key) {
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key)).value_or(QString()) ==
           QLatin1String("Y");
}

}  // namespace

APShareMenuWindowController::APShareMenuWindowController(QObject* parent) : QObject(parent) {}

APShareMenuWindowController::~APShareMenuWindowController() {
    if (window_) {
        saveMenuInfo();
        // The window's delegate is cleared before the delete, so the closing window cannot call
        // back into this half-destroyed controller.
        window_->setDelegate(nullptr);
        delete window_.data();
    }
    // Unsubscribes only if `awakeFromNib` actually subscribed.
    if (observing_)
        if (auto manager = LaunchAppManager::sharedManager()) manager->removeUpdateNotification(this);
}

Window* APShareMenuWindowController::window() {
    if (!window_) loadWindow();
    return window_;
}

void APShareMenuWindowController::loadWindow() {
    // Laid out top-down from the window's top edge, placed bottom-up.
    auto* w = new Window(QRectF(0, 0, kWidth, kHeight),
                         WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable);
    w->setObjectName(QStringLiteral("APShareMenuWindow"));
    w->setTitle(LocalizedString("dfAPSHARE_MENU_TITLE"));
    w->setDelegate(this);
    View* content = w->contentView();
    auto place = [&](QWidget* widget, double top, double height, double left = 16,
                     double width = kWidth - 32) {
        widget->setParent(content);
        // Converts a top offset into a bottom-up frame. Example: the desktop radio at top 12 with
        // height 22 gets y = 330 − 12 − 22 = 296, at the default left of 16 and width of 288.
        View::setFrameOf(widget, QRectF(left, kHeight - top - height, width, height));
    };
    radioDesktop_ = new QRadioButton(LocalizedString("dfAPSHARE_MENU_DESKTOP"));
    radioDesktop_->setObjectName(QStringLiteral("apshare_menu_radio_desktop"));
    place(radioDesktop_, 12, 22);
    radioApplication_ = new QRadioButton(LocalizedString("dfAPSHARE_MENU_APPLICATION"));
    radioApplication_->setObjectName(QStringLiteral("apshare_menu_radio_application"));
    place(radioApplication_, 38, 22);
    appListView_ = new QListWidget;
    appListView_->setObjectName(QStringLiteral("applist"));
    appListView_->setIconSize(QSize(kRowHeight - 6, kRowHeight - 6));
    appListView_->setUniformItemSizes(true);
    appListView_->setTextElideMode(Qt::ElideRight);
    appListView_->setSelectionMode(QAbstractItemView::SingleSelection);
    place(appListView_, 64, 150);
    checkIgnoreOpReq_ = new QCheckBox(LocalizedString("dfAPSHARE_MENU_IGNORE_OPERATION"));
    checkIgnoreOpReq_->setObjectName(QStringLiteral("apshare_menu_ignore_operation"));
    place(checkIgnoreOpReq_, 222, 22);
    checkFullScreen_ = new QCheckBox(LocalizedString("dfAPSHARE_MENU_FULLSCREEN"));
    checkFullScreen_->setObjectName(QStringLiteral("apshare_menu_start_fullscreen"));
    place(checkFullScreen_, 248, 22);
    buttonStart_ = new QPushButton(LocalizedString("dfAPSHARE_MENU_START"));
    buttonStart_->setObjectName(QStringLiteral("apshare_menu_button_start"));
    // The two 96-wide buttons sit at x = 320 − 16 − 192 − 8 = 104 and x = 208, with an 8-point gap
    // and a 16-point right margin.
    place(buttonStart_, 286, 30, kWidth - 16 - 2 * 96 - 8, 96);
    buttonStop_ = new QPushButton(LocalizedString("dfAPSHARE_MENU_STOP"));
    buttonStop_->setObjectName(QStringLiteral("apshare_menu_button_stop"));
    place(buttonStop_, 286, 30, kWidth - 16 - 96, 96);

    connect(buttonStart_, &QPushButton::clicked, this, [this] { onClickButton(buttonStart_); });
    connect(buttonStop_, &QPushButton::clicked, this, [this] { onClickButton(buttonStop_); });
    connect(radioDesktop_, &QRadioButton::toggled, this, [this] { onSelectProgram(radioDesktop_); });
    connect(radioApplication_, &QRadioButton::toggled, this, [this] { onSelectProgram(radioApplication_); });
    connect(checkIgnoreOpReq_, &QCheckBox::toggled, this, [this] { onSelectOption(checkIgnoreOpReq_); });
    connect(checkFullScreen_, &QCheckBox::toggled, this, [this] { onSelectOption(checkFullScreen_); });
    connect(appListView_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows outside the list, such as -1 when nothing is current, leave the previous selection
        // in place.
        if (row >= 0 && std::size_t(row) < mAppList.size()) mSelectApp = mAppList[std::size_t(row)];
    });
    // `window_` is set before `awakeFromNib`, because the `setChecked` calls there fire the toggle
    // handlers, which update the window only if it exists.
    window_ = w;
    awakeFromNib();
    w->center();
}

void APShareMenuWindowController::awakeFromNib() {
    // A forced ignore option checks the box and locks it; `saveMenuInfo` then never writes that
    // key.
    if (isASControlIgnoreOption_) {
        checkIgnoreOpReq_->setChecked(true);
        checkIgnoreOpReq_->setEnabled(false);
        isIgnoreControlReq_ = true;
    } else {
        checkIgnoreOpReq_->setChecked(defaultIsOn(kKeyIgnoreOpReq));
        isIgnoreControlReq_ = checkIgnoreOpReq_->isChecked();
    }
    checkFullScreen_->setChecked(defaultIsOn(kKeyFullScreen));
    checkFullScreen_->setVisible(isShowFullScreenMenu_);
    radioApplication_->setEnabled(!disableApplication_);
    if (disableApplication_) {
        radioDesktop_->setChecked(true);
        appListView_->setVisible(false);
        appListView_->setEnabled(false);
    } else {
        // Checking the application radio fires `onSelectProgram`, which shows the list.
        // `mSelectProgram` is set again below anyway.
        radioApplication_->setChecked(true);
    }
    buttonStop_->setEnabled(false);

    auto manager = LaunchAppManager::sharedManager();
    if (manager) {
        manager->setUpdateNotification(this, [this] {
            // Posted on the thread of the change; the list is the main thread's.
            QMetaObject::invokeMethod(
                this, [this] { update(); }, Qt::AutoConnection);
        });
        observing_ = true;
        mAppList = manager->launchAppList();
    }
    // The selection is cleared first, so the initial fill restores no row.
    mSelectApp.reset();
    mSelectProgram = disableApplication_ ? 1 : 0;
    reloadTable();
}

void APShareMenuWindowController::reloadTable() {
    if (!appListView_) return;
    // Signals are blocked so that clearing and refilling the list do not fire `currentRowChanged`
    // and overwrite `mSelectApp`.
    const QSignalBlocker block(appListView_);
    appListView_->clear();
    for (const ApplicationInfo& app : mAppList) {
        auto* item = new QListWidgetItem(app.name);
        if (!app.icon.isNull()) item->setIcon(QIcon(QPixmap::fromImage(app.icon)));
        item->setSizeHint(QSize(0, kRowHeight));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        appListView_->addItem(item);
    }
    // The selection stays with its application when the list changes.
    if (mSelectApp) {
        // The selection is matched by process id rather than by row, so it follows its application
        // when the order changes.
        for (std::size_t i = 0; i < mAppList.size(); ++i)
            if (mAppList[i].processId == mSelectApp->processId) appListView_->setCurrentRow(int(i));
    }
}

void APShareMenuWindowController::update() {
    if (auto manager = LaunchAppManager::sharedManager()) mAppList = manager->launchAppList();
    reloadTable();
}

void APShareMenuWindowController::setListEnabled(bool on) {
    appListView_->setVisible(on);
    appListView_->setEnabled(on);
}

void APShareMenuWindowController::onClickButton(QPushButton* button) {
    if (!delegate_ || !button) return;
    if (button == buttonStart_) {
        // An empty name is logged when no application is chosen.
        const QString name = mSelectApp ? mSelectApp->name : QString();
        LogFileManager::write(
            StringWithFormat(kLogMsgASType, LogMessage::conversionASType(int(mSelectProgram), name)), 2,
            false);
        const bool fullScreen = checkFullScreen_->isChecked();
        // `mSelectProgram` is 1 for the desktop and 0 for an application. Without a chosen
        // application, nothing starts and only a log line is written.
        if (mSelectProgram == 1) {
            delegate_->startDesktopSharing(fullScreen);
        } else if (mSelectApp) {
            delegate_->startApplicationSharing(*mSelectApp, fullScreen);
        } else {
            LogFileManager::write(QString::fromLatin1(kLogMsgASNotSelectApp), 1, false);
        }
    } else if (button == buttonStop_) {
        delegate_->stopSharing();
    }
}

void APShareMenuWindowController::onSelectProgram(QRadioButton* radio) {
    // `toggled` fires for both the radio losing its check and the one gaining it; only the checked
    // one acts.
    if (!radio || !radio->isChecked()) return;
    if (radio == radioApplication_) {
        mSelectProgram = 0;
        setListEnabled(true);
    } else if (radio == radioDesktop_) {
        mSelectProgram = 1;
        setListEnabled(false);
    }
    if (window_) window_->update();
}

void APShareMenuWindowController::onSelectOption(QCheckBox* box) {
    // Only the ignore box is tracked here; the full-screen box is read when Start is clicked.
    if (box == checkIgnoreOpReq_) isIgnoreControlReq_ = box->isChecked();
}

void APShareMenuWindowController::onStartSharing() {
    if (!window_) return;
    buttonStart_->setEnabled(false);
    radioApplication_->setEnabled(false);
    radioDesktop_->setEnabled(false);
    appListView_->setEnabled(false);
    checkFullScreen_->setEnabled(false);
    buttonStop_->setEnabled(true);
    // The menu stays on the screen with its Stop: minimised, it could only be
    // found again through a task bar, which many window managers do not have.
    window_->update();
}

void APShareMenuWindowController::onStopSharing() {
    if (!window_) return;
    buttonStart_->setEnabled(true);
    buttonStop_->setEnabled(false);
    // The application radio stays disabled when application sharing is off.
    radioApplication_->setEnabled(!disableApplication_);
    radioDesktop_->setEnabled(true);
    appListView_->setEnabled(true);
    checkFullScreen_->setEnabled(true);
    // A minimised menu is restored before it is brought to the front, so the Start button can be
    // seen again.
    if (window_->isMinimized()) window_->showNormal();
    window_->makeKeyAndOrderFront();
}

void APShareMenuWindowController::hideCloseButton() {
    // Clears only the closable bit of the style and keeps the other styles.
    if (window_) window_->setStyleMask(window_->styleMask() & ~unsigned(WindowStyleClosable));
}

void APShareMenuWindowController::saveMenuInfo() {
    UserDefaults& defaults = UserDefaults::standard();
    if (!isASControlIgnoreOption_ && checkIgnoreOpReq_)
        defaults.setString(QString::fromLatin1(kKeyIgnoreOpReq),
                           checkIgnoreOpReq_->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    // A forced ignore option is never saved above; the full-screen choice is saved whenever its
    // box exists.
    if (checkFullScreen_)
        defaults.setString(QString::fromLatin1(kKeyFullScreen),
                           checkFullScreen_->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    defaults.synchronize();
}

void APShareMenuWindowController::windowWillClose(Window*) {
    // The options are saved before the delegate hears of the close.
    saveMenuInfo();
    if (delegate_) delegate_->onCloseMenuWindow();
}
