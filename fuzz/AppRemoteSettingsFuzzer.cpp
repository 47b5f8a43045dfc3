// Remote settings as other participants send them: requests for the user's
// settings, settings texts they answer with, change requests (the "#KEY=value"
// lines) and their answers, from known and unknown participants, in a room
// that applies changes at once. Whatever arrives, a change applies only
// values the user's devices offer: volumes from 0 to 100, offered devices,
// sizes and rates.
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "FuzzSupport.h"
#include "platform/Dispatch.h"
#include "remotestg/RemoteStgManager.h"

namespace {

// A broken promise: said, then the input is kept as a crash.
#define Check(holds) ((holds) ? void(0) : quorix::fuzz::Broken(#holds, __FILE__, __LINE__))

// The devices the user offers; every change handler below aborts unless the value it is given is
// one of these.
const QStringList kMics{"Mic A", "Mic B"}, kSpeakers{"Speaker A"}, kCameras{"Cam A", "Cam B"};
const std::vector<QSize> kSizes{{640, 480}, {1280, 720}};
// Rates are held as texts, so a frame rate is checked through QString::number: 15 becomes "15" and
// passes, while 20 aborts.
const QStringList kRates{"5", "10", "15", "30"};

// Reports the first entry of each list as the current device, fixed volumes of 50 and 70, and a
// rate of 15. Switching a device on or off is accepted with any value; every other change is
// checked against the offered values.
class Devices final : public RemoteStgManagerDelegate {
public:
    bool getCurrentMicOnOff() override { return true; }
    bool getCurrentEchoOnOff() override { return false; }
    bool getCurrentSpkOnOff() override { return true; }
    bool getCurrentCamOnOff() override { return true; }
    int getCurrentMicVolume() override { return 50; }
    int getCurrentSpkVolume() override { return 70; }
    int getCurrentFrameRate() override { return 15; }
    std::optional<QString> getCurrentMicDevice() override { return kMics.front(); }
    std::optional<QString> getCurrentSpkDevice() override { return kSpeakers.front(); }
    std::optional<QString> getCurrentCamDevice() override { return kCameras.front(); }
    QSize getCurrentResolution() override { return kSizes.front(); }
    std::optional<QStringList> getAllMicDevice() override { return kMics; }
    std::optional<QStringList> getAllSpkDevice() override { return kSpeakers; }
    QStringList getAllCamDevice() override { return kCameras; }
    std::vector<QSize> getAllResolution() override { return kSizes; }
    QStringList getAllFrameRate() override { return kRates; }
    // An empty id or one beginning with 'x' answers null, so the senders "xeno" and "" count as
    // outside the room, while "ann", "bob" and "me" are present.
    UserInfoRef getUserInfo(const QString& userId) override {
        if (userId.isEmpty() || userId.startsWith(u'x')) return nullptr;  // not in the room
        return std::make_shared<UserInfo>(userId, userId, QStringLiteral("S0"));
    }
    QString osVersion() override { return QStringLiteral("11.2.0"); }
    QString machineModel() override { return QStringLiteral("PC"); }
    // Adds the length of each outgoing message's data to the sink.
    void sendRemoteStgMsg(unsigned, const QString&, int, const QString& data) override {
        quorix::fuzz::Count(size_t(data.size()));
    }
    bool remoteChangeMicOnOff(const QString&, bool) override { return true; }
    bool remoteChangeMicVolume(const QString&, int v) override { return volume(v); }
    bool remoteChangeMicDevice(const QString&, const QString& n) override { return listed(kMics, n); }
    bool remoteChangeEchoCancel(const QString&, bool) override { return true; }
    bool remoteChangeSpeakerOnOff(const QString&, bool) override { return true; }
    bool remoteChangeSpeakerVolume(const QString&, int v) override { return volume(v); }
    bool remoteChangeSpeakerDevice(const QString&, const QString& n) override { return listed(kSpeakers, n); }
    bool remoteChangeCameraOnOff(const QString&, bool) override { return true; }
    bool remoteChangeCameraDevice(const QString&, const QString& n) override { return listed(kCameras, n); }
    // Only an exact offered size passes: 1280x720 passes, while 1280x721 aborts.
    bool remoteChangeResolution(const QString&, QSize s) override {
        Check(std::find(kSizes.begin(), kSizes.end(), s) != kSizes.end());
        return true;
    }
    bool remoteChangeFps(const QString&, int f) override { return listed(kRates, QString::number(f)); }

private:
    // Both ends count as valid: 0 and 100 pass, while -1 and 101 abort. The helper returns true
    // whenever it returns at all.
    static bool volume(int v) {
        Check(v >= 0 && v <= 100);
        return true;
    }
    static bool listed(const QStringList& offered, const QString& name) {
        Check(offered.contains(name));
        return true;
    }
};

class View final : public RemoteStgViewInterface {
public:
    // Whether a confirm alert counts as already showing is chosen afresh from the input before
    // each message.
    bool isShowConfirmAlert() override { return busy; }
    bool isShowRemoteStgAllWindow() override { return true; }
    // The user agrees to every change: what is applied is still checked.
    void showConfirmAlert(const QString&, const RemoteStgItems& items, std::function<void(bool)> handler) override {
        quorix::fuzz::Count(items.size());
        // The answer is given at once, inside the call, before the alert call returns.
        handler(true);
    }
    void showUpdateAlert(const QString&, const RemoteStgItems& items) override { quorix::fuzz::Count(items.size()); }
    void respondedChangeReq(const QString&, bool success) override { quorix::fuzz::Count(success); }
    bool busy = false;
};

// Reads up to `max` bytes and decodes them as UTF-8; invalid sequences become replacement
// characters rather than failing.
QString Text(FuzzedDataProvider& in, size_t max) {
    return QString::fromUtf8(in.ConsumeRandomLengthString(max));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedManualDispatcher main;
    FuzzedDataProvider in(data, size);
    Devices devices;
    View view;
    RemoteStgManager manager;
    manager.setDelegate(&devices);
    manager.setViewInterface(&view);
    // The user's id is "me", which is also one of the senders, so messages that seem to come from
    // the user reach the manager too.
    manager.setMyInfo(std::make_shared<UserInfo>(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("S0")));
    QVariantMap options;
    // Each option is either present or absent; the read-only item takes any text of up to 8 bytes.
    if (in.ConsumeBool()) options.insert(QStringLiteral("MODE_REMOTESTG_READONLY_ITEM"), Text(in, 8));
    if (in.ConsumeBool()) options.insert(QStringLiteral("CATEGORY"), QString::number(in.ConsumeIntegralInRange(0, 2)));
    if (in.ConsumeBool()) options.insert(QStringLiteral("MODE_REMOTESTG_USER_MESSAGE_BOX"), QStringLiteral("1"));
    manager.setOptions(options);
    while (in.remaining_bytes() > 0) {
        static const char* const kSenders[] = {"ann", "bob", "me", "xeno", ""};
        const QString sender = QString::fromLatin1(in.PickValueInArray(kSenders));
        // Codes run from -1 to 12, whatever the manager accepts.
        const int code = in.ConsumeIntegralInRange(-1, 12);
        view.busy = in.ConsumeBool();
        const QString text = Text(in, 512);
        // Values 0 to 3 cover the four message kinds, and 4 applies a settings update from the
        // sender.
        switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0:
                manager.recvRemoteStgReq(sender, code, text);
                break;
            case 1:
                manager.recvRemoteStgRes(sender, code, text);
                break;
            case 2:
                manager.recvRemoteStgChangeReq(sender, code, text);
                break;
            case 3:
                manager.recvRemoteStgChangeRes(sender, code, text);
                break;
            default:
                manager.updateSettingInfo(sender, text);
                break;
        }
        // Runs the work each message posted before the next message arrives, so that changes it
        // applies pass through the device checks in order.
        main->runPending();
    }
    // Runs any work still pending before the view and delegate are detached.
    main->runPending();
    manager.setViewInterface(nullptr);
    manager.setDelegate(nullptr);
    return 0;
}
