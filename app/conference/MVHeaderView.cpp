/*
 * Builds and drives the conference window's header bar. layoutButtons turns the room configuration
 * map, where a feature is on when its key holds Y, into tagged frames, and the constructor makes
 * one button per frame through createButton. createButton keeps the device and webinar layout
 * buttons in members so the state setters can update them later. Device clicks and slider moves go
 * to the delegate with the own user's SpeakerInfo; other buttons pass through onClickFunctionMenu,
 * which opens the layout or style popup itself and forwards the rest. The many-meeting style is
 * kept in user defaults under KeyManyMtgStyle.
 */
#include "conference/MVHeaderView.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "model/SpeakerInfo.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "session/LoginManager.h"
#include "ui/PopupSliderButton.h"

namespace {
constexpr double kButtonSize = 32;
constexpr double kLayoutButtonWidth = 39;
// Spacing between button origins in both areas; the webinar layout buttons use kLayoutStep
// instead.
constexpr double kStep = 42;
constexpr double kLayoutStep = 48;
// Room categories compared with roomCategory: 1 with a webinar owner adds the layout buttons, 2
// adds the many-meeting style button.
constexpr int kSeminar = 1;
constexpr int kManyMtg = 2;
// Option codes sent to the delegate with device clicks and slider moves.
constexpr int kVideoOptionMic = 0, kVideoOptionSpeaker = 1, kVideoOptionCamera = 2;

// A key is on only when its value converts to the string Y; a missing key is off.
bool on(const QVariantMap& conf, const char* key) {
    return conf.value(QString::fromLatin1(key)).toString() == u"Y";
}

// For a device button image is the on picture; for a layout button it is the unchecked one. A null
// image, as for the many-meeting style button, means the picture comes from elsewhere.
struct ButtonLook {
    const char* image;
    const char* alternate;  // the on image of a two-state button, or the off image of a device
};

ButtonLook lookOf(int tag) {
    switch (tag) {
        case HEADER_TAG_SETTINGS:
            return {"config", nullptr};
        case HEADER_TAG_DOC_SHARE:
            return {"ds", nullptr};
        case HEADER_TAG_TEXT_BOX:
            return {"tb", nullptr};
        case HEADER_TAG_MESSAGE:
            return {"msg", nullptr};
        case HEADER_TAG_AP_SHARE:
            return {"as", nullptr};
        case HEADER_TAG_USER_LIST:
            return {"ul", nullptr};
        case HEADER_TAG_EXIT:
            return {"exitR", nullptr};
        case HEADER_TAG_HELP:
            return {"help_b", nullptr};
        case HEADER_DEVICE_SPEAKER:
            return {"tool_speaker_on", "tool_speaker_off"};
        case HEADER_DEVICE_MIC:
            return {"micon2", "micoff2"};
        case HEADER_DEVICE_CAMERA:
            return {"cameraon2", "cameraoff2"};
        case HEADER_TAG_WEBINAR_LAYOUT_3:
            return {"disp3g", "disp3"};
        case HEADER_TAG_WEBINAR_LAYOUT_2:
            return {"disp2g", "disp2"};
        case HEADER_TAG_WEBINAR_LAYOUT_1:
            return {"disp1g", "disp1"};
        default:
            return {nullptr, nullptr};
    }
}

// Unknown tags get an empty tooltip.
QString tooltipOf(int tag) {
    // Keys spelled out so that the localisation check sees each of them.
    switch (tag) {
        case HEADER_TAG_SETTINGS:
            return LocalizedString("dfMAINVIEW_MENUBTN_SET");
        case HEADER_TAG_DOC_SHARE:
            return LocalizedString("dfMAINVIEW_MENUBTN_DOCSHARE");
        case HEADER_TAG_TEXT_BOX:
            return LocalizedString("dfTEXTBOX_TITLE");
        case HEADER_TAG_MESSAGE:
            return LocalizedString("dfMESSEAGE");
        case HEADER_TAG_AP_SHARE:
            return LocalizedString("dfMAINVIEW_MENUBTN_APSHARE");
        case HEADER_TAG_USER_LIST:
            return LocalizedString("dfMAINVIEW_SELECT_LIST1");
        case HEADER_TAG_EXIT:
            return LocalizedString("dfCLOSEBTN");
        case HEADER_TAG_HELP:
            return LocalizedString("dfMAINVIEWHELPBTN");
        case HEADER_DEVICE_SPEAKER:
            return LocalizedString("dfSPK_ONOFF");
        case HEADER_DEVICE_MIC:
            return LocalizedString("dfMIC_ONOFF");
        case HEADER_DEVICE_CAMERA:
            return LocalizedString("dfCAMERA_ONOFF");
        case HEADER_TAG_WEBINAR_LAYOUT_3:
            return LocalizedString("dfWEBINAR_BTN_3");
        case HEADER_TAG_WEBINAR_LAYOUT_2:
            return LocalizedString("dfWEBINAR_BTN_2");
        case HEADER_TAG_WEBINAR_LAYOUT_1:
            return LocalizedString("dfWEBINAR_BTN_1");
        case HEADER_TAG_MANYMTG_STYLE:
            return LocalizedString("dfMANYMTG_MENU_TOOLTIP");
        default:
            return QString();
    }
}

// The image resource drawn into a square of the button's size less a fifth.
QIcon iconOf(const QString& name, const QSizeF& buttonSize) {
    const auto path = MainBundle::pathForResource(name, QStringLiteral("png"));
    // A missing resource gives an empty icon.
    if (!path) return QIcon();
    // Both target sides subtract a fifth of the width: a 32 x 32 button scales to 25 x 25 and a 39
    // x 32 layout button to 31 x 24, keeping the aspect ratio.
    const double side = buttonSize.width() - buttonSize.width() / 5;
    QPixmap pixmap(*path);
    return QIcon(pixmap.scaled(QSize(int(side), int(buttonSize.height() - buttonSize.width() / 5)),
                               Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// findChild looks buttons up by these names; other tags are named by number, e.g. headerButton1002
// for the user list.
QString objectNameOf(int tag) {
    switch (tag) {
        case HEADER_DEVICE_SPEAKER:
            return QStringLiteral("headerSpeakerButton");
        case HEADER_DEVICE_MIC:
            return QStringLiteral("headerMicButton");
        case HEADER_DEVICE_CAMERA:
            return QStringLiteral("headerCameraButton");
        default:
            return QStringLiteral("headerButton%1").arg(tag);
    }
}
}  // namespace

MVHeaderView::Layout MVHeaderView::layoutButtons(const QVariantMap& conf, bool isOwner, int roomCategory,
                                                 bool isWebinar, double W, double H) {
    Layout layout;
    // Every button sits on one row, an eighth of the bar height up.
    const double y = H / 8;

    std::vector<int> left;
    // These checks fix the left-area order; a webinar keeps only settings and the user list. AP
    // share needs MODE_MANY_MTG_AS only in a many-meeting room.
    if (on(conf, "CONFIGMODE")) left.push_back(HEADER_TAG_SETTINGS);
    if (!isWebinar && on(conf, "DOCSHAREMODE")) left.push_back(HEADER_TAG_DOC_SHARE);
    if (!isWebinar && on(conf, "TEXTBOXMODE") && on(conf, "MODE_SMARTPHONE_TEXTBOX"))
        left.push_back(HEADER_TAG_TEXT_BOX);
    if (!isWebinar && on(conf, "MODE_SMARTPHONE_SEND_MESSAGE") && on(conf, "SEND_MESSAGE"))
        left.push_back(HEADER_TAG_MESSAGE);
    if (!isWebinar && on(conf, "MODE_SMARTPHONE_AP_SHARE") && on(conf, "ASMODE") &&
        (on(conf, "MODE_MANY_MTG_AS") || roomCategory != kManyMtg))
        left.push_back(HEADER_TAG_AP_SHARE);
    if (on(conf, "USERLISTMODE")) left.push_back(HEADER_TAG_USER_LIST);
    // Left buttons take consecutive slots from x = 7, so the third is at 7 + 84 = 91.
    for (size_t i = 0; i < left.size(); ++i)
        layout.buttons.push_back(
            {left[i], QRectF(7 + kStep * double(i), y, kButtonSize, kButtonSize), false});

    // Right-area indexes count leftward from the edge starting at 1; exit and help take the first
    // ones only when on, so the device buttons shift right when they are absent.
    int j = 1;
    auto functionAt = [&](int tag, int index) {
        layout.buttons.push_back({tag, QRectF(W - kStep * index - 8, y, kButtonSize, kButtonSize), true});
    };
    if (on(conf, "EXITMODE")) functionAt(HEADER_TAG_EXIT, j++);
    if (on(conf, "HELPMODE")) functionAt(HEADER_TAG_HELP, j++);
    // r is the first free index. With exit and help on and W = 800, r = 3: speaker at 800 - 126 -
    // 12 = 662, mic at 800 - 168 - 9 = 623, camera at 800 - 210 - 9 = 581.
    const int r = j;
    layout.buttons.push_back(
        {HEADER_DEVICE_SPEAKER, QRectF(W - kStep * r - 12, y, kButtonSize, kButtonSize), true});
    layout.buttons.push_back(
        {HEADER_DEVICE_MIC, QRectF(W - kStep * (r + 1) - 9, y, kButtonSize, kButtonSize), true});
    layout.buttons.push_back(
        {HEADER_DEVICE_CAMERA, QRectF(W - kStep * (r + 2) - 9, y, kButtonSize, kButtonSize), true});

    int layoutButtons = 0;
    if (roomCategory == kSeminar && isWebinar && isOwner) {
        const bool ds = on(conf, "DOCSHAREMODE"), as = on(conf, "ASMODE"), tb = on(conf, "TEXTBOXMODE");
        // Layout buttons continue at index r + 3 with the 48 step, so with r = 3 and W = 800 the
        // first is at 800 - 288 - 8 = 504.
        int k = r + 3;
        auto layoutAt = [&](int tag) {
            layout.buttons.push_back(
                {tag, QRectF(W - kLayoutStep * k - 8, y, kLayoutButtonWidth, kButtonSize), true});
            ++k;
            ++layoutButtons;
        };
        // Added right to left: layout 3 only when the text box and a share mode are both on,
        // layout 2 when any of the three is on, layout 1 always.
        if (tb && (ds || as)) layoutAt(HEADER_TAG_WEBINAR_LAYOUT_3);
        if (ds || as || tb) layoutAt(HEADER_TAG_WEBINAR_LAYOUT_2);
        layoutAt(HEADER_TAG_WEBINAR_LAYOUT_1);
    }
    int rightCount = r + 3 + layoutButtons;
    if (roomCategory == kManyMtg) {
        // Uses the 42 step at index r + 4, leaving r + 3 empty after the camera; this branch and
        // the layout branch need different categories, so at most one of them runs.
        functionAt(HEADER_TAG_MANYMTG_STYLE, r + 4);  // one index stays empty
        rightCount = r + 5;
    }
    // Each left button and each right index up to rightCount counts 42, layout buttons included.
    // Example: 6 left buttons, r = 3 and no extras give 42 * 12 = 504.
    layout.minSizeWidth = kStep * double(left.size() + size_t(rightCount));
    return layout;
}

// Styles 5 and 6 share an image; 0 and any value outside 1..6 give up_bar.
QString MVHeaderView::getManyMtgStyleName(int style) {
    switch (style) {
        case 1:
            return QStringLiteral("down_bar");
        case 2:
            return QStringLiteral("left_bar");
        case 3:
            return QStringLiteral("right_bar");
        case 4:
            return QStringLiteral("own_bar");
        case 5:
        case 6:
            return QStringLiteral("only_bar");
        default:
            return QStringLiteral("up_bar");
    }
}

// The stored style is read on each call, so a choice from the style menu shows at once.
QString MVHeaderView::getManyMtgStyleName() {
    return getManyMtgStyleName(
        int(UserDefaults::standard().integerForKey(QStringLiteral("KeyManyMtgStyle"))));
}

MVHeaderView::MVHeaderView(const QRectF& frame, const QVariantMap& confDict, bool isOwner, int roomCategory,
                           bool isWebinar, const UserInfoRef& myInfo, float micVol, float spkVol,
                           bool isSpeaker, MVHeaderViewDelegate* delegate, QWidget* parent)
    : View(frame, parent),
      delegate_(delegate),
      confDict_(confDict),
      isOwner_(isOwner),
      isSpeaker_(isSpeaker),
      isWebinar_(isWebinar),
      roomCategory_(roomCategory),
      myInfo_(myInfo),
      micVol_(micVol),
      spkVol_(spkVol) {
    setObjectName(QStringLiteral("headerView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    setPalette(pal);

    // The layout uses the frame's size at construction.
    const Layout layout =
        layoutButtons(confDict, isOwner, roomCategory, isWebinar, frame.width(), frame.height());
    minSizeWidth_ = layout.minSizeWidth;
    for (const ButtonPlace& place : layout.buttons) createButton(place);

    // A webinar guest's user-list button is enabled only while the delegate reports the main user
    // logged in; if USERLISTMODE is off there is no such button and nothing changes.
    if (isWebinar && !isOwner) {
        if (auto* list = findChild<QPushButton*>(objectNameOf(HEADER_TAG_USER_LIST)))
            list->setEnabled(delegate_ && delegate_->getIsMainUserStatusLogin());
    }
    // Runs after createButton has stored the device buttons, which setHeaderBtnEnable needs;
    // guests who are not speakers start with them disabled.
    if (isWebinar && !isOwner && !isSpeaker) setHeaderBtnEnable(false);
}

QPushButton* MVHeaderView::createButton(const ButtonPlace& place) {
    const int tag = place.tag;
    QPushButton* button = nullptr;
    const ButtonLook look = lookOf(tag);
    if (tag == HEADER_DEVICE_SPEAKER || tag == HEADER_DEVICE_MIC || tag == HEADER_DEVICE_CAMERA) {
        auto* device = new PopupSliderButton(this);
        button = device;
        // Speaker and camera buttons start in the on state.
        bool start = true;
        if (tag == HEADER_DEVICE_SPEAKER) {
            spkBtn_ = device;
            device->setShowSlider(true);
            device->setSliderValue(spkVol_);
            device->setSliderAction(this, [this](float v) { onChangeSpeakerSliderValue(v); });
            connect(device, &QPushButton::clicked, this, [this] { onClickSpeakerBtn(); });
        } else if (tag == HEADER_DEVICE_MIC) {
            micBtn_ = device;
            // The microphone starts off in a many-meeting room or when SettingView_micsetting is
            // 1.
            start = roomCategory_ != kManyMtg &&
                    UserDefaults::standard().integerForKey(QStringLiteral("SettingView_micsetting")) != 1;
            device->setShowSlider(true);
            device->setSliderValue(micVol_);
            device->setSliderAction(this, [this](float v) { onChangeMicSliderValue(v); });
            connect(device, &QPushButton::clicked, this, [this] { onClickMicBtn(); });
        } else {
            cameraBtn_ = device;
            device->setShowSlider(false);
            connect(device, &QPushButton::clicked, this, [this] { onClickCameraBtn(); });
        }
        device->setFlat(true);
        device->setProperty("on", start);
        View::setFrameOf(button, place.frame);
        // The on property and the picture are set together, as in the set...State methods.
        setOptionImage(button, QString::fromLatin1(start ? look.image : look.alternate));
    } else {
        button = new QPushButton(this);
        button->setFlat(true);
        View::setFrameOf(button, place.frame);
        // The style button has no image in lookOf; it shows the stored style's picture.
        const QString image =
            tag == HEADER_TAG_MANYMTG_STYLE ? getManyMtgStyleName() : QString::fromLatin1(look.image);
        button->setIcon(iconOf(image, place.frame.size()));
        button->setIconSize((place.frame.size() * 0.8).toSize());
        if (tag == HEADER_TAG_WEBINAR_LAYOUT_1 || tag == HEADER_TAG_WEBINAR_LAYOUT_2 ||
            tag == HEADER_TAG_WEBINAR_LAYOUT_3) {
            // Two-state: a click flips it; the alternate image shows the on state.
            button->setCheckable(true);
            if (tag == HEADER_TAG_WEBINAR_LAYOUT_1) webinarLayoutBtn1_ = button;
            if (tag == HEADER_TAG_WEBINAR_LAYOUT_2) webinarLayoutBtn2_ = button;
            if (tag == HEADER_TAG_WEBINAR_LAYOUT_3) webinarLayoutBtn3_ = button;
            // setChecked in webinarBtnsStatusChange also emits toggled, so a layout chosen by code
            // swaps the picture too.
            connect(button, &QPushButton::toggled, this,
                    [this, button](bool) { setLayoutButtonState(button, button->isChecked()); });
        }
        // Layout buttons get this handler as well, so a click flips their check and also opens
        // their menu.
        connect(button, &QPushButton::clicked, this, [this, tag] { onClickFunctionMenu(tag); });
    }
    button->setObjectName(objectNameOf(tag));
    // setLayoutButtonState reads this property to find the images again; device buttons carry
    // their negative marker tags.
    button->setProperty("tag", tag);
    button->setToolTip(tooltipOf(tag));
    View::setAutoresizingMaskOf(button, place.rightArea ? (ViewMinXMargin | ViewMinYMargin) : ViewMinYMargin);
    button->show();
    return button;
}

void MVHeaderView::setLayoutButtonState(QPushButton* button, bool on) {
    // Checked shows the alternate picture (disp1 for layout 1), unchecked the plain one (disp1g).
    const ButtonLook look = lookOf(button->property("tag").toInt());
    button->setIcon(
        iconOf(QString::fromLatin1(on ? look.alternate : look.image), View::frameOf(button).size()));
}

// The icon is sized to 80 percent of the frame, and the image name is stored in the image
// property.
void MVHeaderView::setOptionImage(QPushButton* button, const QString& image) {
    button->setIcon(iconOf(image, View::frameOf(button).size()));
    button->setIconSize((View::frameOf(button).size() * 0.8).toSize());
    button->setProperty("image", image);
}

void MVHeaderView::setAudioInputState(bool isOn) {
    // The QPointer is null once the button is gone, so the call does nothing then.
    if (!micBtn_) return;
    micBtn_->setProperty("on", isOn);
    setOptionImage(micBtn_, isOn ? QStringLiteral("micon2") : QStringLiteral("micoff2"));
}

void MVHeaderView::setAudioOutputState(bool isOn) {
    if (!spkBtn_) return;
    spkBtn_->setProperty("on", isOn);
    setOptionImage(spkBtn_, isOn ? QStringLiteral("tool_speaker_on") : QStringLiteral("tool_speaker_off"));
}

// The volume is kept even when there is no button to show it.
void MVHeaderView::setAudioInputVolume(float volume) {
    micVol_ = volume;
    if (micBtn_) micBtn_->setSliderValue(volume);
}

void MVHeaderView::setAudioOutputVolume(float volume) {
    spkVol_ = volume;
    if (spkBtn_) spkBtn_->setSliderValue(volume);
}

void MVHeaderView::setCameraState(bool isOn) {
    if (!cameraBtn_) return;
    cameraBtn_->setProperty("on", isOn);
    setOptionImage(cameraBtn_, isOn ? QStringLiteral("cameraon2") : QStringLiteral("cameraoff2"));
}

void MVHeaderView::setHeaderBtnEnable(bool enable) {
    // Outside a webinar the argument is ignored and the device buttons are enabled.
    const bool state = isWebinar_ ? enable : true;
    // Only the three device buttons; function and layout buttons keep their state.
    for (QPushButton* b : {static_cast<QPushButton*>(micBtn_.data()),
                           static_cast<QPushButton*>(spkBtn_.data()), static_cast<QPushButton*>(cameraBtn_)})
        if (b) b->setEnabled(state);
}

void MVHeaderView::webinarBtnsStatusChange(int mode) {
    // Mode 0 means the delegate's current layout mode; with no delegate or no known layout nothing
    // changes.
    if (mode == 0) {
        if (!delegate_) return;
        const auto current = delegate_->getConvertFromStrWinSyncToModeForWebinar();
        if (!current) return;
        mode = current->second;
    }
    if (mode <= 0 || mode > 14) return;
    // Modes 1 to 4 pick layout button 1, 5 to 11 button 2 and 12 to 14 button 3; mode 7 checks
    // button 2 and unchecks the others. Other modes are ignored.
    const int which = mode <= 4 ? 1 : mode <= 11 ? 2 : 3;
    const std::pair<QPushButton*, int> buttons[] = {
        {webinarLayoutBtn1_.data(), 1}, {webinarLayoutBtn2_.data(), 2}, {webinarLayoutBtn3_.data(), 3}};
    // Buttons not created are skipped, so a mode naming one only unchecks the rest.
    for (const auto& [b, n] : buttons)
        if (b) b->setChecked(n == which);
}

void MVHeaderView::onClickFunctionMenu(int tag) {
    // Nothing happens unless the delegate reports the logged-in status.
    if (!delegate_ || delegate_->getLoginManagerStatus() != LOGIN_STATUS_LOGGED_IN) return;
    if (tag == HEADER_TAG_WEBINAR_LAYOUT_1 || tag == HEADER_TAG_WEBINAR_LAYOUT_2 ||
        tag == HEADER_TAG_WEBINAR_LAYOUT_3) {
        makePopupMenuForWebinar(tag);
        return;
    }
    if (tag == HEADER_TAG_MANYMTG_STYLE) {
        // WA_DeleteOnClose frees the popup when it closes; the choice returns through
        // onSelectMenuItemFromManyMtgMenu.
        auto* menu = new PopupManyMtgMenu(this);
        menu->setObjectName(QStringLiteral("manyMtgStyleMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->createMenu(PopupManyMtgMenu::getManyMtgStyle());
        menu->setPopupManyMtgMenuDelegate(this);
        menu->popUpAtMouse();
        return;
    }
    // Every other tag, settings, exit and help included, goes straight to the delegate.
    delegate_->onClickFunctionMenu(tag);
}

void MVHeaderView::onClickMicBtn() {
    // Device actions name the own user as CLIENT_NO_SELF with the device's option code.
    if (delegate_) delegate_->onClickVideoOptionBtn(SpeakerInfo(CLIENT_NO_SELF, *myInfo_), kVideoOptionMic);
}
void MVHeaderView::onClickSpeakerBtn() {
    if (delegate_)
        delegate_->onClickVideoOptionBtn(SpeakerInfo(CLIENT_NO_SELF, *myInfo_), kVideoOptionSpeaker);
}
void MVHeaderView::onClickCameraBtn() {
    if (delegate_)
        delegate_->onClickVideoOptionBtn(SpeakerInfo(CLIENT_NO_SELF, *myInfo_), kVideoOptionCamera);
}
void MVHeaderView::onChangeMicSliderValue(float value) {
    if (delegate_)
        delegate_->onSlideVideoOptionBtn(SpeakerInfo(CLIENT_NO_SELF, *myInfo_), kVideoOptionMic, value);
}
void MVHeaderView::onChangeSpeakerSliderValue(float value) {
    if (delegate_)
        delegate_->onSlideVideoOptionBtn(SpeakerInfo(CLIENT_NO_SELF, *myInfo_), kVideoOptionSpeaker, value);
}

void MVHeaderView::makePopupMenuForWebinar(int tag) {
    if (!delegate_) return;
    // With no known layout the menu is built with flag false and mode 0; the layout 1 menu takes
    // no flag.
    const auto current = delegate_->getConvertFromStrWinSyncToModeForWebinar();
    const bool flag = current ? current->first : false;
    const int mode = current ? current->second : 0;
    auto* menu = new PopupWebinarMenu(this);
    menu->setObjectName(QStringLiteral("webinarLayoutMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (tag == HEADER_TAG_WEBINAR_LAYOUT_1) menu->createWebinarMenuLayout1(confDict_, mode);
    if (tag == HEADER_TAG_WEBINAR_LAYOUT_2) menu->createWebinarMenuLayout2(confDict_, flag, mode);
    if (tag == HEADER_TAG_WEBINAR_LAYOUT_3) menu->createWebinarMenuLayout3(confDict_, flag, mode);
    menu->setPopupWebinarMenuDelegate(this);
    menu->popUpAtMouse();
}

void MVHeaderView::onSelectMenuItemFromWebinarMenu(int itemTag) {
    if (delegate_) delegate_->onSelectMenuItemFromWebinarMenu(itemTag);
}

void MVHeaderView::onSelectMenuItemFromManyMtgMenu(int itemTag) {
    // Read before the write so the delegate gets the previous style; choosing the current style
    // stores nothing and reaches no one.
    const int oldStyle = int(UserDefaults::standard().integerForKey(QStringLiteral("KeyManyMtgStyle")));
    if (itemTag == oldStyle) return;
    UserDefaults::standard().setInteger(QStringLiteral("KeyManyMtgStyle"), itemTag);
    // Only the icon and image property change; the icon size set at creation stays.
    if (auto* style = findChild<QPushButton*>(objectNameOf(HEADER_TAG_MANYMTG_STYLE))) {
        style->setIcon(iconOf(getManyMtgStyleName(itemTag), View::frameOf(style).size()));
        style->setProperty("image", getManyMtgStyleName(itemTag));
    }
    if (delegate_) delegate_->onSelectMenuItemFromManyMtgMenu(itemTag, oldStyle);
}
