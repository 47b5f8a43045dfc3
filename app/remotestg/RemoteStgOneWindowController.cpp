/*
 * A settings window for one participant: it shows that participant's reported camera, speaker,
 * microphone and other settings and lets the user ask for changes. A static row table drives it;
 * each row has a label and either a combo box or a number field with a stepper. layoutFor stacks
 * the shown rows into four areas, and adjustContents places the widgets with bottom-up
 * coordinates. The window keeps its own copy of the participant's settings entry, refreshed by
 * notices from the notificator dispatcher. Rows the user has edited keep their edits until sent,
 * and changeItems compares the controls with the copy to build the change request. Generation
 * counters discard waits that have gone stale, and closing tells the delegate once.
 */
#include "remotestg/RemoteStgOneWindowController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "remotestg/RemoteStgKeys.h"
#include "ui/CommonAlert.h"
#include "ui/Stepper.h"

namespace {

// Vertical distance between two rows of one area. An area with three shown rows is 12 + 28 * 3 +
// 32 = 128 high.
constexpr double kRowStep = 28;
// Gap below the lowest row of an area.
constexpr double kRowBase = 12;
// Room above an area's rows for its title.
constexpr double kAreaTitle = 32;
constexpr double kControlHeight = 24;
constexpr double kLabelHeight = 18;
constexpr double kStepperHeight = 28;
constexpr double kHeaderHeight = 74;  // the participant's name and system above the areas
// Horizontal positions and widths shared by every row: labels on the left, controls from x 185.
constexpr int kLabelX = 20, kLabelWidth = 160, kControlX = 185, kControlWidth = 190;
constexpr int kFieldWidth = 60;

using OneFlags = RemoteStgFlgInfo;
using OneWindow = RemoteStgOneWindowController;

// Row indexes of the table below.
enum : int {
    // These values index rows(), so their order must match the table's entries one for one.
    kCamDev,
    kCamOnOff,
    kFps,
    kReso,
    kSpkDev,
    kSpkOnOff,
    kSpkVol,
    kMicDev,
    kMicOnOff,
    kMicVol,
    kEcho,
    kAesOnOff,
    kAesLevel,
    kImgOther,
    kImgHigh,
    kImgNum,
    kLight,
    kZoom,
    kWhiteBalance,
    kExposure,
};

// The list type that fills a list row (0: none).
int listTypeOfRow(int row) {
    // Switch and number rows, and kCamOnOff, fall to the default and have no list type.
    switch (row) {
        case kCamDev:
            return REMOTESTG_LIST_CAM;
        case kFps:
            return REMOTESTG_LIST_FPS;
        case kReso:
            return REMOTESTG_LIST_RESO;
        case kSpkDev:
            return REMOTESTG_LIST_SPK;
        case kMicDev:
            return REMOTESTG_LIST_MIC;
        case kImgNum:
            return REMOTESTG_LIST_OTHER;
        case kZoom:
            return REMOTESTG_LIST_ZOOM;
        case kWhiteBalance:
            return REMOTESTG_LIST_WHBA;
        case kExposure:
            return REMOTESTG_LIST_EXPO;
        default:
            return REMOTESTG_LIST_NONE;
    }
}

// Reverse of listTypeOfRow. Asking for REMOTESTG_LIST_NONE, or for a type no row uses, gives -1.
int rowOfListType(int type) {
    for (int row = 0; row < OneWindow::kRowCount; ++row)
        if (listTypeOfRow(row) == type && type != REMOTESTG_LIST_NONE) return row;
    return -1;
}

// The current text of a list row, none when the participant has none.
std::optional<QString> listCurrent(int row, const RemoteStgParamInfo& p) {
    // A negative number means the participant reported no value, so it gives none. For example,
    // fps -1 gives none and fps 30 gives "30".
    auto number = [](int v) {
        return v >= 0 ? std::optional<QString>(StringWithFormat("%d", v)) : std::nullopt;
    };
    switch (row) {
        case kCamDev:
            return p.cameraDevice;
        case kFps:
            return number(p.fps);
        case kReso:
            // Always has a value. For example, 1280 by 720 gives "1280 * 720", which changeItems
            // later splits on '*'.
            return StringWithFormat("%d * %d", int(p.resolution.width()), int(p.resolution.height()));
        case kSpkDev:
            return p.speakerDevice;
        case kMicDev:
            return p.micDevice;
        case kImgNum:
            return number(p.imgNum);
        case kZoom:
            return p.zoom;
        case kWhiteBalance:
            return p.whiteBalance;
        case kExposure:
            return p.exposure;
        default:
            return std::nullopt;
    }
}

// The value of a switch or number row.
int intCurrent(int row, const RemoteStgParamInfo& p) {
    // Rows not listed here give 0, so comparisons on list rows other than kFps and kImgNum are
    // meaningless.
    switch (row) {
        case kCamOnOff:
            return p.cameraOnOff;
        case kFps:
            return p.fps;
        case kSpkOnOff:
            return p.speakerOnOff;
        case kSpkVol:
            return p.speakerVolume;
        case kMicOnOff:
            return p.micOnOff;
        case kMicVol:
            return p.micVolume;
        case kEcho:
            return p.echoCancel;
        case kAesOnOff:
            return p.aesOnOff;
        case kAesLevel:
            return p.aesLevel;
        case kImgOther:
            return p.imgOther;
        case kImgHigh:
            return p.imgHigh;
        case kImgNum:
            return p.imgNum;
        case kLight:
            return p.light;
        default:
            return 0;
    }
}

// Bottom-up rectangle (x, y, w, h) in a parent of height `parentHeight` to a widget rectangle.
QRect remoteStgOneWindowControllerFlipped(double x, double y, double w, double h, double parentHeight) {
    // Qt measures y downward from the top, while the layout measures from the bottom. For example,
    // y 12 and h 24 in a parent 200 high gives a top of 164.
    return QRectF(x, parentHeight - y - h, w, h).toRect();
}

}  // namespace

