// The questions and problem reports of a conference: failed audio devices,
// a request for the floor, handing over the chair, expelling, the offer to
// start document sharing and the click on a received-message notice.
#include "conference/StartViewController.h"
#include "platform/Localization.h"
#include "ui/CommonAlert.h"

namespace {
// Each alert is shown and later hidden under these ids, so a second show with the same id refers
// to the same alert.
const QString kAudioAlert = QStringLiteral("alert_id_audio_dev_init_err");
const QString kChangeDeviceAlert = QStringLiteral("alert_id_change_device");
const QString kReserveAlert = QStringLiteral("alert_id_speech_reserve");
const QString kChangeOwnerAlert = QStringLiteral("alert_id_change_owner");
const QString kForceLeaveAlert = QStringLiteral("alert_id_force_leave");
const QString kDocShareAlert = QStringLiteral("alert_id_docshare_start");

// Joins the names with U+3001 after the title and ends with a newline; title "T" with ["A","B"]
// gives "TA、B\n".
QString deviceLine(const QString& title, const QStringList& names) {
    return title + names.join(QChar(0x3001)) + u'\n';
}

std::optional<QString> deviceGroup(const QString& title, const QStringList& inputs,
                                   const QStringList& outputs) {
    // No devices in either list means no group at all, so the caller can leave the group out.
    if (inputs.isEmpty() && outputs.isEmpty()) return std::nullopt;
    QString text = title;
    // Each present list adds a newline and then its line, inputs before outputs; an empty list
    // adds nothing.
    if (!inputs.isEmpty()) text += u'\n' + deviceLine(LocalizedString("dfAUDIOINITERROR_MIC"), inputs);
    if (!outputs.isEmpty()) text += u'\n' + deviceLine(LocalizedString("dfAUDIOINITERROR_SPK"), outputs);
    return text;
}
}  // namespace

void StartViewController::checkAudioDeviceStatus() {
    // Nothing is checked when no provider is set or it returns no info.
    if (!services_.audioInfo) return;
    if (const auto info = services_.audioInfo()) checkAudioDeviceStatus(*info);
}

void StartViewController::showDeviceConnectionError(int, std::int64_t) {
    // The device check decides what to show, whatever the code.
    checkAudioDeviceStatus();
}

void StartViewController::showChangeSystemDevice(int kind, const QString& deviceName) {
    // Kind 1 means the output device; any other value is treated as input.
    const QString message = kind == 1 ? LocalizedFormat("dfAUDIO_SYSTEM_OUTPUT_DEVICE_CHANGED", deviceName)
                                      : LocalizedFormat("dfAUDIO_SYSTEM_INPUT_DEVICE_CHANGED", deviceName);
    CommonAlert::sharedInstance().showInformationAlert(kChangeDeviceAlert, message, {}, this,
                                                       window_ ? window_->frame() : QRectF());
}

void StartViewController::checkAudioDeviceStatus(const AudioInfo& info) {
    // Index 0 holds input sampling errors, 1 output sampling, 2 input init, 3 output init,
    // matching the argument order below.
    QStringList lists[4];
    auto sort = [&](const AudioDeviceInfoList& devices, int sampling, int init) {
        for (const AudioDeviceInfo& d : devices) {
            // Error code 2 goes to the sampling list and 1 to the init list; a device with any
            // other code lands in no list.
            if (d.errorCode == 2) lists[sampling] << d.deviceName;
            if (d.errorCode == 1) lists[init] << d.deviceName;
        }
    };
    sort(info.inputDevices, 0, 2);
    sort(info.outputDevices, 1, 3);
    // Called even when every list is empty; showAudioDeviceError then shows nothing.
    showAudioDeviceError(lists[0], lists[1], lists[2], lists[3]);
}

std::optional<QString> StartViewController::audioDeviceErrorMessage(const QStringList& inputErrorSampling,
                                                                    const QStringList& outputErrorSampling,
                                                                    const QStringList& inputErrorInit,
                                                                    const QStringList& outputErrorInit) {
    const auto sampling =
        deviceGroup(LocalizedString("dfAUDIOINITERROR"), inputErrorSampling, outputErrorSampling);
    const auto init = deviceGroup(LocalizedString("dfAUDIOINITERROR_2"), inputErrorInit, outputErrorInit);
    // With both groups present they are joined by a blank line; with only one, that group alone is
    // returned, and with none, nullopt.
    if (sampling && init) return *sampling + QStringLiteral("\n\n") + *init;
    if (sampling) return sampling;
    return init;
}

void StartViewController::showAudioDeviceError(const QStringList& inputErrorSampling,
                                               const QStringList& outputErrorSampling,
                                               const QStringList& inputErrorInit,
                                               const QStringList& outputErrorInit) {
    const auto message =
        audioDeviceErrorMessage(inputErrorSampling, outputErrorSampling, inputErrorInit, outputErrorInit);
    if (!message) return;
    CommonAlert::sharedInstance().showNormalAlert(this, kAudioAlert, *message, std::nullopt, {}, std::nullopt,
                                                  {}, 0, {});
}

