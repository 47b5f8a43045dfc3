// Pieces of the feature hook-up tests: a bridge that records the room's
// commands as text lines (and hands free messages to a bus), a delegate
// that records what the window is told, a free-message bus between several
// LoginManagers in one process (one receive thread, as a core has), and a
// fixture that logs managers in through the loopback web service.
#pragma once

#include <QImage>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "LoginTestSupport.h"
#include "model/MessageInfo.h"
#include "platform/StringFormat.h"

namespace login_test {

// Every recorded command and window line is built from std::string, so each QString argument
// passes through this conversion before it is concatenated.
inline std::string Str(const QString& s) {
    return s.toStdString();
}

// Records every command it is given as one line, e.g. "free 10019 bob".
class CommandBridge : public FakeBridge {
public:
    // FreeMessageBus::join sets this hook. When it is empty, SendFreeMessage only records its
    // line. It is called after record() has released cmdMu, so the bus can take its own lock
    // without nesting inside this one.
    std::function<void(uint32_t code, const QString& to)> freeMessageBus;

    // Every writer takes cmdMu, so lines recorded on one thread and read on another stay whole.
    // commandLines keeps the order in which the commands arrived.
    void record(std::string line) {
        std::lock_guard lock(cmdMu);
        commandLines.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a caller can iterate it while further commands are
    // recorded.
    std::vector<std::string> commands() const {
        std::lock_guard lock(cmdMu);
        return commandLines;
    }
    // The lines that begin with `prefix`.
    std::vector<std::string> commands(const std::string& prefix) const {
        // rfind(prefix, 0) only looks at position 0, so this is a starts-with test. For example,
        // "many" matches "manyStart me" and "manyStop me" but not "reserve", and an empty prefix
        // matches every line. It filters a snapshot, so lines recorded afterwards are not seen.
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    void clearCommands() {
        // Tests call this after logging in, so later expectations see only the commands caused by
        // the step under test.
        std::lock_guard lock(cmdMu);
        commandLines.clear();
    }

    // The comma operator records the line and then yields true, so these overrides always report
    // the command as sent.
    bool StartSpeech() override { return record("startSpeech"), true; }
    bool StopSpeech() override { return record("stopSpeech"), true; }
    bool ChangeOwner(const QString& id) override { return record("changeOwner " + Str(id)), true; }
    bool ForceLeave(const QString& id) override { return record("forceLeave " + Str(id)), true; }
    bool SpeechReserve() override { return record("reserve"), true; }
    bool SpeechReserveCancel(const QString& id) override { return record("reserveCancel " + Str(id)), true; }
    bool SpeechNominate(int kind, const QString& id) override {
        return record("nominate " + std::to_string(kind) + " " + Str(id)), true;
    }
    bool SpeechEnd(const QString& id) override { return record("speechEnd " + Str(id)), true; }
    bool SendMessage(const QString& id, const QString& text) override {
        return record("message " + Str(id) + " " + Str(text)), true;
    }
    bool SendFreeMessage(uint32_t code, const QString& to) override {
        // The line is recorded before the message is handed on. The bus only queues the message
        // and delivers it on its own thread, so this returns before any other manager sees it.
        record("free " + std::to_string(code) + " " + Str(to));
        if (freeMessageBus) freeMessageBus(code, to);
        return true;
    }
    bool SendFreeMessageData(uint32_t code, const QString& to, int value, const QString& text) override {
        return record("freeData " + std::to_string(code) + " " + Str(to) + " " + std::to_string(value) + " " +
                      Str(text)),
               true;
    }
    bool StartQuestionnaire(const QString& to, const QString& q, bool anonymous, bool multi,
                            const QStringList& choices) override {
        // The two flags are written back to back as digits with no separator, e.g. anonymous true
        // and multi false give "10". The choices are joined with commas, so a choice containing a
        // comma cannot be told apart from two choices.
        return record("questionStart " + Str(to) + " " + Str(q) + " " + std::to_string(anonymous) +
                      std::to_string(multi) + " " + Str(choices.join(','))),
               true;
    }
    bool ReceivedQuestionnaire(const QString& to, const QString& me) override {
        return record("questionReceived " + Str(to) + " " + Str(me)), true;
    }
    bool StopQuestionnaire(const QString& to) override { return record("questionStop " + Str(to)), true; }
    bool AnswerQuestionnaire(const QString& to, int answer, const QString& text) override {
        return record("questionAnswer " + Str(to) + " " + std::to_string(answer) + " " + Str(text)), true;
    }
    bool SendVideo(const uint8_t* pixels, int size, int w, int h, int fps, int a, int b) override {
        // One lock covers both the frame copy and the line, so a reader never sees a line whose
        // frame has not been stored yet. lastVideo keeps only the latest frame's size bytes, and
        // the line carries only the geometry, the rate and the two trailing ints.
        std::lock_guard lock(cmdMu);
        lastVideo.assign(reinterpret_cast<const char*>(pixels), size_t(size));
        commandLines.push_back("video " + std::to_string(w) + "x" + std::to_string(h) + " " +
                               std::to_string(fps) + " " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }
    bool SendAudio(const QByteArray& pcm, double, int rate) override {
        {
            // The PCM is appended in its own scope so the lock is released before record() takes
            // cmdMu again. std::mutex is not recursive, so calling record() while still holding it
            // would deadlock. The second parameter is ignored.
            std::lock_guard lock(cmdMu);
            sentAudio += pcm;
        }
        return record("audio " + std::to_string(pcm.size()) + " " + std::to_string(rate)), true;
    }
    QByteArray audioSent() const {
        std::lock_guard lock(cmdMu);
        return sentAudio;
    }
    // The core's echo control, when the test gives one.
    bool EchoCapture(const int16_t* captured, int16_t* output) override {
        // Each call is counted even when the test gave no hook. Without a hook the result is false
        // and the output buffer is left untouched.
        ++echoCaptures;
        return echoCapture && echoCapture(captured, output);
    }
    bool EchoPlayback(const int16_t* played) override {
        ++echoPlaybacks;
        return echoPlayback && echoPlayback(played);
    }
    // Test-supplied hooks for the two echo calls. Because the counters are atomic, they can be
    // read from the test thread without cmdMu.
    std::function<bool(const int16_t*, int16_t*)> echoCapture;
    std::function<bool(const int16_t*)> echoPlayback;
    std::atomic<int> echoCaptures{0}, echoPlaybacks{0};
    bool SetDstAudioSampleRate(int rate) override { return record("dstRate " + std::to_string(rate)), true; }
    bool SendTextBoxData(const QByteArray& block) override {
        // The block itself goes to textBoxBlocks, and the line carries no content. Because each
        // call adds exactly one block and one "textBox" line, their counts stay equal.
        std::lock_guard lock(cmdMu);
        textBoxBlocks.push_back(block);
        commandLines.push_back("textBox");
        return true;
    }
    bool SendTextBoxActive(const QString& id, const QString& name) override {
        return record("textBoxActive " + Str(id) + " " + Str(name)), true;
    }
    bool SendDocShareData(const QString& block) override {
        return record("docShareData " + Str(block)), true;
    }
    bool StartDocShare() override { return record("docShareStart"), true; }
    bool StopDocShare() override { return record("docShareStop"), true; }
    bool ManyMtgStartReq(const QString& id, const QString&) override {
        // The request is recorded first. The hook then runs while the call is still inside the
        // send, so a test can let time pass mid-request. A refused start still leaves its
        // "manyStart" line.
        record("manyStart " + Str(id));
        if (whileManyStartIsSent) whileManyStartIsSent();
        return !refuseManyStart;
    }
    bool refuseManyStart = false;  // the start request cannot be sent
    std::function<void()> whileManyStartIsSent;  // runs while a start request is being sent
    bool ManyMtgStopSend(const QString& id, const QString&) override {
        return record("manyStop " + Str(id)), true;
    }
    bool SendUserPermissionCmd(const QString& from, const QString& to, int cmd, int code, int f,
                               int p) override {
        return record("permission " + Str(from) + " " + Str(to) + " " + std::to_string(cmd) + " " +
                      std::to_string(code) + " " + std::to_string(f) + " " + std::to_string(p)),
               true;
    }
    bool SendCloudRecStart(const QString& id, const QString& name, const QString& text, int d, int e,
                           const QString& option) override {
        // The text is bracketed so spaces in it stay visible. d and e are written together with no
        // separator.
        return record("cloudRec " + Str(id) + " " + Str(name) + " [" + Str(text) + "] " + std::to_string(d) +
                      std::to_string(e) + " " + Str(option)),
               true;
    }
    bool ASSendStop(uint32_t kind, const QString& id, const QString&) override {
        return record("asStop " + std::to_string(kind) + " " + Str(id)), true;
    }
    void SetCameraDevice(const QString& id) override { record("cameraDevice " + Str(id)); }
    bool StartCamera() override { return record("startCamera"), true; }
    void StopCamera() override { record("stopCamera"); }
    void SetCameraOffImg(bool off, const QImage& image) override {
        // There are three outcomes: off with an image gives "holdFrames", off with a null image
        // gives "holdFrames without picture", and on gives "passFrames" whatever the image.
        record(off ? (image.isNull() ? "holdFrames without picture" : "holdFrames") : "passFrames");
    }
    // hasCamera and frameRate are atomics, so a test can change them while they are read from
    // another thread without taking cmdMu.
    bool hasCameraDevice() const override { return hasCamera; }
    int cameraFrameRate() const override { return frameRate; }
    bool setSelfVideoSize(int w, int h) override {
        return record("videoSize " + std::to_string(w) + "x" + std::to_string(h)), true;
    }
    bool setSelfVideoFrameRate(int fps) override {
        // The new rate is stored before the line is recorded, so cameraFrameRate() reports it from
        // then on. It starts at 15.
        frameRate = fps;
        return record("videoFps " + std::to_string(fps)), true;
    }
    void setSpeakerVolume(int slot, float v) override {
        // The volume is formatted with two decimals, e.g. slot 5 at 0.8f gives "volume 5 0.80".
        // The tests compare these exact strings.
        record(StringWithFormat("volume %d %.2f", slot, double(v)).toStdString());
    }
    bool StartVideo(int n) override { return record("startVideo " + std::to_string(n)), true; }
    bool StopVideo(int n) override { return record("stopVideo " + std::to_string(n)), true; }

    // cmdMu guards commandLines, sentAudio, textBoxBlocks and lastVideo. It is mutable so the
    // const readers can lock it.
    mutable std::mutex cmdMu;
    std::vector<std::string> commandLines;
    QByteArray sentAudio;
    std::vector<QByteArray> textBoxBlocks;
    std::string lastVideo;
    std::atomic<bool> hasCamera{true};
    std::atomic<int> frameRate{15};
};

// Records the window's side as text lines.
struct WindowRecorder : RecordingDelegate {
    void add(std::string line) {
        // Each added line wakes every waiter on cv, so a test can block until the window has been
        // told something.
        std::lock_guard lock(mu);
        lines.push_back(std::move(line));
        cv.notify_all();
    }
    std::vector<std::string> list() const {
        std::lock_guard lock(mu);
        return lines;
    }
    // Keeps the lines that start with prefix, taken from a snapshot, in the same way as
    // CommandBridge::commands(prefix).
    std::vector<std::string> list(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : list())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    void clear() {
        // Clearing notifies no one, so waiters only wake on the next add().
        std::lock_guard lock(mu);
        lines.clear();
    }
    void onForceLogout(int kind, const QString& id, const QString&) override {
        add("forceLogout " + std::to_string(kind) + " " + Str(id));
    }
    void onChangeOwner(const QString& id, const QString& old) override {
        add("owner " + Str(id) + " " + Str(old));
    }
    void onSpeechReserve(const UserInfoRef& u) override {
        add("reserve " + Str(u->userId()) + " " + Str(u->userName()));
    }
    void onSpeechReserveCancel(int kind) override { add("reserveCancel " + std::to_string(kind)); }
    void onSpeechReserveResult(int r) override { add("reserveResult " + std::to_string(r)); }
    void onStartSpeech(const SpeakerInfoRef& s) override {
        // The client number comes first and the name is bracketed, so an empty name still shows,
        // e.g. "startSpeech 3 boss [Boss]".
        add("startSpeech " + std::to_string(s->clientNo()) + " " + Str(s->userId()) + " [" +
            Str(s->userName()) + "]");
    }
    void onEndSpeech(const SpeakerInfoRef& s) override {
        add("endSpeech " + std::to_string(s->clientNo()) + " " + Str(s->userId()));
    }
    void onStartManySpeech(const SpeakerInfoRef& s) override { add("startMany " + Str(s->userId())); }
    void onEndManySpeech(const SpeakerInfoRef& s) override { add("endMany " + Str(s->userId())); }
    void onErrorStartManySpeech(int r) override { add("errorMany " + std::to_string(r)); }
    void stopSpeechForWebinar() override { add("stopSpeechForWebinar"); }
    void onChangeCameraStatus(bool on) override { add(std::string("camera ") + (on ? "on" : "off")); }
    void onChangeMicStatus(bool on, float) override { add(std::string("mic ") + (on ? "on" : "off")); }
    void onChangeSpeakerStatus(bool on, float) override {
        add(std::string("speaker ") + (on ? "on" : "off"));
    }
    void onAudioVolume(int n, int v) override { add("level " + std::to_string(n) + " " + std::to_string(v)); }
    void updateMessage(const std::shared_ptr<MessageInfo>& t, bool notify) override {
        // Only the destination user's id and the notify flag (as 0 or 1) are recorded, not the
        // message text.
        add("message " + Str(t->destUser()->userId()) + " " + std::to_string(notify));
    }
    void updateTextBox(bool open) override { add("textBox " + std::to_string(open)); }
    void onQuestionStart(const QString& issuer, const QString& q, int count, const QStringList&,
                         int options) override {
        add("questionStart " + Str(issuer) + " " + Str(q) + " " + std::to_string(count) + " " +
            std::to_string(options));
    }
    void onQuestionResult() override { add("questionResult"); }
    void onQuestionStop() override { add("questionStop"); }
    void startDocShare(const UserInfoRef& leader, bool isNew) override {
        // A null leader is written as "none", e.g. "docStart none 1".
        add("docStart " + (leader ? Str(leader->userId()) : std::string("none")) + " " +
            std::to_string(isNew));
    }
    void stopDocShare(const QString& id) override { add("docStop " + Str(id)); }
    void startDocShareError(int code) override { add("docError " + std::to_string(code)); }
    void onDocShareActive() override { add("docActive"); }
    void onASStartRequest(bool ask, const QString& id) override {
        add(std::string("asRequest ") + (ask ? "ask " : "start ") + Str(id));
    }
    void onASStartRequestCancel() override { add("asRequestCancel"); }
    void onASStartRequestRes(bool ok, const QString& requestee) override {
        add("asRequestRes " + std::to_string(ok) + " " + requestee.toStdString());
    }
    void onASStopRequest() override { add("asStopRequest"); }
    void onAPShareStop(int kind, const QString& id, const QString&) override {
        add("apShareStop " + std::to_string(kind) + " " + Str(id));
    }
    void onChangeLayoutOfWebinarView(bool flag, int mode) override {
        add("layout " + std::to_string(flag) + " " + std::to_string(mode));
    }
    // The window lines in arrival order. add(), list() and clear() all reach them under mu.
    std::vector<std::string> lines;
};

// Free messages between the managers of one process: each is delivered, in
// order, on the bus's own thread (standing in for a conference receive thread).
class FreeMessageBus {
public:
    // thread_ is declared last, so the mutex, condition variable, queue and flags are all
    // constructed before the thread starts running run().
    FreeMessageBus() : thread_([this] { run(); }) {}
    ~FreeMessageBus() {
        {
            std::lock_guard lock(mu_);
            // stop_ is set under the lock before notifying, so run() cannot miss it between
            // checking its predicate and waiting. run() returns on stop_ even if messages are
            // still queued or held, so those are never delivered.
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void join(const QString& userId, LoginManager& manager, CommandBridge& bridge) {
        {
            std::lock_guard lock(mu_);
            // A second join with the same userId replaces the earlier manager.
            members_[userId] = &manager;
        }
        // The hook captures this, so the bus must outlive any free message sent through the
        // bridge. Every message the manager sends is posted with userId as its sender.
        bridge.freeMessageBus = [this, userId](uint32_t code, const QString& to) { post(userId, code, to); };
    }
    // Sends a message as `from` that no manager sent (a rogue participant).
    void post(const QString& from, uint32_t code, const QString& to) {
        // The bridge hook uses this too. An empty `to` reaches every member except the sender.
        std::lock_guard lock(mu_);
        queue_.push_back({from, code, to});
        cv_.notify_all();
    }
    // Holds back delivery until release(), so that messages posted meanwhile
    // queue in the order they were sent.
    void hold() {
        std::lock_guard lock(mu_);
        // This only stops run() from taking the next message. A delivery already in progress still
        // finishes.
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mu_);
            held_ = false;
        }
        // The notify makes run() recheck its predicate, so messages that queued while held start
        // flowing in their original order.
        cv_.notify_all();
    }
    // Waits until every message sent so far and those they caused are delivered.
    void settle() {
        std::unique_lock lock(mu_);
        // This waits on the same cv_ that run() notifies after each delivery. A delivery that
        // causes further posts adds them to queue_ before busy_ is cleared, so the wait also
        // covers messages caused by messages. It gives up silently after 10 seconds, which is what
        // happens if it is called while the bus is held with messages queued.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return queue_.empty() && !busy_; });
    }

private:
    struct Message {
        QString from;
        uint32_t code;
        QString to;
    };
    void run() {
        std::unique_lock lock(mu_);
        for (;;) {
            // stop_ is checked first, so stopping also works while the bus is held.
            cv_.wait(lock, [&] { return stop_ || (!held_ && !queue_.empty()); });
            if (stop_) return;
            Message m = queue_.front();
            queue_.pop_front();
            // busy_ covers the stretch where the lock is dropped, so settle() cannot see an empty
            // queue while a message is still being handled.
            busy_ = true;
            std::vector<LoginManager*> to;
            for (auto& [id, manager] : members_)
                if (id != m.from && (m.to.isEmpty() || m.to == id)) to.push_back(manager);
            // The lock is released during delivery so a handler can post() or join() without
            // deadlocking on mu_.
            lock.unlock();
            for (LoginManager* manager : to) manager->OnRecvFreeMessage(m.code, m.from);
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    // A map ordered by QString, so a broadcast reaches its recipients in id order.
    std::map<QString, LoginManager*> members_;
    bool busy_ = false, stop_ = false, held_ = false;
    std::thread thread_;
};

// One participant: a manager on a recording bridge with a recording window.
struct Participant {
    explicit Participant(LoginManagerFeatures features = {})
        : manager(std::move(features), [this](QuorixInterface*) { return &bridge; }) {
        manager.setDelegate(&window);
        manager.setLogoutRunner([](std::function<void()> task) { task(); });
    }
    ~Participant() {
        // The test waits for the login queue before detaching the window; the manager itself is
        // then destroyed before the window and bridge.
        manager.waitForLoginQueue();
        manager.setDelegate(nullptr);
    }
    // Logs in as `userId` to the room the web service describes.
    bool login(RoomWebService& web, const QString& userId) {
        manager.launch(LinkFields(web.address(), userId), false);
        // Recordings are cleared after waiting on the login queue, so what the login itself sent
        // or told the window never shows in a test's expectations.
        manager.waitForLoginQueue();
        bridge.clearCommands();
        window.clear();
        return manager.status() == LOGIN_STATUS_LOGGED_IN;
    }
    CommandBridge bridge;
    WindowRecorder window;
    LoginManager manager;
};

using Config = std::vector<std::pair<std::string, std::string>>;

// Logs `p` out and in again as `userId` to a normal room chaired by
// "owner-id", with the configuration entries of `extra` added (or replacing).
inline bool EnterRoom(RoomWebService& web, Participant& p, const Config& extra = {},
                      const QString& userId = "me") {
    // The extra entries are appended after the three defaults, so a key such as CATEGORY appears
    // twice, with the default first.
    Config config{{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "owner-id"}};
    config.insert(config.end(), extra.begin(), extra.end());
    web.setConfig(config);
    // Logging out first means each call starts a new login with the new configuration. The tests
    // rely on this when they call EnterRoom once per case in a loop.
    p.manager.logout(false);
    return p.login(web, userId);
}

}  // namespace login_test
