/*
 * Runs the application's lifecycle around the login. Launch takes a display-sleep assertion, and
 * termination releases it. A sleep monitor logs sleep and wake, and the reopen handler raises the
 * windows. Help and update commands from the menu built here are also answered. The login flag is
 * set only by the launch-check observer, and it decides between a warning alert and raising
 * windows on reopen, and between the local help document and the room's help notification. The
 * help window is kept in a QPointer and cleared in windowWillClose, so there is at most one.
 */
#include "startup/AppDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Alert.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/Menu.h"
#include "platform/NotificationCenter.h"
#include "platform/PDFView.h"
#include "platform/PowerAssertion.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "platform/WorkspaceSleepMonitor.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/QuorixUtils.h"

namespace {
constexpr int64_t kAppDelegateLevelWarning = 1;
constexpr int64_t kAppDelegateLevelInfo = 2;
const QString kLaunchCheck = QStringLiteral("notification_name_launch_check");
}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

// Removing every observation before the object goes keeps the launch-check lambda, which captures
// this, from running on a destroyed delegate.
AppDelegate::~AppDelegate() {
    NotificationCenter::defaultCenter().removeObserver(this);
    removeWorkspaceNotifications();
}

QString AppDelegate::helpResourceName(const QStringList& preferredLanguages) {
    // Only the first entry is tested, and "ja" may appear anywhere in it: {"ja-JP","en"} gives
    // "help_ja", {"en","ja"} gives "help_en", and an empty list gives "help_en".
    return !preferredLanguages.isEmpty() && preferredLanguages.first().contains(QStringLiteral("ja"))
               ? QStringLiteral("help_ja")
               : QStringLiteral("help_en");
}