// Each entry gives the row's area, its control kind, its widget name, its label key, the flag
// member checked in the hide, enabled and read-only flag sets, its change key, and whether it is
// shown only when the participant reports it.
const std::array<OneWindow::Row, OneWindow::kRowCount>& OneWindow::rows() {
    static const std::array<Row, kRowCount> kRows = {{
        {CameraArea, ListRow, "cameraDev", "dfREMOTESTG_ALERT_ITEM_CAMERA_DEV", &OneFlags::bCamDev,
         kRemoteStgCamDev, false},
        {CameraArea, SwitchRow, "cameraOnOff", "dfREMOTESTG_ALERT_ITEM_LOCAL_VIEW", &OneFlags::bCamOnOff,
         kRemoteStgCamOnOff, false},
        {CameraArea, ListRow, "frameRate", "dfREMOTESTG_ALERT_ITEM_FRAME_RATE", &OneFlags::bFps,
         kRemoteStgFps, false},
        {CameraArea, ListRow, "videoSize", "dfREMOTESTG_ALERT_ITEM_VIDEO_SIZE", &OneFlags::bReso,
         kRemoteStgReso, false},
        {SpeakerArea, ListRow, "speakerDev", "dfREMOTESTG_ALERT_ITEM_SPEAKER_DEV", &OneFlags::bSpkDev,
         kRemoteStgSpkDev, false},
        {SpeakerArea, SwitchRow, "speakerOnOff", "dfREMOTESTG_ALERT_ITEM_SPEAKER_ONOFF", &OneFlags::bSpkOnOff,
         kRemoteStgSpkOnOff, false},
        {SpeakerArea, NumberRow, "speakerVol", "dfREMOTESTG_ALERT_ITEM_SPEAKER_VOL", &OneFlags::bSpkVol,
         kRemoteStgSpkVol, false},
        {MicArea, ListRow, "micDev", "dfREMOTESTG_ALERT_ITEM_MIC_DEV", &OneFlags::bMicDev, kRemoteStgMicDev,
         false},
        {MicArea, SwitchRow, "micOnOff", "dfREMOTESTG_ALERT_ITEM_MIC_ONOFF", &OneFlags::bMicOnOff,
         kRemoteStgMicOnOff, false},
        {MicArea, NumberRow, "micVol", "dfREMOTESTG_ALERT_ITEM_MIC_VOL", &OneFlags::bMicVol, kRemoteStgMicVol,
         false},
        {MicArea, SwitchRow, "echoCanceler", "dfREMOTESTG_ONE_ECHO", &OneFlags::bEcho, kRemoteStgEcho, true},
        {MicArea, SwitchRow, "aesOnOff", "dfREMOTESTG_ONE_AES_ONOFF", &OneFlags::bAesOnOff,
         kRemoteStgAesOnOff, true},
        {MicArea, NumberRow, "aesLevel", "dfREMOTESTG_ONE_AES_LEVEL", &OneFlags::bAesLevel,
         kRemoteStgAesLevel, true},
        {OtherArea, SwitchRow, "otherImg", "dfREMOTESTG_ONE_IMG_OTHER", &OneFlags::bImgOther,
         kRemoteStgImgOther, true},
        {OtherArea, SwitchRow, "otherImgHigh", "dfREMOTESTG_ONE_IMG_HIGH", &OneFlags::bImgHigh,
         kRemoteStgImgHigh, true},
        {OtherArea, ListRow, "otherImgNum", "dfREMOTESTG_ONE_IMG_NUM", &OneFlags::bImgNum, kRemoteStgImgNum,
         true},
        {OtherArea, SwitchRow, "light", "dfREMOTESTG_ONE_LIGHT", &OneFlags::bLight, kRemoteStgLight, true},
        {OtherArea, ListRow, "zoom", "dfREMOTESTG_ONE_ZOOM", &OneFlags::bZoom, kRemoteStgZoom, true},
        {OtherArea, ListRow, "whiteBalance", "dfREMOTESTG_ONE_WHITE_BALANCE", &OneFlags::bWhiteBalance,
         kRemoteStgWhiteBalance, true},
        {OtherArea, ListRow, "exposure", "dfREMOTESTG_ONE_EXPOSURE", &OneFlags::bExposure, kRemoteStgExposure,
         true},
    }};
    return kRows;
}

