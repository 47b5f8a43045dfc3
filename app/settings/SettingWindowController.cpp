/*
 * Builds the settings window and saves what the user changes in it. The constructor finds the
 * device indices and the stored connection choice, then windowDidLoad adds one tab per section.
 * Audio, video and connection are always there; document sharing, chat, layout and recording
 * appear only when the parameters ask for them. Each page's make function loads stored values and
 * connects signals that set an `edit_` flag and enable Apply. OK and Apply first call
 * endFieldEditing so that pending editingFinished handlers run, then saveAllData calls each
 * section's save. A save clears its flag only after it writes successfully, so a failed section is
 * written again on the next try.
 */
#include "settings/SettingWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "media/AudioDeviceNotificator.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "services/DataSaveManager.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/SettingNotificator.h"
#include "ui/CommonAlert.h"
#include "ui/OnlyIntegerValueFormatter.h"
#include "ui/Stepper.h"

namespace {

// Upper limit for the mov size field's validator; the mp4 and audio-only fields use kRotateMax,
// and applyRotateMinimum raises any of the three below kRotateMin.
constexpr int kMovRotateMax = 1024;
constexpr int kRotateMax = 100000;
constexpr int kRotateMin = 100;

QLabel* makeLabel(const char* key, const QString& name, QWidget* parent) {
    auto* label = new QLabel(LocalizedStringForKey(QString::fromLatin1(key)), parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* makeField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

QCheckBox* makeCheckBox(const char* key, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(LocalizedStringForKey(QString::fromLatin1(key)), parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

SettingWindowController::SettingWindowController(SettingWindowParams params,
                                                 SettingWindowControllerDelegate* delegate, QObject* parent)
    : QObject(parent), params_(std::move(params)), delegate_(delegate) {
    // With no camera list given, the list comes from the system's video capture devices.
    if (!params_.cameraList) params_.cameraList = [] { return CaptureDevices::videoDevices(); };
    selectedConnType_ = DataSaveManager::loadConnectionChoice();
    micDevices_ = params_.inputDevices;
    speakerDevices_ = params_.outputDevices;
    // Gives the position of the entry whose uid matches, or 0 when there is no uid, no match or an
    // empty list. For example, a uid matching the third entry gives 2.
    const auto indexOf = [](const AudioDeviceInfoList& list, const std::optional<QString>& uid) {
        for (int i = 0; uid && i < list.size(); ++i) {
            if (list[i].deviceUid == *uid) return i;
        }
        return 0;
    };
    selectedMicDevice_ = indexOf(micDevices_, params_.currentInDevUid);
    selectedSpeakerDevice_ = indexOf(speakerDevices_, params_.currentOutDevUid);
    isRecTimeStamp_ = params_.isRecTimeStamp;

    window_ =
        new Window(QRectF(0, 0, kMinWidth, kMinHeight), WindowStyleTitled | WindowStyleClosable |
                                                            WindowStyleMiniaturizable | WindowStyleResizable);
    window_->setObjectName(QStringLiteral("settingWindow"));
    window_->setTitle(LocalizedString("dfSETTINGWINDOW_TITLE"));
    window_->setMinSize(QSizeF(kMinWidth, kMinHeight));
    window_->setDelegate(this);
    window_->setReleasedWhenClosed(true);
    // The content is built before the window is moved to the given origin. This call also creates
    // the notification dispatchers.
    windowDidLoad();
    window_->move(params_.origin.toPoint());
}

// The dispatchers and the window drop their delegate pointer before the window is deleted, so
// nothing calls back into this object while it is being destroyed. `window_` is tested first
// because the window may already be gone, since it is released when closed.
SettingWindowController::~SettingWindowController() {
    if (settingDispatcher_) settingDispatcher_->setDelegate(nullptr);
    if (audioDispatcher_) audioDispatcher_->setDelegate(nullptr);
    if (window_) {
        window_->setDelegate(nullptr);
        delete window_.data();
    }
}

// The audio and video pages are made first and set up right after, so their widgets exist before
// setup. The optional tabs follow in a fixed order: document sharing, connection, chat, layout and
// recording.
void SettingWindowController::windowDidLoad() {
    auto* content = new View(window_);
    content->setObjectName(QStringLiteral("settingContent"));
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);

    sections_ = new QTabWidget(content);
    sections_->setObjectName(QStringLiteral("sections"));
    sections_->addTab(makeAudioPage(), LocalizedString("dfSETTINGWINDOW_TAB_AUDIO"));
    sections_->addTab(makeVideoPage(), LocalizedString("dfSETTINGWINDOW_TAB_VIDEO"));
    setupAudioPage();
    setupVideoPage();
    // A page the room does not offer is never made.
    if (params_.isShowDocShareTab)
        sections_->addTab(makeDocSharePage(), LocalizedString("dfSETTINGWINDOW_TAB_DOCSHARE"));
    sections_->addTab(makeConnectionPage(), LocalizedString("dfSETTINGWINDOW_TAB_CONNECTION"));
    if (params_.isShowNotifyChatBtn)
        sections_->addTab(makeChatPage(), LocalizedString("dfSETTINGWINDOW_TAB_CHAT"));
    if (params_.roomCategory == ROOM_CATEGORY_MANYMTG_SETTING) {
        sections_->addTab(makeLayoutPage(), LocalizedString("dfSETTINGWINDOW_TAB_LAYOUT"));
    }
    if (params_.isShowRecordTab)
        sections_->addTab(makeRecordingPage(), LocalizedString("dfSETTINGWINDOW_TAB_RECORDING"));
    layout->addWidget(sections_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttonCancel_ = new QPushButton(LocalizedString("dfCANCEL"), content);
    buttonCancel_->setObjectName(QStringLiteral("buttonCancel"));
    buttonApply_ = new QPushButton(LocalizedString("dfSETTINGWINDOW_APPLY"), content);
    buttonApply_->setObjectName(QStringLiteral("buttonApply"));
    buttonApply_->setEnabled(false);  // nothing to apply until an edit
    buttonOk_ = new QPushButton(LocalizedString("dfSETTINGWINDOW_OK"), content);
    buttonOk_->setObjectName(QStringLiteral("buttonOk"));
    buttonOk_->setDefault(true);
    buttons->addWidget(buttonCancel_);
    buttons->addWidget(buttonApply_);
    buttons->addWidget(buttonOk_);
    layout->addLayout(buttons);
    connect(buttonOk_, &QPushButton::clicked, this, [this] { onClickOkButton(); });
    connect(buttonApply_, &QPushButton::clicked, this, [this] { onClickApplyButton(); });
    connect(buttonCancel_, &QPushButton::clicked, this, [this] { onClickCancelButton(); });
    window_->setContentView(content);

    // The dispatchers are created only after every page and button exists. Each one forwards its
    // shared notificator's notices to this controller.
    settingDispatcher_ =
        std::make_unique<SettingNotificatorDispatcher>(&SettingNotificator::sharedNotificator());
    settingDispatcher_->setDelegate(this);
    audioDispatcher_ =
        std::make_unique<AudioDeviceNotificatorDispatcher>(&AudioDeviceNotificator::sharedNotificator());
    audioDispatcher_->setDelegate(this);
}

void SettingWindowController::showWindow() {
    if (!window_) return;
    window_->makeKeyAndOrderFront();
    window_->orderFrontRegardless();
}

void SettingWindowController::close() {
    if (window_) window_->closeWindow();
}

// Every change the user makes reaches Apply through this call. Apply turns off again only after a
// save succeeds.
void SettingWindowController::edited() {
    if (buttonApply_) buttonApply_->setEnabled(true);
}

// A notice callback from the parameters takes precedence. Without one, a modal common alert shows
// the message.
void SettingWindowController::showNotice(const QString& message) {
    if (params_.showNotice) {
        params_.showNotice(message);
    } else {
        CommonAlert::sharedInstance().showModalAlert(nullptr, std::nullopt, message, std::nullopt);
    }
}

void SettingWindowController::log(const QString& line) {
    LogFileManager::write(line, 2, false);
}

// ---- The three buttons ----

void SettingWindowController::onClickOkButton() {
    // Typed-in fields are finished first, so that their editingFinished handlers (for example the
    // one that sets `edit_.connType`) run before anything is saved. Unlike Apply, OK does not
    // check the proxy fields.
    endFieldEditing();
    checkRecordingTextField();
    if (!saveAllData()) {
        showNotice(LocalizedString("dfSETTINGWINDOW_SAVE_FAILED"));
        return;  // the window stays open with what could not be written
    }
    // The delegate is told only after every section has been written.
    if (delegate_) delegate_->closeSettingWindow(SETTING_CLOSE_OK);
}

void SettingWindowController::onClickApplyButton() {
    endFieldEditing();
    checkRecordingTextField();
    // Its result is ignored: an empty proxy host or port shows a notice, but the values are still
    // saved.
    checkTextForProxyInfo();  // only warns; the save goes on
    if (!saveAllData()) {
        showNotice(LocalizedString("dfSETTINGWINDOW_SAVE_FAILED"));
        return;  // Apply stays enabled to try again
    }
    // A failed save skips this line and leaves Apply enabled.
    buttonApply_->setEnabled(false);
}

void SettingWindowController::onClickCancelButton() {
    if (delegate_) delegate_->closeSettingWindow(SETTING_CLOSE_CANCEL);
}

void SettingWindowController::windowWillClose(Window*) {
    // `closing_` makes a second close notice do nothing. Both dispatchers are detached and freed
    // before the delegate is told, so no later notification reaches the closing controller.
    if (closing_) return;
    closing_ = true;
    if (settingDispatcher_) settingDispatcher_->setDelegate(nullptr);
    if (audioDispatcher_) audioDispatcher_->setDelegate(nullptr);
    settingDispatcher_.reset();
    audioDispatcher_.reset();
    if (delegate_) delegate_->closeSettingWindow(SETTING_CLOSE_CLOSING);
}

bool SettingWindowController::saveAllData() {
    // `&=` is used instead of `&&` so that every section is still tried after one has failed. For
    // example, if saveAudio fails but saveConnection succeeds, the result is false, the connection
    // flag is cleared and only the failed section stays pending.
    bool written = saveAudio();
    written &= saveVideo();
    written &= saveDocShareUrl();
    written &= saveConnection();
    written &= saveChat();
    written &= saveLayout();
    written &= saveRecording();
    return written;
}

// ---- Field editing ----

void SettingWindowController::endFieldEditing() {
    // The loop works on a copy because clearFocus may emit editingFinished, whose handlers remove
    // fields from `fieldsBeingEdited_`. The contains check then keeps editingFinished from being
    // emitted a second time for a field that clearFocus has already finished.
    const QList<QLineEdit*> fields = fieldsBeingEdited_;
    for (QLineEdit* field : fields) {
        field->clearFocus();
        if (fieldsBeingEdited_.contains(field)) emit field->editingFinished();
    }
    fieldsBeingEdited_.clear();
}

// ---- Document sharing ----

QWidget* SettingWindowController::makeDocSharePage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sectionDocShareUrl"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(makeLabel("dfSETTINGWINDOW_DOCSHARE_URL", "docShareUrlLabel", page));
    urlInputField_ = makeField("urlInputField", page);
    urlInputField_->setText(params_.dsDefaultUrl);
    layout->addWidget(urlInputField_);
    layout->addStretch(1);
    // textEdited fires only for the user's typing, not for setText, so loading the stored URL
    // marks nothing as edited.
    connect(urlInputField_, &QLineEdit::textEdited, this, [this] {
        if (!fieldsBeingEdited_.contains(urlInputField_)) fieldsBeingEdited_ << urlInputField_;
        edit_.dsDefaultURL = true;
        edited();
    });
    connect(urlInputField_, &QLineEdit::editingFinished, this,
            [this] { fieldsBeingEdited_.removeAll(urlInputField_); });
    return page;
}

bool SettingWindowController::saveDocShareUrl() {
    // If the URL was not edited or the page was never made, there is nothing to write, which
    // counts as success. The shown text is replaced with the normalized address, and the flag is
    // kept when the write fails.
    if (!edit_.dsDefaultURL || !urlInputField_) return true;
    const QString address = DataSaveManager::normalizedAddress(urlInputField_->text());
    urlInputField_->setText(address);
    if (!DataSaveManager::saveDocShareDefaultUrl(address)) return false;
    edit_.dsDefaultURL = false;
    return true;
}

// ---- Connection ----

QWidget* SettingWindowController::makeConnectionPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sectionConnection"));
    auto* layout = new QVBoxLayout(page);
    connectionGroup_ = new QButtonGroup(page);
    // Each radio button's id in the group is its position in this array, from 0 to 3.
    const std::pair<const char*, const char*> choices[] = {
        {"id_item_connection_direct", "dfSETTINGWINDOW_CONNECTION_DIRECT"},
        {"id_item_connection_tunnering", "dfSETTINGWINDOW_CONNECTION_TUNNELING"},
        {"id_item_connection_proxy_system", "dfSETTINGWINDOW_CONNECTION_PROXY_SYSTEM"},
        {"id_item_connection_proxy_manual", "dfSETTINGWINDOW_CONNECTION_PROXY_MANUAL"},
    };
    int id = 0;
    for (const auto& [identifier, title] : choices) {
        auto* radio = new QRadioButton(LocalizedStringForKey(QString::fromLatin1(title)), page);
        radio->setObjectName(QString::fromLatin1(identifier));
        connectionGroup_->addButton(radio, id++);
        layout->addWidget(radio);
    }
    auto* form = new QFormLayout();
    form->setContentsMargins(24, 0, 0, 0);
    proxyHostInputField_ = makeField("proxyHostInputField", page);
    proxyPortInputField_ = makeField("proxyPortInputField", page);
    proxyPortInputField_->setMaximumWidth(120);
    form->addRow(makeLabel("dfSETTINGWINDOW_PROXY_HOST", "proxyHostLabel", page), proxyHostInputField_);
    form->addRow(makeLabel("dfSETTINGWINDOW_PROXY_PORT", "proxyPortLabel", page), proxyPortInputField_);
    layout->addLayout(form);
    layout->addStretch(1);

    // Set-up: the stored choice, host and port.
    const int choice = selectedConnType_ >= 1 && selectedConnType_ <= 3 ? selectedConnType_ : 0;
    // A stored choice outside 1..3 checks the first button. For example, a stored 5 checks button
    // 0.
    connectionGroup_->button(choice)->setChecked(true);
    if (const auto host = UserDefaults::standard().stringForKey(QStringLiteral("SettingView_Host"))) {
        proxyHostInputField_->setText(*host);
    }
    proxyPortInputField_->setText(DataSaveManager::loadProxyPortText());
    setEnableConnectionMethod();

    connect(connectionGroup_, &QButtonGroup::idClicked, this, [this](int id) { connectTypeSelected(id); });
    for (QLineEdit* field : {proxyHostInputField_, proxyPortInputField_}) {
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (!fieldsBeingEdited_.contains(field)) fieldsBeingEdited_ << field;
            edited();
        });
        // removeAll returns how many entries it removed. A focus-out without any typing therefore
        // leaves `edit_.connType` unchanged. Typing had already enabled Apply through textEdited.
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (!fieldsBeingEdited_.removeAll(field)) return;
            edit_.connType = true;
        });
    }
    return page;
}