// The close action of a replaced question releases only its own target: each
// question remembers the target it was shown for.
void StartViewController::showOnSpeechReserveAlert(const UserInfo& requester) {
    // The user id stands in for the name when the name is empty.
    const QString who = requester.userName().isEmpty() ? requester.userId() : requester.userName();
    // A fresh copy made per question, so the close handler can tell by pointer identity whether
    // its own target is still the selected one.
    const auto kept =
        std::make_shared<UserInfo>(requester.userId(), requester.userName(), requester.userType());
    mSelectedUserForReserve = kept;
    CommonAlert::sharedInstance().showNormalAlert(
        this, kReserveAlert, LocalizedFormat("dfMAINVIEW_ALERT_REQ_SPK", who), LocalizedString("dfALLOW"),
        [this] { onClickAllowAtReserveAcceptAlert(); }, LocalizedString("dfDENY"),
        [this] { onClickDenyAtReserveAcceptAlert(); }, 10.0,
        [this, kept] {
            if (mSelectedUserForReserve == kept) mSelectedUserForReserve.reset();
        });
}

void StartViewController::onClickAllowAtReserveAcceptAlert() {
    // Without a target, for example after the close handler cleared it, the click does nothing and
    // the alert stays.
    if (!mSelectedUserForReserve) return;
    // A local copy keeps the user alive for the callback, whatever happens to the member
    // meanwhile.
    const UserInfoRef user = mSelectedUserForReserve;
    // The callback is optional; 1 grants the request, while the deny path passes 0.
    if (changeReserveState) changeReserveState(1, user);
    CommonAlert::sharedInstance().hideNormalAlert(kReserveAlert);
}

void StartViewController::onClickDenyAtReserveAcceptAlert() {
    if (!mSelectedUserForReserve) return;
    const UserInfoRef user = mSelectedUserForReserve;
    if (changeReserveState) changeReserveState(0, user);
    CommonAlert::sharedInstance().hideNormalAlert(kReserveAlert);
}

void StartViewController::showChangeOwnerAlert(const UserInfo& user) {
    const QString id = user.userId();
    mSelectedUserForChangeOwner = id;
    CommonAlert::sharedInstance().showNormalAlert(
        this, kChangeOwnerAlert, LocalizedFormat("dfLISTVIEW_CHANGE_OWNER", user.userName()),
        LocalizedString("dfYES"), [this] { onClickChangeOwnerButtonOk(); }, LocalizedString("dfNO"),
        [this] { onClickChangeOwnerButtonCancel(); }, 0,
        [this, id] {
            if (mSelectedUserForChangeOwner == id) mSelectedUserForChangeOwner.reset();
        });
}

void StartViewController::onClickChangeOwnerButtonOk() {
    // The alert is hidden even when there is no target or no changeOwner callback.
    if (mSelectedUserForChangeOwner && changeOwner) changeOwner(*mSelectedUserForChangeOwner);
    CommonAlert::sharedInstance().hideNormalAlert(kChangeOwnerAlert);
}

void StartViewController::onClickChangeOwnerButtonCancel() {
    CommonAlert::sharedInstance().hideNormalAlert(kChangeOwnerAlert);
}

void StartViewController::showForceLeaveAlert(const UserInfo& user) {
    const QString id = user.userId();
    mSelectedUserForForceLeave = id;
    CommonAlert::sharedInstance().showNormalAlert(
        this, kForceLeaveAlert, LocalizedFormat("dfLISTVIEW_FORCE_BEFORE", user.userName()),
        LocalizedString("dfYES"), [this] { onClickForceLeaveButtonOk(); }, LocalizedString("dfNO"),
        [this] { onClickForceLeaveButtonCancel(); }, 0,
        [this, id] {
            if (mSelectedUserForForceLeave == id) mSelectedUserForForceLeave.reset();
        });
}

void StartViewController::onClickForceLeaveButtonOk() {
    // As with the owner change, the alert is hidden whether or not forceLeave ran.
    if (mSelectedUserForForceLeave && forceLeave) forceLeave(*mSelectedUserForForceLeave);
    CommonAlert::sharedInstance().hideNormalAlert(kForceLeaveAlert);
}

void StartViewController::onClickForceLeaveButtonCancel() {
    CommonAlert::sharedInstance().hideNormalAlert(kForceLeaveAlert);
}

void StartViewController::showDocShareStartAlert() {
    CommonAlert::sharedInstance().showNormalAlert(
        this, kDocShareAlert, LocalizedString("dfUSER_PERMISSION_ALERT_DOCSHARE_START"),
        LocalizedString("dfYES"), [this] { onClickDocShareStartAlertButtonOk(); }, LocalizedString("dfNO"),
        [this] { onClickDocShareStartAlertButtonCancel(); }, 0, {});
}

void StartViewController::onClickDocShareStartAlertButtonOk() {
    // The question is hidden before document sharing starts.
    CommonAlert::sharedInstance().hideNormalAlert(kDocShareAlert);
    services_.windows->startDocShare();
}

void StartViewController::onClickDocShareStartAlertButtonCancel() {
    CommonAlert::sharedInstance().hideNormalAlert(kDocShareAlert);
    // A refusal while the document share window is open shows a sheet on that window; otherwise
    // only the question is hidden.
    if (services_.windows->isDocShareWindowOpen())
        CommonAlert::sharedInstance().showModalSheet(
            services_.windows->docShareWindow(), std::nullopt, std::nullopt,
            LocalizedString("dfUSER_PERMISSION_ALERT_DOCSHARE_RESTART_INFO"), QStringLiteral("OK"), nullptr,
            {});
}

void StartViewController::onClickRecvMessageAlert() {
    // nullopt opens the message window with no particular target.
    launchMessageWindow(std::nullopt);
}