// Compares by text, not by pointer, so any equal key string finds its row. Gives -1 when no row
// has the key.
int OneWindow::rowIndex(const char* changeKey) {
    for (int i = 0; i < kRowCount; ++i)
        if (QLatin1String(rows()[size_t(i)].changeKey) == QLatin1String(changeKey)) return i;
    return -1;
}

// Within each area, rows are placed from the end of the table upward, so the area's last table row
// sits lowest. Hidden rows get no rowBottom, and an area with no shown rows gets height 0, which
// hides it later.
OneWindow::Layout OneWindow::layoutFor(const std::array<bool, kRowCount>& shown) {
    Layout l;
    // The loop and the indexing by area assume the four area values are 0 to 3.
    for (int area = 0; area < 4; ++area) {
        double y = kRowBase;
        int count = 0;
        for (int row = kRowCount - 1; row >= 0; --row) {  // bottom row first
            if (rows()[size_t(row)].area != area || !shown[size_t(row)]) continue;
            l.rowBottom[size_t(row)] = y;
            y += kRowStep;
            ++count;
        }
        // For example, microphone with device, switch and volume shown gives rows at 68, 40 and
        // 12, and a height of 12 + 84 + 32 = 128.
        l.areaHeight[size_t(area)] = count == 0 ? 0 : kRowBase + kRowStep * count + kAreaTitle;
    }
    // Other settings at the bottom, then microphone, speaker, camera on top.
    double bottom = 0;
    // For example, other 0, microphone 128, speaker 100 and camera 156 give bottoms 0, 0, 128 and
    // 228, and a sum of 384.
    for (int area : {OtherArea, MicArea, SpeakerArea, CameraArea}) {
        l.areaBottom[size_t(area)] = bottom;
        bottom += l.areaHeight[size_t(area)];
    }
    l.sum = bottom;
    // The header rows sit above all the areas inside the scrolled content.
    l.contentHeight = l.sum + kHeaderHeight;
    l.scrollHeight = std::min(kMaxScrollHeight, l.contentHeight);
    // Beyond the cap the window stays at the capped height and the content scrolls.
    l.windowHeight = l.scrollHeight + kScrollBottom;
    return l;
}