void SettingWindowController::connectTypeSelected(int choice) {
    // An id outside 0..3 keeps the previous choice but still counts as an edit. Editing is ended
    // before the fields are locked or unlocked.
    if (choice >= 0 && choice <= 3) selectedConnType_ = choice;
    edit_.connType = true;
    endFieldEditing();
    setEnableConnectionMethod();
    edited();
}

void SettingWindowController::setEnableConnectionMethod() {
    // The host and port can be edited only for a manual proxy. For any other choice they are
    // read-only, disabled and grey.
    const bool manual = selectedConnType_ == SETTING_CONNECTION_MANUAL_PROXY;
    for (QLineEdit* field : {proxyHostInputField_, proxyPortInputField_}) {
        field->setReadOnly(!manual);
        field->setEnabled(manual);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, manual ? Qt::black : Qt::lightGray);
        palette.setColor(QPalette::Disabled, QPalette::Text, Qt::lightGray);
        field->setPalette(palette);
    }
}

bool SettingWindowController::checkTextForProxyInfo() {
    // Returns true for any choice other than a manual proxy. For a manual proxy, the host is
    // checked before the port and only the first empty field gets a notice.
    if (selectedConnType_ != SETTING_CONNECTION_MANUAL_PROXY) return true;
    if (proxyHostInputField_->text().isEmpty()) {
        showNotice(LocalizedString("dfENTERHOSTNAME"));
        return false;
    }
    if (proxyPortInputField_->text().isEmpty()) {
        showNotice(LocalizedString("dfENTERPORT"));
        return false;
    }
    return true;
}

