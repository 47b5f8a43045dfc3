// Pieces of the remote-settings tests: the warnings on the screen, a delegate that stands for the login
// (device state to answer from, appliers that record and can refuse, sent
// free messages as lines), a view interface that records and answers the
// consent alert later, and a recorder of the model's notices.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "remotestg/RemoteStgManager.h"
#include "remotestg/RemoteStgNotificator.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"

namespace remotestg_test {

// The texts of the warnings on the screen.
inline QStringList warningTexts() {
    QStringList texts;
    for (InfoAlertWindow* alert : CommonAlert::sharedInstance().warningAlertArry())
        if (alert->window())
            for (const QLabel* label : alert->window()->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// Builds a participant whose display name is "Name " followed by the id, so User("bob") is shown
// as "Name bob", the name the warning texts in the window tests expect.
inline UserInfoRef User(const QString& id) {
    return std::make_shared<UserInfo>(id, "Name " + id, USER_TYPE_S0);
}

// One recorded sendRemoteStgMsg call, held as std::string copies. The defaulted == lets a test
// compare whole vectors with EXPECT_EQ, and the operator<< below prints the entries when that
// comparison fails.
struct Sent {
    unsigned code;
    std::string to;
    int value;
    std::string text;
    bool operator==(const Sent&) const = default;
};
// Prints an entry as "code to value [text]", so an empty text still shows as "[]".
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.code << " " << s.to << " " << s.value << " [" << s.text << "]";
}

// Answers every getter from the public fields below, so a test can change a field before the
// manager asks. It turns each remote change into a "KEY value" line through apply() and records
// each outgoing message in sentList.
struct FakeDevices : RemoteStgManagerDelegate {
    // The local state the answers are made from.
    bool micOn = true, echoOn = false, spkOn = true, camOn = false;
    int micVolume = 70, spkVolume = 40, fps = 15;
    // The optional fields can be set to std::nullopt to make the matching getter report nothing.
    // By default the current microphone, "Mic B", is one of the entries in mics.
    std::optional<QString> mic = QString("Mic B"), spk = QString("Speaker A"), cam = QString("Cam 1");
    QSize size{640, 480};
    std::optional<QStringList> mics = QStringList{"Mic A", "Mic B"};
    std::optional<QStringList> spks = QStringList{"Speaker A"};
    QStringList cams{"Cam 1", "Cam 2"};
    std::vector<QSize> sizes{{320, 240}, {640, 480}, {1280, 720}};
    QStringList rates{"5", "10", "15", "30"};
    // Stays empty until a test fills it. getUserInfo returns nullptr for any id that is not a key
    // here.
    std::map<QString, UserInfoRef> users;
    // Appliers answer this, unless the key is listed in `refuse`.
    std::set<std::string> refuse;
    // Runs after the line is recorded and outside the lock, so it may call sent() or applied()
    // without blocking on mu.
    std::function<void(const std::string&)> onApply;

    // Returns a copy taken under mu, so the caller's vector does not change when another thread
    // records more messages.
    std::vector<Sent> sent() const {
        std::lock_guard lock(mu);
        return sentList;
    }
    std::vector<std::string> applied() const {
        std::lock_guard lock(mu);
        return appliedList;
    }
    // Empties both recordings only. Device state, users and refuse keep their values.
    void clear() {
        std::lock_guard lock(mu);
        sentList.clear();
        appliedList.clear();
    }

    bool getCurrentMicOnOff() override { return micOn; }
    bool getCurrentEchoOnOff() override { return echoOn; }
    bool getCurrentSpkOnOff() override { return spkOn; }
    bool getCurrentCamOnOff() override { return camOn; }
    int getCurrentMicVolume() override { return micVolume; }
    int getCurrentSpkVolume() override { return spkVolume; }
    int getCurrentFrameRate() override { return fps; }
    std::optional<QString> getCurrentMicDevice() override { return mic; }
    std::optional<QString> getCurrentSpkDevice() override { return spk; }
    std::optional<QString> getCurrentCamDevice() override { return cam; }
    QSize getCurrentResolution() override { return size; }
    std::optional<QStringList> getAllMicDevice() override { return mics; }
    std::optional<QStringList> getAllSpkDevice() override { return spks; }
    QStringList getAllCamDevice() override { return cams; }
    std::vector<QSize> getAllResolution() override { return sizes; }
    QStringList getAllFrameRate() override { return rates; }
    UserInfoRef getUserInfo(const QString& id) override {
        auto it = users.find(id);
        return it == users.end() ? nullptr : it->second;
    }
    QString osVersion() override { return "6.1.0"; }
    QString machineModel() override { return "Test Box"; }
    // Converts the QStrings to std::string and appends under mu, the same lock that sent() and
    // clear() take.
    void sendRemoteStgMsg(unsigned code, const QString& to, int value, const QString& data) override {
        std::lock_guard lock(mu);
        sentList.push_back({code, to.toStdString(), value, data.toStdString()});
    }
    // Records the line, calls onApply, then refuses when the text before the first space is
    // listed. For example, with refuse = {"MICVOL"} the line "MICVOL 80" has the key "MICVOL" and
    // returns false. A line without a space uses the whole line as its key, because find returns
    // npos.
    bool apply(const std::string& line) {
        {
            std::lock_guard lock(mu);
            appliedList.push_back(line);
        }
        if (onApply) onApply(line);
        return refuse.count(line.substr(0, line.find(' '))) == 0;
    }
    // The participant id is ignored. Bools pass through std::to_string, so turning the microphone
    // on records "MICONOFF 1" and turning it off records "MICONOFF 0".
    bool remoteChangeMicOnOff(const QString&, bool on) override {
        return apply("MICONOFF " + std::to_string(on));
    }
    bool remoteChangeMicVolume(const QString&, int v) override {
        return apply("MICVOL " + std::to_string(v));
    }
    bool remoteChangeMicDevice(const QString&, const QString& n) override {
        return apply("MICDEV " + n.toStdString());
    }
    bool remoteChangeEchoCancel(const QString&, bool on) override {
        return apply("ECHO " + std::to_string(on));
    }
    bool remoteChangeSpeakerOnOff(const QString&, bool on) override {
        return apply("SPKONOFF " + std::to_string(on));
    }
    bool remoteChangeSpeakerVolume(const QString&, int v) override {
        return apply("SPKVOL " + std::to_string(v));
    }
    bool remoteChangeSpeakerDevice(const QString&, const QString& n) override {
        return apply("SPKDEV " + n.toStdString());
    }
    bool remoteChangeCameraOnOff(const QString&, bool on) override {
        return apply("CAMONOFF " + std::to_string(on));
    }
    bool remoteChangeCameraDevice(const QString&, const QString& n) override {
        return apply("CAMDEV " + n.toStdString());
    }
    bool remoteChangeResolution(const QString&, QSize s) override {
        // A 640 by 480 size is recorded as "RESO 640x480".
        return apply("RESO " + std::to_string(s.width()) + "x" + std::to_string(s.height()));
    }
    bool remoteChangeFps(const QString&, int f) override { return apply("FPS " + std::to_string(f)); }

    // mutable so the const getters can lock it. It guards only sentList and appliedList, not the
    // device fields or refuse.
    mutable std::mutex mu;
    std::vector<Sent> sentList;
    std::vector<std::string> appliedList;
};

// Flattens the items into "key=value;" pairs in the container's iteration order. For example,
// {RESO: 640*480, SPKVOL: 80} gives "RESO=640*480;SPKVOL=80;", and empty items give "".
inline std::string Items(const RemoteStgItems& items) {
    std::string s;
    for (const auto& [k, v] : items) s += k.toStdString() + "=" + v.toStdString() + ";";
    return s;
}

// Records each view call as a text line. The consent handler is kept in pending until the test
// calls answer(), so a test decides when, and how, the user replies.
struct RecordingView : RemoteStgViewInterface {
    bool confirmOpen = false;
    // Atomic, so one thread can set it while another reads it through isShowRemoteStgAllWindow.
    std::atomic<bool> allWindowOpen{false};
    std::function<void(bool)> pending;
    std::vector<std::string> lines;
    bool isShowConfirmAlert() override { return confirmOpen; }
    bool isShowRemoteStgAllWindow() override { return allWindowOpen; }
    // Stores the handler and marks the alert open. A second call before answer() replaces the
    // first handler.
    void showConfirmAlert(const QString& id, const RemoteStgItems& items,
                          std::function<void(bool)> h) override {
        lines.push_back("confirm " + id.toStdString() + " " + Items(items));
        confirmOpen = true;
        pending = std::move(h);
    }
    // Clears confirmOpen before calling the handler, so the handler already sees the alert as
    // closed. It moves pending out first, so the handler may open a new confirm and store a new
    // handler. Calling answer with nothing pending invokes an empty std::function, which throws
    // std::bad_function_call.
    void answer(bool yes) {
        confirmOpen = false;
        auto h = std::move(pending);
        h(yes);
    }
    void showUpdateAlert(const QString& id, const RemoteStgItems& items) override {
        lines.push_back("notice " + id.toStdString() + " " + Items(items));
    }
    void respondedChangeReq(const QString& id, bool ok) override {
        lines.push_back("responded " + id.toStdString() + " " + std::to_string(ok));
    }
};

// The model's notices as lines: "user <id>", "list <id> <type>", "model".
struct NoticeRecorder : RemoteStgNotificatorDispatcherDelegate {
    // The dispatcher member is initialised from the shared notificator before the body runs, so
    // setDelegate registers this recorder for every notice that dispatcher passes on.
    NoticeRecorder() : dispatcher(RemoteStgNotificator::sharedNotificator()) { dispatcher.setDelegate(this); }
    // The list type is recorded as its plain integer value, next to a copy of the list itself.
    void didChangeListInfo(const QString& id, int type, const RemoteStgListInfo& l) override {
        lines.push_back("list " + id.toStdString() + " " + std::to_string(type));
        lists.push_back(l);
    }
    void didChangeUserInfo(const QString& id, const RemoteStgUserInfo& e) override {
        lines.push_back("user " + id.toStdString());
        entries.push_back(e);
    }
    void didChangeRemoteStgInfo(RemoteStgInfo*) override { lines.push_back("model"); }
    RemoteStgNotificatorDispatcher dispatcher;
    std::vector<std::string> lines;
    std::vector<RemoteStgListInfo> lists;
    std::vector<RemoteStgUserInfo> entries;
};

// A manager with the fake devices, the local participant "me" and the
// participants "bob" and "carol", on a manual main queue.
class ManagerTest : public ::testing::Test {
protected:
    // The Qt application exists before any widget is created. The users map holds the same `me`
    // object that setMyInfo gets, and the delegate and view are attached before the first
    // setOptions call.
    ManagerTest() {
        ensureQtApplication();
        devices.users = {{"me", me}, {"bob", User("bob")}, {"carol", User("carol")}};
        manager.setDelegate(&devices);
        manager.setViewInterface(&view);
        manager.setMyInfo(me);
        manager.setOptions({});
    }
    // Converts each pair into a QString entry of a new QVariantMap and passes only those entries
    // to setOptions.
    void options(std::initializer_list<std::pair<const char*, const char*>> entries) {
        QVariantMap config;
        for (const auto& [k, v] : entries) config.insert(k, QString::fromUtf8(v));
        manager.setOptions(config);
    }
    // Members are built top to bottom, so the manual dispatcher exists before the manager. They
    // are destroyed in reverse order, so the manager goes before the view and devices it points
    // at, and the dispatcher goes last.
    ScopedManualDispatcher dispatcher;
    UserInfoRef me = User("me");
    FakeDevices devices;
    RecordingView view;
    RemoteStgManager manager;
};

}  // namespace remotestg_test