// Uses only its arguments. Rows hidden in this window, rows the participant did not report, and
// read-only rows are never sent. Every other row yields an item only when its value differs from
// the entry's current value.
RemoteStgItems OneWindow::changeItems(const RemoteStgUserInfo& entry, const RemoteStgFlgInfo& hide,
                                      const std::array<std::optional<QString>, kRowCount>& values) {
    RemoteStgItems items;
    const RemoteStgParamInfo& p = entry.paramInfo;
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = rows()[size_t(row)];
        if (hide.*r.flag || !(entry.enabledFlg.*r.flag) || entry.readOnlyFlg.*r.flag) continue;
        const std::optional<QString>& value = values[size_t(row)];
        const QString key = QString::fromLatin1(r.changeKey);
        if (r.kind == SwitchRow) {
            // Anything but "ON", including no selection, counts as off.
            const int on = value == QStringLiteral("ON") ? 1 : 0;
            if (on != intCurrent(row, p))
                items.emplace_back(key, on ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (r.kind == NumberRow) {
            // Compared as a number but sent as the text itself. For example, with volume 50 the
            // text "50" sends nothing and "60" sends "60".
            if (value && IntValue(*value) != intCurrent(row, p)) items.emplace_back(key, *value);
        } else if (!value) {
            continue;  // nothing selected
        } else if (row == kFps || row == kImgNum) {
            if (IntValue(*value) != intCurrent(row, p)) items.emplace_back(key, *value);
        } else if (row == kReso) {
            // For example, "1280 * 720" splits into "1280 " and " 720". The item is sent as
            // "1280*720" without spaces, and text without exactly one '*' is skipped.
            const QStringList pieces = value->trimmed().split(u'*');
            if (pieces.size() != 2) continue;
            const int w = IntValue(pieces[0]), h = IntValue(pieces[1]);
            if (w != int(p.resolution.width()) || h != int(p.resolution.height()))
                items.emplace_back(key, StringWithFormat("%d*%d", w, h));
        } else {
            // When the participant has no current value, any selected text differs and is sent.
            if (*value != listCurrent(row, p)) items.emplace_back(key, *value);
        }
    }
    return items;
}

OneWindow::RemoteStgOneWindowController(const UserInfoRef& user,
                                        const std::optional<RemoteStgUserInfo>& stgInfo,
                                        const RemoteStgFlgInfo& hideFlg, QWidget* parent)
    : QWidget(parent, Qt::Window), userInfo_(user), mStgInfo(stgInfo), mOneDlgHideFlg(hideFlg) {
    setObjectName(QStringLiteral("RemoteStgOneWindow"));
    windowDidLoad();
}

OneWindow::~RemoteStgOneWindowController() {
    // Clears the dispatcher's pointer to this window in case the window is destroyed without being
    // closed.
    if (mNotificator) mNotificator->setDelegate(nullptr);
}

bool OneWindow::isReported(int row) const {
    // Without a settings entry, no row counts as reported.
    return mStgInfo && mStgInfo->enabledFlg.*rows()[size_t(row)].flag;
}

bool OneWindow::isReadOnly(int row) const {
    return mStgInfo && mStgInfo->readOnlyFlg.*rows()[size_t(row)].flag;
}

// The one-window hide flags win. Rows not marked reportedOnly are shown even when unreported, and
// buildAreas disables them.
bool OneWindow::isShown(int row) const {
    const Row& r = rows()[size_t(row)];
    if (mOneDlgHideFlg.*r.flag) return false;
    return !r.reportedOnly || isReported(row);
}

// Creates the controls of every row once. Visibility, enabling and values come later from
// buildAreas and adjustContents, so notices only need to rerun those two.
void OneWindow::windowDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    setPalette(pal);
    setWindowTitle(
        LocalizedFormat("dfREMOTESTG_SETTING_WINDOW_TITLE", userInfo_ ? userInfo_->userName() : QString()));

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("stgScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("stgContent"));
    scrollArea_->setWidget(content_);
    // The content keeps the fixed size adjustContents gives it, so a tall window scrolls instead
    // of squeezing its rows.
    scrollArea_->setWidgetResizable(false);

    userNameLbl_ = new QLabel(content_);
    userNameLbl_->setObjectName(QStringLiteral("userNameLbl"));
    QFont bold = userNameLbl_->font();
    bold.setBold(true);
    userNameLbl_->setFont(bold);
    osNameLbl_ = new QLabel(content_);
    osNameLbl_->setObjectName(QStringLiteral("osNameLbl"));

    static const char* const kAreaNames[] = {"cameraStgArea", "speakerStgArea", "micStgArea", "otherStgArea"};
    static const char* const kAreaTitles[] = {"dfREMOTESTG_AREA_CAMERA", "dfREMOTESTG_AREA_SPEAKER",
                                              "dfREMOTESTG_AREA_MIC", "dfREMOTESTG_AREA_OTHER"};
    for (int a = 0; a < 4; ++a) {
        auto* area = new QWidget(content_);
        area->setObjectName(QString::fromLatin1(kAreaNames[a]));
        areaViews_[size_t(a)] = area;
        auto* title = new QLabel(LocalizedStringForKey(QString::fromLatin1(kAreaTitles[a])), area);
        title->setObjectName(QString::fromLatin1(kAreaNames[a]) + QStringLiteral("Title"));
        title->setFont(bold);
        areaTitles_[size_t(a)] = title;
    }
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = rows()[size_t(row)];
        QWidget* area = areaViews_[size_t(r.area)];
        RowControls& c = rowControls_[size_t(row)];
        const QString name = QString::fromLatin1(r.name);
        c.label = new QLabel(LocalizedStringForKey(QString::fromLatin1(r.labelKey)), area);
        c.label->setObjectName(name + QStringLiteral("Lbl"));
        // Number rows get a text field plus a 0 to 100 stepper. Switch and list rows both use a
        // combo box.
        if (r.kind == NumberRow) {
            c.field = new QLineEdit(area);
            c.field->setObjectName(name + QStringLiteral("List"));
            // textEdited fires only for typing, not for setText, so fillRow's writes never mark
            // the row edited.
            connect(c.field, &QLineEdit::textEdited, this, [this, row] { onFieldEdited(row); });
            c.stepper = new Stepper(area);
            c.stepper->setObjectName(name + QStringLiteral("Stepper"));
            c.stepper->setRange(0, 100);
            // valueChanged also fires for setValue, which is why fillRow and onFieldEdited block
            // the stepper's signals.
            connect(c.stepper, &QSpinBox::valueChanged, this, [this, s = c.stepper] { onClickStepper(s); });
        } else {
            c.combo = new QComboBox(area);
            c.combo->setObjectName(name + QStringLiteral("List"));
            // activated fires only on a user's choice, so refills do not mark the row edited.
            connect(c.combo, &QComboBox::activated, this, [this, row] {
                edited_[size_t(row)] = true;
                onStgItemAction();
            });
        }
    }

    updateInfoBtn_ = new QPushButton(LocalizedString("dfREMOTESTG_UPDATE_BUTTON"), this);
    updateInfoBtn_->setObjectName(QStringLiteral("updateInfoBtn"));
    connect(updateInfoBtn_, &QPushButton::clicked, this, [this] { onClickUpdateInfo(); });
    requestChangeBtn_ = new QPushButton(LocalizedString("dfREMOTESTG_CHANGE_BUTTON"), this);
    requestChangeBtn_->setObjectName(QStringLiteral("requestChangeBtn"));
    connect(requestChangeBtn_, &QPushButton::clicked, this, [this] { onClickRequestChange(); });

    // Stays disabled until the user edits a row.
    requestChangeBtn_->setEnabled(false);
    userNameLbl_->setText(userInfo_ ? userInfo_->userName() : QString());
    if (mStgInfo && mStgInfo->paramInfo.osName) osNameLbl_->setText(*mStgInfo->paramInfo.osName);
    buildAreas();
    adjustContents(false);

    mNotificator =
        std::make_unique<RemoteStgNotificatorDispatcher>(RemoteStgNotificator::sharedNotificator());
    mNotificator->setDelegate(this);
}