bool SettingWindowController::saveConnection() {
    if (!edit_.connType) return true;
    const QString host = DataSaveManager::normalizedAddress(proxyHostInputField_->text());
    proxyHostInputField_->setText(host);
    // The port is stored as the number parsed from the field's text, while the text itself goes
    // into the log line.
    const int port = IntValue(proxyPortInputField_->text());
    if (!DataSaveManager::saveConnection(selectedConnType_, host, port)) return false;
    // Value for the log only: tunnelling gives 1, the system proxy and any choice ranked at or
    // above it give 3, and everything else gives 0.
    const int written = selectedConnType_ == SETTING_CONNECTION_TUNNELING      ? 1
                        : selectedConnType_ >= SETTING_CONNECTION_SYSTEM_PROXY ? 3
                                                                               : 0;
    log(StringWithFormat(kLogMsgSettingChangeConnectType,
                         LogMessage::conversionSetConnectType(written, proxyPortInputField_->text(), host)));
    edit_.connType = false;
    // The fields are locked or unlocked again to match the saved choice.
    setEnableConnectionMethod();
    return true;
}

// ---- Chat and layout ----

QWidget* SettingWindowController::makeChatPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sectionChat"));
    auto* layout = new QVBoxLayout(page);
    notifyChatBtn_ = makeCheckBox("dfSETTINGWINDOW_NOTIFY_CHAT", "notifyChatBtn", page);
    notifyChatBtn_->setChecked(DataSaveManager::loadNotifyChat());
    layout->addWidget(notifyChatBtn_);
    layout->addStretch(1);
    // No `edit_` flag is set here, because saveChat writes the box's state on every save once the
    // page exists.
    connect(notifyChatBtn_, &QCheckBox::clicked, this, [this] { edited(); });
    return page;
}