void AppDelegate::applicationWillFinishLaunching() {
    // Both flags start cleared on each launch, so a relaunch begins as logged out with no alert
    // help window.
    mbLogin = false;
    mbAlertHelpWindowShow = false;
    // Posted on the login queue: only a flag is set there.
    NotificationCenter::defaultCenter().addObserver(this, kLaunchCheck,
                                                    [this](const Notification&) { MainViewLanchSuccess(); });
    uint32_t id = 0;
    if (PowerAssertion::createNoDisplaySleep(QStringLiteral("NoDisplaySleepAssertion"), &id)) {
        // The id is kept only on success, so assertionId_ stays 0 when no assertion is held, and
        // termination then skips the release.
        assertionId_ = id;
    } else {
        LogFileManager::write(QString::fromLatin1(kLogMsgFailedDisableSleep), kAppDelegateLevelWarning, true);
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    // The monitor's callbacks capture this; it is stopped again in applicationWillTerminate and
    // the destructor.
    setWorkspaceNotifications();
    QuorixUtils::requestSystemNotification([](bool granted, const QString&) {
        LogFileManager::write(StringWithFormat(QString::fromLatin1(kLogMsgUseNotification),
                                               QString::fromLatin1(granted ? kLogMsgValYES : kLogMsgValNO)),
                              kAppDelegateLevelInfo, false);
    });
}

void AppDelegate::applicationWillTerminate() {
    NotificationCenter::defaultCenter().removeObserver(this, kLaunchCheck);
    removeWorkspaceNotifications();
    if (assertionId_ != 0) {
        if (!PowerAssertion::release(assertionId_))
            LogFileManager::write(QString::fromLatin1(kLogMsgFailedWakeDisableSleep),
                                  kAppDelegateLevelWarning, true);
        // Resetting to 0 makes a second termination call skip the release instead of releasing the
        // same id twice.
        assertionId_ = 0;
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    // Before the login, a reopen only shows the parameter-error alert; no window is raised.
    if (!mbLogin) {
        Alert alert;
        alert.setMessageText(QString());
        alert.setInformativeText(LocalizedString("dfAPPDELAGATE_PARAMERROR"));
        alert.addButtonWithTitle(QStringLiteral("OK"));
        // The help button opens the help document and leaves the alert open.
        QAbstractButton* help = alert.box()->addButton(QMessageBox::Help);
        help->setObjectName(QStringLiteral("alertHelpButton"));
        // Dropping every existing connection of clicked stops the message box from taking the Help
        // press as its answer, so only alertShowHelp below runs.
        help->disconnect(SIGNAL(clicked(bool)));
        connect(help, &QAbstractButton::clicked, this, [this] { alertShowHelp(); });
        alert.runModal();
        return true;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A hidden color dialog is passed over rather than brought back on screen.
        if (qobject_cast<QColorDialog*>(w) && !w->isVisible()) continue;
        if (auto* window = qobject_cast<Window*>(w);
            window && (window->isVisible() || window->isMinimized())) {
            if (window->isMinimized()) window->showNormal();
            window->orderFrontRegardless();
        }
    }
    return true;
}

void AppDelegate::handleURLEvent(const std::optional<QString>& link) {
    QVariantMap info;
    // Without a link the notification is still posted, just with an empty info map.
    if (link) info.insert(QStringLiteral("object"), *link);
    NotificationCenter::defaultCenter().post(QStringLiteral("notification_name_kick_scheme"), nullptr, info);
}

void AppDelegate::setWorkspaceNotifications() {
    // The monitor is made once, with this as its QObject parent, and reused on later calls.
    if (!sleepMonitor_) sleepMonitor_ = new WorkspaceSleepMonitor(this);
    sleepMonitor_->start([this] { receiveSleepNote(); }, [this] { receiveWakeNote(); });
}

void AppDelegate::removeWorkspaceNotifications() {
    if (sleepMonitor_) sleepMonitor_->stop();
}

void AppDelegate::receiveSleepNote() {
    LogFileManager::write(QString::fromLatin1(kLogMsgSleep), kAppDelegateLevelInfo, false);
}

void AppDelegate::receiveWakeNote() {
    LogFileManager::write(QString::fromLatin1(kLogMsgWakeFromSleep), kAppDelegateLevelInfo, false);
}

Window* AppDelegate::openHelpWindow() {
    // One help window: a further command brings the open one forward.
    if (helpWindow_) {
        if (helpWindow_->isMinimized()) helpWindow_->showNormal();
        helpWindow_->orderFrontRegardless();
        return helpWindow_;
    }
    const QRectF screen = Window::mainScreenFrame();
    // The window's right edge meets the screen's right edge: a 1920-wide screen gives x = 1300.
    const double x = screen.isNull() ? -620 : screen.width() - 620;
    auto* window = new Window(QRectF(x, 0, 620, 850), WindowStyleTitled | WindowStyleClosable);
    window->setObjectName(QStringLiteral("helpWindow"));
    window->setDelegate(this);
    // Once the window is released, the QPointer members become null, and windowWillClose also
    // clears them.
    window->setReleasedWhenClosed(true);
    window->setTitle(LocalizedFormat("dfAPPDELEGATE_HELPWINDOW", MainBundle::name()));
    auto* pdf = new PDFView();
    const QStringList languages =
        preferredLanguages_ ? *preferredLanguages_ : QLocale::system().uiLanguages();
    const QString resource = helpResourceName(languages);
    pdf->setProperty("resource", resource);
    // A content view of the window's size holds the document view at its full size.
    auto* content = new View(QRectF(0, 0, 620, 850), nullptr);
    content->addSubview(pdf);
    View::setFrameOf(pdf, content->bounds());
    View::setAutoresizingMaskOf(pdf, ViewWidthSizable | ViewHeightSizable);
    // When the resource file is not found, the view is left without a document.
    if (const auto path = MainBundle::pathForResource(resource, QStringLiteral("pdf")))
        pdf->setDocument(*path);
    window->setContentView(content);
    window->orderFrontRegardless();
    helpWindow_ = window;
    return window;
}

void AppDelegate::showHelpBeforeLoginVersion() {
    alertHelpWindow_ = openHelpWindow();
    // The flag makes further help presses from the alert skip opening, until windowWillClose
    // clears it.
    mbAlertHelpWindowShow = true;
}

bool AppDelegate::alertShowHelp() {
    if (!mbAlertHelpWindowShow) showHelpBeforeLoginVersion();
    return true;
}

void AppDelegate::windowWillClose(Window* window) {
    // Only the window opened from the alert's help button is followed.
    if (window == alertHelpWindow_) mbAlertHelpWindowShow = false;
    if (window == helpWindow_) helpWindow_ = nullptr;
}

void AppDelegate::checkUpdate() {
    NotificationCenter::defaultCenter().post(QStringLiteral("notification_name_check_update"), this);
}

void AppDelegate::launchHelp() {
    // The conference window opens the room's help address; a room without one
    // (or no room yet) gets the help document among the resources.
    const bool roomHelp =
        !UserDefaults::standard().stringForKey(QStringLiteral("KeyHelpUrl")).value_or(QString()).isEmpty();
    if (!mbLogin || !roomHelp) {
        openHelpWindow();
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("notification_name_launch_help"), this);
}

QMenuBar* AppDelegate::makeMainMenu(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("mainMenu"));
    auto* app = new Menu(MainBundle::name(), bar);
    app->addItem(LocalizedString("dfMENU_PREFERENCES"), 4, QStringLiteral("Ctrl+,"), [this](MenuItem*) {
        if (preferencesAction_) preferencesAction_();
    });
    app->addSeparatorItem();
    app->addItem(LocalizedString("dfMENU_CHECK_UPDATE"), 1, QString(), [this](MenuItem*) { checkUpdate(); });
    app->addSeparatorItem();
    app->addItem(LocalizedString("dfMENU_QUIT"), 2, QStringLiteral("Ctrl+Q"), [parent](MenuItem*) {
        // Quit closes only the parent widget handed in; with no parent the item does nothing.
        if (parent) parent->close();
    });
    bar->addMenu(app);
    auto* help = new Menu(LocalizedString("dfMENU_HELP"), bar);
    help->addItem(LocalizedFormat("dfAPPDELEGATE_HELPWINDOW", MainBundle::name()), 3, QStringLiteral("F1"),
                  [this](MenuItem*) { launchHelp(); });
    bar->addMenu(help);
    // The program's menu answers its keys in every window of the program,
    // not only in the window that holds the menu bar.
    for (Menu* menu : {app, help})
        for (MenuItem* item : menu->items()) item->setShortcutContext(Qt::ApplicationShortcut);
    return bar;
}