// Enabling is set before fillRow, so fillRow's disabling of a row without a value wins.
void OneWindow::buildAreas() {
    for (int row = kRowCount - 1; row >= 0; --row) {
        RowControls& c = rowControls_[size_t(row)];
        const bool shown = isShown(row);
        for (QWidget* w : {static_cast<QWidget*>(c.label), static_cast<QWidget*>(c.combo),
                           static_cast<QWidget*>(c.field), static_cast<QWidget*>(c.stepper)})
            if (w) w->setVisible(shown);
        if (!shown) continue;
        const bool enabled = isReported(row) && !isReadOnly(row);
        for (QWidget* w : {static_cast<QWidget*>(c.combo), static_cast<QWidget*>(c.field),
                           static_cast<QWidget*>(c.stepper)})
            if (w) w->setEnabled(enabled);
        if (isReported(row)) fillRow(row);
    }
}

void OneWindow::fillRow(int row) {
    // A row the user has edited keeps the edit until it is sent: a reading
    // that arrives meanwhile must not throw away what the user typed.
    if (!mStgInfo || edited_[size_t(row)]) return;
    const Row& r = rows()[size_t(row)];
    RowControls& c = rowControls_[size_t(row)];
    const RemoteStgParamInfo& p = mStgInfo->paramInfo;
    // The combo box is cleared first. A row without a current value stays empty and disabled.
    if (r.kind == ListRow) {
        const QSignalBlocker block(c.combo);
        c.combo->clear();
        const std::optional<QString> current = listCurrent(row, p);
        if (!current) {
            c.combo->setEnabled(false);
            return;
        }
        const auto* list = mStgInfo->listForType(listTypeOfRow(row));
        // Uses the participant's reported list of that type when it has entries; otherwise only
        // the current value is offered. For example, microphone "USB Mic" with no list yet gives a
        // one-item combo box.
        const QStringList entries =
            list && *list && !(*list)->list.isEmpty() ? (*list)->list : QStringList{*current};
        c.combo->addItems(entries);
        // With index -1 nothing is selected, so onClickRequestChange collects no value for the row
        // and changeItems skips it.
        c.combo->setCurrentIndex(int(entries.indexOf(*current)));  // -1: the current value is not listed
    } else if (r.kind == SwitchRow) {
        const QSignalBlocker block(c.combo);
        c.combo->clear();
        c.combo->addItems({QStringLiteral("ON"), QStringLiteral("OFF")});
        // Index 0 is ON and 1 is OFF, matching the "ON" test in changeItems.
        c.combo->setCurrentIndex(intCurrent(row, p) != 0 ? 0 : 1);
    } else {
        const int value = intCurrent(row, p);
        const QSignalBlocker block(c.stepper);
        // A negative value means none reported, and both controls are disabled.
        if (value < 0) {
            c.field->setEnabled(false);
            c.stepper->setEnabled(false);
            return;
        }
        c.field->setText(StringWithFormat("%d", value));
        // The blocker keeps this setValue from reaching onClickStepper and marking the row edited.
        c.stepper->setValue(value);
    }
}