QWidget* SettingWindowController::makeLayoutPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sectionLayout"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 60, 12, 12);  // 60 below the top edge of the page
    dispSpeakerBtn_ = makeCheckBox("dfSETTINGWINDOW_DISP_SPEAKER_BTN", "dispSpeakerBtn", page);
    dispSpeakerBtn_->setChecked(DataSaveManager::loadManyMtgDispSpeakerBtn());
    layout->addWidget(dispSpeakerBtn_);
    layout->addStretch(1);
    connect(dispSpeakerBtn_, &QCheckBox::clicked, this, [this] { edited(); });
    return page;
}

bool SettingWindowController::saveChat() {
    // If the chat tab was never made, there is nothing to save. Otherwise the value is written and
    // then announced through the shared notificator, and a failed write announces nothing.
    if (!notifyChatBtn_) return true;
    const bool on = notifyChatBtn_->isChecked();
    if (!DataSaveManager::saveNotifyChat(on)) return false;
    SettingNotificator::sharedNotificator().requestChangeChatNotifyNotification(on);
    return true;
}

bool SettingWindowController::saveLayout() {
    // Writes only for a many-meeting room whose layout page exists, then announces the value once
    // the write succeeds.
    if (!dispSpeakerBtn_ || params_.roomCategory != ROOM_CATEGORY_MANYMTG_SETTING) return true;
    const bool on = dispSpeakerBtn_->isChecked();
    if (!DataSaveManager::saveManyMtgDispSpeakerBtn(on)) return false;
    SettingNotificator::sharedNotificator().requestChangeDispSpeakerBtnNotification(on);
    return true;
}

// ---- Recording ----

QWidget* SettingWindowController::makeRecordingPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sectionRecording"));
    auto* layout = new QVBoxLayout(page);
    const RecordingStoredSettings stored = DataSaveManager::loadRecordingSettings();

    auto* durationRow = new QHBoxLayout();
    durationRow->addWidget(makeLabel("dfSETTINGWINDOW_RECORDING_TIME", "recordingTimeLabel", page));
    recordingDurationFiled_ = makeField("recordingDurationFiled", page);
    recordingDurationFiled_->setMaximumWidth(80);
    // The duration field takes only integers up to the room's maximum recording time, and starts
    // at the stored minute count.
    recordingDurationFiled_->setValidator(new OnlyIntegerValueFormatter(params_.recordingMaxTime, page));
    recordingDurationFiled_->setText(StringWithFormat("%d", stored.timeLimitMinutes));
    // The arrows beside the field: the minutes show once, in the field.
    recordingDurationStepper_ = new Stepper(page);
    recordingDurationStepper_->setObjectName(QStringLiteral("recordingDurationStepper"));
    // The lower bound of 1 keeps the stepper's range valid even when the maximum is 0 or less; for
    // example, a maximum of 0 gives a range of 1..1. The starting value is also at least 1 when
    // the field is empty or 0.
    recordingDurationStepper_->setRange(1, std::max(1, params_.recordingMaxTime));
    recordingDurationStepper_->setValue(std::max(1, IntValue(recordingDurationFiled_->text())));
    recordingMaxStr_ = new QLabel(LocalizedFormat("dfRECORD_MAX_TIME", params_.recordingMaxTime), page);
    recordingMaxStr_->setObjectName(QStringLiteral("recordingMaxStr"));
    durationRow->addWidget(recordingDurationFiled_);
    durationRow->addWidget(recordingDurationStepper_);
    durationRow->addWidget(recordingMaxStr_);
    durationRow->addStretch(1);
    layout->addLayout(durationRow);

    auto* sizes = new QFormLayout();
    movFiled_ = makeField("movFiled", page);
    mp4Filed_ = makeField("mp4Filed", page);
    audioOnlyField_ = makeField("audioOnlyField", page);
    movFiled_->setValidator(new OnlyIntegerValueFormatter(kMovRotateMax, page));
    // One validator, owned by the page, serves both the mp4 field and the audio-only field.
    auto* shared = new OnlyIntegerValueFormatter(kRotateMax, page);
    mp4Filed_->setValidator(shared);
    audioOnlyField_->setValidator(shared);
    movFiled_->setText(StringWithFormat("%d", stored.movRotateMB));
    mp4Filed_->setText(StringWithFormat("%d", stored.mp4RotateMB));
    audioOnlyField_->setText(StringWithFormat("%d", stored.audioRotateMB));
    mp4RotationBtn_ = makeCheckBox("dfSETTINGWINDOW_RECORDING_NO_SPLIT", "mp4RotationBtn", page);
    audioOnlyRotationBtn_ = makeCheckBox("dfSETTINGWINDOW_RECORDING_NO_SPLIT", "audioOnlyRotationBtn", page);
    mp4RotationBtn_->setChecked(stored.mp4NoSplit);
    audioOnlyRotationBtn_->setChecked(stored.audioNoSplit);
    // Builds a single row holding the size field, an "MB" label and an optional no-split box. The
    // mov row passes nullptr, so it has no box.
    const auto row = [page](QLineEdit* field, QCheckBox* box) {
        auto* h = new QHBoxLayout();
        field->setMaximumWidth(100);
        h->addWidget(field);
        h->addWidget(new QLabel(QStringLiteral("MB"), page));
        if (box) h->addWidget(box);
        h->addStretch(1);
        return h;
    };
    sizes->addRow(makeLabel("dfSETTINGWINDOW_RECORDING_SPLIT_MOV", "movLabel", page),
                  row(movFiled_, nullptr));
    sizes->addRow(makeLabel("dfSETTINGWINDOW_RECORDING_SPLIT_MP4", "mp4Label", page),
                  row(mp4Filed_, mp4RotationBtn_));
    sizes->addRow(makeLabel("dfSETTINGWINDOW_RECORDING_SPLIT_AUDIO", "audioLabel", page),
                  row(audioOnlyField_, audioOnlyRotationBtn_));
    layout->addLayout(sizes);

    auto* line = new QFrame(page);
    line->setObjectName(QStringLiteral("recordingHorizonLine"));
    line->setFrameShape(QFrame::HLine);
    auto* title = makeLabel("dfSETTINGWINDOW_RECORDING_DATE_TITLE", "recordingDateTitle", page);
    recordingDateBtn_ = makeCheckBox("dfSETTINGWINDOW_RECORDING_DATE", "recordingDateBtn", page);
    recoringDateSize_ = new QComboBox(page);
    recoringDateSize_->setObjectName(QStringLiteral("recoringDateSize"));
    for (const char* key : {"dfRECORD_SIZE_S", "dfRECORD_SIZE_M", "dfRECORD_SIZE_L"}) {
        recoringDateSize_->addItem(LocalizedStringForKey(QString::fromLatin1(key)));
    }
    recordingPoint_ = new QComboBox(page);
    recordingPoint_->setObjectName(QStringLiteral("recordingPoint"));
    for (const char* key : {"dfRECORD_POINT_RIGHT_TOP", "dfRECORD_POINT_LFET_TOP",
                            "dfRECORD_POINT_RIGHT_BOTTOM", "dfRECORD_POINT_LFET_BOTTOM"}) {
        recordingPoint_->addItem(LocalizedStringForKey(QString::fromLatin1(key)));
    }
    auto* sizeLbl = makeLabel("dfSETTINGWINDOW_RECORDING_DATE_SIZE", "recordingDateTimeStampSizeLbl", page);
    auto* pointLbl =
        makeLabel("dfSETTINGWINDOW_RECORDING_DATE_POINT", "recordingDateTimeStampPointLbl", page);
    layout->addWidget(line);
    layout->addWidget(title);
    layout->addWidget(recordingDateBtn_);
    auto* overlay = new QFormLayout();
    overlay->setContentsMargins(24, 0, 0, 0);
    overlay->addRow(sizeLbl, recoringDateSize_);
    overlay->addRow(pointLbl, recordingPoint_);
    layout->addLayout(overlay);
    layout->addStretch(1);
    // Without timestamp support, the separator line, title, check box, both combos and their
    // labels are all hidden, and the two selected indices keep their earlier values.
    if (params_.isShowRecordTimeStamp) {
        recordingDateBtn_->setChecked(isRecTimeStamp_);
        selectedRecordingSize_ = stored.dateSize;
        selectedRecordingPoint_ = stored.datePoint;
        recoringDateSize_->setCurrentIndex(selectedRecordingSize_);
        recordingPoint_->setCurrentIndex(selectedRecordingPoint_);
        // The size and position combos can be changed only while the timestamp is switched on.
        recoringDateSize_->setEnabled(isRecTimeStamp_);
        recordingPoint_->setEnabled(isRecTimeStamp_);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{line, title, recordingDateBtn_, recoringDateSize_,
                                                          recordingPoint_, sizeLbl, pointLbl}) {
            w->hide();
        }
    }

    const auto recordingEdit = [this] {
        edit_.recording = true;
        edited();
    };
    for (QLineEdit* field : {recordingDurationFiled_, movFiled_, mp4Filed_, audioOnlyField_}) {
        connect(field, &QLineEdit::textEdited, this, [this, field, recordingEdit] {
            if (!fieldsBeingEdited_.contains(field)) fieldsBeingEdited_ << field;
            recordingEdit();
        });
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            fieldsBeingEdited_.removeAll(field);
            // When editing ends, an empty duration is refilled from storage, and a size field is
            // raised to at least kRotateMin.
            if (field == recordingDurationFiled_) {
                restoreRecordingDuration();
            } else {
                applyRotateMinimum(field);
            }
        });
    }
    // textChanged also fires for setText, so the stepper follows every change to the field. The
    // blocker stops the stepper's valueChanged from writing the text back and ending editing in
    // the middle of typing.
    connect(recordingDurationFiled_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QSignalBlocker block(recordingDurationStepper_);
        recordingDurationStepper_->setValue(IntValue(text));
    });
    // Clicking the stepper writes the new value into the field. The textChanged handler above then
    // sets the stepper to the same value with its signals blocked, so the two never loop.
    connect(recordingDurationStepper_, &QSpinBox::valueChanged, this, [this, recordingEdit](int value) {
        recordingDurationFiled_->setText(StringWithFormat("%d", value));
        endFieldEditing();
        recordingEdit();
    });
    for (QCheckBox* box : {mp4RotationBtn_, audioOnlyRotationBtn_}) {
        connect(box, &QCheckBox::clicked, this, [this, recordingEdit] {
            endFieldEditing();
            recordingEdit();
        });
    }
    connect(recordingDateBtn_, &QCheckBox::clicked, this, [this, recordingEdit](bool on) {
        isRecTimeStamp_ = on;
        recoringDateSize_->setEnabled(on);
        recordingPoint_->setEnabled(on);
        endFieldEditing();
        recordingEdit();
    });
    // activated fires only when the user picks an entry, so the setCurrentIndex calls made while
    // building the page mark nothing as edited.
    connect(recoringDateSize_, &QComboBox::activated, this, [this, recordingEdit](int index) {
        selectedRecordingSize_ = index;
        endFieldEditing();
        recordingEdit();
    });
    connect(recordingPoint_, &QComboBox::activated, this, [this, recordingEdit](int index) {
        selectedRecordingPoint_ = index;
        endFieldEditing();
        recordingEdit();
    });
    return page;
}