// Recomputes the layout from the current shown rows and moves every widget. display is true when
// called from a notice, so the window repaints.
void OneWindow::adjustContents(bool display) {
    std::array<bool, kRowCount> shown{};
    for (int row = 0; row < kRowCount; ++row) shown[size_t(row)] = isShown(row);
    layout_ = layoutFor(shown);
    const double width = kWindowWidth - 20;
    content_->setFixedSize(int(width), int(layout_.contentHeight));
    // For example, y = contentHeight - 34 with height 22 puts the name label's top 12 from the
    // content's top; the system label's top lands at 40.
    userNameLbl_->setGeometry(remoteStgOneWindowControllerFlipped(kLabelX, layout_.contentHeight - 34,
                                                                  width - 40, 22, layout_.contentHeight));
    osNameLbl_->setGeometry(remoteStgOneWindowControllerFlipped(kLabelX, layout_.contentHeight - 62,
                                                                width - 40, 22, layout_.contentHeight));
    for (int a = 0; a < 4; ++a) {
        QWidget* area = areaViews_[size_t(a)];
        const double h = layout_.areaHeight[size_t(a)];
        area->setVisible(h > 0);
        area->setGeometry(remoteStgOneWindowControllerFlipped(0, layout_.areaBottom[size_t(a)], width, h,
                                                              layout_.contentHeight));
        areaTitles_[size_t(a)]->setGeometry(
            remoteStgOneWindowControllerFlipped(10, h - 26, width - 20, 20, h));
    }
    for (int row = 0; row < kRowCount; ++row) {
        const auto& y = layout_.rowBottom[size_t(row)];
        // Hidden rows have no bottom and keep their old geometry while invisible.
        if (!y) continue;
        // Row widgets are children of their area, so they are flipped within the area's height,
        // not the content's.
        const double h = layout_.areaHeight[size_t(rows()[size_t(row)].area)];
        RowControls& c = rowControls_[size_t(row)];
        c.label->setGeometry(
            remoteStgOneWindowControllerFlipped(kLabelX, *y + 3, kLabelWidth, kLabelHeight, h));
        if (c.combo)
            c.combo->setGeometry(
                remoteStgOneWindowControllerFlipped(kControlX, *y, kControlWidth, kControlHeight, h));
        if (c.field)
            c.field->setGeometry(
                remoteStgOneWindowControllerFlipped(kControlX, *y, kFieldWidth, kControlHeight, h));
        if (c.stepper)
            c.stepper->setGeometry(remoteStgOneWindowControllerFlipped(kControlX + kFieldWidth + 4, *y - 2,
                                                                       Stepper::kWidth, kStepperHeight, h));
    }
    const double windowHeight = layout_.windowHeight;
    setFixedSize(int(kWindowWidth), int(windowHeight));
    // The scroll area fills the window above the kScrollBottom band, where both buttons sit at y
    // 16.
    scrollArea_->setGeometry(remoteStgOneWindowControllerFlipped(0, kScrollBottom, kWindowWidth,
                                                                 layout_.scrollHeight, windowHeight));
    // Only content taller than the capped scroll area scrolls.
    scrollArea_->setVerticalScrollBarPolicy(
        layout_.contentHeight > layout_.scrollHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateInfoBtn_->setGeometry(remoteStgOneWindowControllerFlipped(20, 16, 150, 30, windowHeight));
    requestChangeBtn_->setGeometry(
        remoteStgOneWindowControllerFlipped(kWindowWidth - 170, 16, 150, 30, windowHeight));
    if (display) update();
}

// ---- The wait ----

void OneWindow::startUpdateBtnTimer() {
    // Stopping first makes any earlier timer a no-op, so only the latest wait re-enables the
    // button.
    stopUpdateBtnTimer();
    waiting_ = true;
    const int generation = waitGeneration_;
    mainQueue().after(std::chrono::milliseconds(kWaitMs), this, [this, generation] {
        // The generation check drops this timer when a stop or a newer start has happened since it
        // was set.
        if (generation != waitGeneration_ || !waiting_) return;
        waiting_ = false;
        updateInfoBtn_->setEnabled(true);
    });
}

void OneWindow::stopUpdateBtnTimer() {
    // Incrementing the generation turns every pending wait timer into a no-op.
    ++waitGeneration_;
    waiting_ = false;
}

void OneWindow::respondedChangeReq(bool success) {
    updateInfoBtn_->setEnabled(true);
    stopUpdateBtnTimer();
    const bool awaited = awaitingChange_;
    awaitingChange_ = false;
    // Invalidates the no-answer timer started by onClickRequestChange.
    ++changeGeneration_;
    // An accepted change shows in the rows; a refusal would show nothing.
    if (awaited && !success)
        tellChangeOutcome(userInfo_ ? userInfo_->userId() : QString(),
                          LocalizedFormat("dfREMOTESTG_CHANGE_REFUSED",
                                          userInfo_ ? userInfo_->userName() : QString()));
}

void OneWindow::tellChangeOutcome(const QString& userId, const QString& text) {
    // The alert id is built from the participant's id.
    CommonAlert::sharedInstance().showWarningAlert(QStringLiteral("alert_id_remotestg_change_") + userId, text,
                                                   QRectF());
}

// ---- Actions ----

void OneWindow::onClickUpdateInfo() {
    // Stays disabled until a notice or the answer arrives, or the wait timer ends.
    updateInfoBtn_->setEnabled(false);
    if (delegate_) delegate_->sendRemoteStgUpdateReq(userInfo_);
    startUpdateBtnTimer();
}

void OneWindow::onClickRequestChange() {
    // The wait starts even when nothing ends up being sent, so the update button comes back by
    // timer in that case.
    updateInfoBtn_->setEnabled(false);
    startUpdateBtnTimer();
    requestChangeBtn_->setEnabled(false);
    if (!mStgInfo) return;
    std::array<std::optional<QString>, kRowCount> values;
    for (int row = 0; row < kRowCount; ++row) {
        const RowControls& c = rowControls_[size_t(row)];
        // Number rows send their field text. Combo rows send their text only when something is
        // selected.
        if (c.field)
            values[size_t(row)] = c.field->text();
        else if (c.combo->currentIndex() >= 0)
            values[size_t(row)] = c.combo->currentText();
    }
    // Cleared before sending, so the next reading refills every row again.
    edited_.fill(false);
    const RemoteStgItems items = changeItems(*mStgInfo, mOneDlgHideFlg, values);
    // With no differences nothing is sent, and the change button stays disabled until the next
    // edit.
    if (items.empty() || !delegate_) return;
    delegate_->sendRemoteStgChangeReq(userInfo_->userId(), items);
    awaitingChange_ = true;
    // The generation ties this timer to this request; respondedChangeReq or a newer request makes
    // it a no-op.
    const int generation = ++changeGeneration_;
    mainQueue().after(std::chrono::milliseconds(kChangeAnswerMs), this, [this, generation] {
        if (generation != changeGeneration_ || !awaitingChange_) return;
        awaitingChange_ = false;
        tellChangeOutcome(userInfo_ ? userInfo_->userId() : QString(),
                          LocalizedFormat("dfREMOTESTG_CHANGE_NO_ANSWER",
                                          userInfo_ ? userInfo_->userName() : QString()));
    });
}

void OneWindow::onStgItemAction() {
    // Enabled even when the choice equals the current value; changeItems drops unchanged rows.
    requestChangeBtn_->setEnabled(true);
}

void OneWindow::onClickStepper(QSpinBox* stepper) {
    // Each stepper writes its value into the number field beside it.
    for (int row : {kSpkVol, kMicVol, kAesLevel}) {
        const RowControls& c = rowControls_[size_t(row)];
        if (c.stepper != stepper) continue;
        c.field->setText(StringWithFormat("%d", stepper->value()));
        edited_[size_t(row)] = true;
    }
    requestChangeBtn_->setEnabled(true);
}

void OneWindow::onFieldEdited(int row) {
    // A typed number counts as a step of the arrows: the arrows go on from
    // it and the change button takes it.
    const RowControls& c = rowControls_[size_t(row)];
    {
        // Without the blocker, setValue would call onClickStepper and rewrite the field while the
        // user types. For example, "150" would be clamped by the 0 to 100 range and turned into
        // "100".
        const QSignalBlocker block(c.stepper);
        c.stepper->setValue(IntValue(c.field->text()));
    }
    edited_[size_t(row)] = true;
    requestChangeBtn_->setEnabled(true);
}

// ---- Notices ----

void OneWindow::didChangeListInfo(const QString& userId, int type, const RemoteStgListInfo& list) {
    // Notices for other participants are ignored.
    if (!userInfo_ || userId != userInfo_->userId()) return;
    const int row = rowOfListType(type);
    if (row >= 0 && mStgInfo) {
        // The list is stored in the window's copy first, so fillRow reads the new list. An edited
        // row keeps its edit.
        if (auto* slot = mStgInfo->listForType(type)) *slot = list;
        fillRow(row);
    }
    // Any list notice for this participant ends the wait, even one of a type no row uses.
    updateInfoBtn_->setEnabled(true);
    stopUpdateBtnTimer();
}

void OneWindow::didChangeUserInfo(const QString& userId, const RemoteStgUserInfo& info) {
    if (!userInfo_ || userId != userInfo_->userId()) return;
    // The whole copy is replaced. Edited rows keep their edits because fillRow skips them, but
    // their enabling is recomputed.
    mStgInfo = info;
    userNameLbl_->setText(userInfo_->userName());
    if (mStgInfo->paramInfo.osName) osNameLbl_->setText(*mStgInfo->paramInfo.osName);
    buildAreas();
    adjustContents(true);
    updateInfoBtn_->setEnabled(true);
    stopUpdateBtnTimer();
}

void OneWindow::didChangeRemoteStgInfo(RemoteStgInfo* model) {
    if (!model || !userInfo_) return;
    // Closes the window once the model no longer holds this participant.
    if (!model->getUserInfo(userInfo_->userId())) close();
}

// ---- Closing ----

void OneWindow::forceClose() {
    // The flag is set before close so windowWillClose passes it to the delegate.
    mbForceClose = true;
    close();
}

void OneWindow::closeEvent(QCloseEvent* event) {
    // Runs before the base handler, so the delegate hears of the close as it happens.
    windowWillClose();
    QWidget::closeEvent(event);
}

void OneWindow::windowWillClose() {
    // The guard makes the delegate hear of the close once, even if the window is closed again.
    if (closed_) return;
    closed_ = true;
    // Detaches and drops the dispatcher so no notice reaches a closing window.
    if (mNotificator) mNotificator->setDelegate(nullptr);
    mNotificator.reset();
    stopUpdateBtnTimer();
    if (delegate_) delegate_->onCloseRemoteStgOneWindow(this, mbForceClose);
}