void SettingWindowController::restoreRecordingDuration() {
    // Only an empty field is refilled, and it is refilled from the stored minutes, not from the
    // stepper. For example, if 30 minutes are stored, an empty field shows "30" again.
    if (recordingDurationFiled_ && recordingDurationFiled_->text().isEmpty()) {
        recordingDurationFiled_->setText(
            StringWithFormat("%d", DataSaveManager::loadRecordingSettings().timeLimitMinutes));
    }
}

void SettingWindowController::applyRotateMinimum(QLineEdit* field) {
    // An empty field or any value below kRotateMin becomes kRotateMin. For example, "50" and ""
    // both become "100", while "150" stays as it is.
    if (field->text().isEmpty() || IntValue(field->text()) < kRotateMin) {
        field->setText(StringWithFormat("%d", kRotateMin));
    }
}

void SettingWindowController::checkRecordingTextField() {
    // This does nothing unless the recording tab is offered and was actually built. It fills in
    // empty or too-small values so that saveRecording never reads an empty field.
    if (!params_.isShowRecordTab || !recordingDurationFiled_) return;
    restoreRecordingDuration();
    for (QLineEdit* field : {movFiled_, mp4Filed_, audioOnlyField_}) applyRotateMinimum(field);
}

bool SettingWindowController::saveRecording() {
    if (!edit_.recording || !recordingDurationFiled_) return true;
    RecordingStoredSettings s;
    s.timeLimitMinutes = IntValue(recordingDurationFiled_->text());
    s.movRotateMB = IntValue(movFiled_->text());
    s.mp4RotateMB = IntValue(mp4Filed_->text());
    s.audioRotateMB = IntValue(audioOnlyField_->text());
    s.mp4NoSplit = mp4RotationBtn_->isChecked();
    s.audioNoSplit = audioOnlyRotationBtn_->isChecked();
    s.dateSize = selectedRecordingSize_;
    s.datePoint = selectedRecordingPoint_;
    // The timestamp flag tells the data store whether the date size and position belong to this
    // save.
    bool written = DataSaveManager::saveRecordingSettings(s, params_.isShowRecordTimeStamp);
    if (params_.isShowRecordTimeStamp) {
        // The date check is written only when the default setting is 0 or 1. The delegate hears
        // the timestamp choice even when a write has failed, and the `edit_` flag is kept in that
        // case so the next save tries again.
        if (params_.recordingTimeRecDefaultCheck == 0 || params_.recordingTimeRecDefaultCheck == 1) {
            written &= DataSaveManager::saveRecordingDateCheck(recordingDateBtn_->isChecked());
        }
        if (delegate_) delegate_->settingTimeRecCheck(isRecTimeStamp_);
    }
    if (!written) return false;
    edit_.recording = false;
    return true;
}
