// The bridge: its lifecycle over the real core, the camera set-up on the main
// thread, and the forwarding of the callback table (copies, dropped media).
#include "LoginTestSupport.h"

#include <cstring>

#include "fixtures/LoopbackTcp.h"
#include "platform/Dispatch.h"
#include "media/CameraSettings.h"
#include "session/OwnCameraCapture.h"
#include "session/Quorix.h"

namespace login_test {
namespace {

// Records the events it receives as text lines.
struct RecordingReceiver : QuorixInterface {
    // Every access to lines goes through mu, so lines can be appended from any thread and read by
    // the test; list returns a copy made under the lock.
    void add(const QString& line) {
        std::lock_guard lock(mu);
        lines << line;
    }
    QStringList list() {
        std::lock_guard lock(mu);
        return lines;
    }
    void OnEnterMember(const QString& id, const QString& name, const QString& type) override {
        add("enter " + id + " " + name + " " + type);
    }
    void OnAudioOutput(int level, const QByteArray& data, int size) override {
        add(QString("audio %1 %2 %3").arg(level).arg(QString::fromLatin1(data)).arg(size));
    }
    void OnAudioVolume(int slot, int level) override { add(QString("volume %1 %2").arg(slot).arg(level)); }
    void OnVideoOutput(int client, const QImage& image) override {
        add(QString("video %1 %2x%3").arg(client).arg(image.width()).arg(image.height()));
    }
    void OnForceLeave(const QString& id, const QString& name) override {
        // A null id is written as (none), so the test can tell an id the bridge dropped from an
        // empty one.
        add("forceleave " + (id.isNull() ? QString("(none)") : id) + " " + name);
    }
    void OnAudioInitialized(int slot) override { add(QString("initialized %1").arg(slot)); }
    void OnManyListRes(short code, short sub, const QStringList& ids, const QStringList& names) override {
        add(QString("manylist %1 %2 [%3] [%4]").arg(code).arg(sub).arg(ids.join(',')).arg(names.join(',')));
    }
    // arg(id, q) fills %1 and %2 together; the two bools are not recorded.
    void OnQuestionStart(const QString& id, const QString& q, bool, bool, int count, const QStringList& s) override {
        add(QString("question %1 %2 %3 [%4]").arg(id, q).arg(count).arg(s.join(',')));
    }
    void OnAPShareRect(uint16_t, uint16_t, uint16_t, uint16_t, const QByteArray& data, int length) override {
        add(QString("rect %1 %2").arg(QString::fromLatin1(data)).arg(length));
    }
    void OnError(int kind, int no, const QString& text) override { add(QString("error %1 %2 %3").arg(kind).arg(no).arg(text)); }
    std::mutex mu;
    QStringList lines;
};

// A camera that records on which thread and with what it was set up.
struct FakeCamera : BridgeCamera {
    // Keeps the callback and user pointer, logs the call as init position WxH@fps, and notes
    // whether it ran on the main queue; ready sets the result.
    bool init(VIDEO_INPUT_CALLBACK cb, void* user, int position, int w, int h, int fps) override {
        std::lock_guard lock(mu);
        callback = cb;
        userData = user;
        calls << QString("init %1 %2x%3@%4").arg(position).arg(w).arg(h).arg(fps);
        initOnMain = mainQueue().isCurrent();
        return ready;
    }
    void Term() override {
        std::lock_guard lock(mu);
        calls << "term";
        playing = false;
    }
    bool Start() override {
        std::lock_guard lock(mu);
        calls << "start";
        playing = true;
        return true;
    }
    // Stop and IsPlaying touch only the atomic flag, so they take no lock and log nothing.
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }
    void SetVideoSize(int, int) override {}
    void SetFrameRate(int) override {}
    void SetCameraOffImg(bool off, const QImage& image) override {
        std::lock_guard lock(mu);
        calls << QString("cameraOff %1 %2").arg(off).arg(image.isNull() ? "none" : "picture");
    }
    std::mutex mu;
    QStringList calls;
    VIDEO_INPUT_CALLBACK callback = nullptr;
    void* userData = nullptr;
    bool ready = true;
    bool initOnMain = false;
    std::atomic<bool> playing{false};
};

class Bridge : public LoginTestBase {
protected:
    // GetInstance registers receiver and returns the bridge. The fake camera is handed over while
    // camera keeps a raw pointer, valid while the bridge holds it. Direction d maps to
    // (100d)x(50d) at 12 fps, so direction 2 gives 200x100@12.
    Bridge() {
        bridge = Quorix::GetInstance(&receiver);
        auto cam = std::make_unique<FakeCamera>();
        camera = cam.get();
        bridge->setCameraView(std::move(cam));
        bridge->setCameraFormatSource([](int direction) {
            return BridgeCameraFormat{direction * 100, direction * 50, 12};
        });
    }
    // GetInstance returns the same bridge to every test, so teardown ends it, puts back the real
    // camera and the settings-based formats, and releases receiver before it is destroyed.
    ~Bridge() override {
        bridge->Term();
        bridge->setCameraView(std::make_unique<OwnCameraCapture>());
        bridge->setCameraFormatSource([](int direction) {
            return BridgeCameraFormat{CameraSettings::getWidth(direction), CameraSettings::getHeight(direction),
                                      CameraSettings::getFrameRate(direction)};
        });
        Quorix::releaseReceiver(&receiver);
    }
    // A login to a port where nothing listens (the direct method only).
    int failingLogin() {
        QuorixLoginParams p;
        p.strAddr = "127.0.0.1";
        // UnusedPort supplies a port with no listener, so the connection attempt fails; the proxy
        // JSON allows only a direct connection.
        p.iPort = quorix::test::UnusedPort("127.0.0.1");
        p.iFirstConnectType = 0;
        p.strProxyInfoJson = QString("[{\"proxyType\":\"DIRECT\"}]");
        p.strUserId = "u";
        p.strPassword = "p";
        p.strUserName = "n";
        p.strAppVersion = "1.0";
        p.strSupportFunc = "{}";
        return bridge->Login(p);
    }

    RecordingReceiver receiver;
    Quorix* bridge = nullptr;
    FakeCamera* camera = nullptr;
    // Tasks the bridge posts to the main queue run only when the test pumps this dispatcher.
    ScopedManualDispatcher dispatcher;
};

TEST_F(Bridge, LifecycleAnswers) {
    EXPECT_EQ(Quorix::GetInstance(&receiver), bridge);
    // Login before Init answers -2 and leaves the camera untouched.
    EXPECT_EQ(failingLogin(), -2) << "before Init";
    EXPECT_TRUE(camera->calls.isEmpty());
    ASSERT_EQ(bridge->Init(), 0);
    EXPECT_EQ(bridge->status(), Quorix::StatusInitialized);
    // A second Init answers -1 and leaves the status as it was; after Term a second Term does
    // nothing and Init succeeds again.
    EXPECT_EQ(bridge->Init(), -1);
    EXPECT_EQ(bridge->status(), Quorix::StatusInitialized);
    bridge->Logout();  // not logged in: nothing
    EXPECT_TRUE(camera->calls.isEmpty());
    bridge->Term();
    EXPECT_EQ(bridge->status(), Quorix::StatusNone);
    bridge->Term();  // nothing to end
    EXPECT_EQ(bridge->Init(), 0);
}

TEST_F(Bridge, AFailedLoginSetsTheCameraUpOnTheMainThreadAndTearsItDown) {
    ASSERT_EQ(bridge->Init(), 0);
    int result = 0;
    std::atomic<bool> done{false};
    // Login runs on a worker while this thread pumps the dispatcher every 20 ms, so camera set-up
    // posted to the main queue can run and the login can finish.
    std::thread login([&] {
        result = failingLogin();
        done = true;
    });
    while (!done) dispatcher->waitAndRunPending(20ms);
    login.join();
    EXPECT_LT(result, 0);
    EXPECT_NE(result, -2);
    EXPECT_NE(result, -4);
    EXPECT_TRUE(camera->initOnMain);
    // The camera is terminated, set up for position 2 with the format source's 200x100@12, then
    // terminated again when the login fails; it is never started.
    EXPECT_EQ(camera->calls, (QStringList{"term", "init 2 200x100@12", "term"}));
    // A failed login leaves the bridge initialised rather than reset.
    EXPECT_EQ(bridge->status(), Quorix::StatusInitialized);
    EXPECT_EQ(bridge->userAgent(), QuorixUtils::GetAppUserAgent());
}

TEST_F(Bridge, ForwardedEventsOwnCopiesOfWhatTheCoreLent) {
    // Every entry in the table receives the bridge as its last argument; OnAPShareGetRect is left
    // empty.
    const ST_FUNCLIST t = Quorix::callbackTable();
    EXPECT_EQ(t.OnAPShareGetRect, nullptr);
    char id[16], name[16];
    std::strcpy(id, "alice");
    std::strcpy(name, "Alice");
    t.OnEnterMember(id, name, "S0", bridge);
    char rect[] = "pixels";
    t.OnAPShareRect(0, 0, 1, 1, reinterpret_cast<uint8_t*>(rect), 6, bridge);
    // Overwriting the buffers after the calls shows the recorded lines were built from copies,
    // since they still read alice and pixels.
    std::memset(id, 'x', sizeof id - 1);
    std::memset(rect, 'y', sizeof rect - 1);
    // A null element in a list becomes an empty string, so yes,,no and a,. A null name list of
    // count 2 gives two empty names, a count of -5 gives empty lists, and a null error text gives
    // an empty one.
    const char* choices[] = {"yes", nullptr, "no"};
    t.OnQuestionStart("chair", "Q?", false, false, 3, choices, bridge);
    const char* ids[] = {"a", nullptr};
    t.OnManyMtgListRes(1, 2, 2, ids, nullptr, bridge);
    t.OnManyMtgListRes(0, 0, -5, nullptr, nullptr, bridge);
    t.OnError(3, 104, nullptr, bridge);
    EXPECT_EQ(receiver.list(), (QStringList{"enter alice Alice S0", "rect pixels 6", "question chair Q? 3 [yes,,no]",
                                            "manylist 1 2 [a,] [,]", "manylist 0 0 [] []", "error 3 104 "}));
}

TEST_F(Bridge, AnExpellingIdThatIsNotUtf8ArrivesAsNoId) {
    const ST_FUNCLIST t = Quorix::callbackTable();
    // An id that is not valid UTF-8 arrives as a null QString, shown as (none), just as a null
    // pointer does; an empty id stays empty, not null.
    t.OnForceLeave("boss", "Boss", bridge);
    t.OnForceLeave("\xff\xfe", "Boss", bridge);
    t.OnForceLeave(nullptr, "Boss", bridge);
    t.OnForceLeave("", "Boss", bridge);
    // Valid UTF-8 of any script stays as sent.
    t.OnForceLeave("\xe5\xa4\xaa\xe9\x83\x8e", "Taro", bridge);
    EXPECT_EQ(receiver.list(), (QStringList{"forceleave boss Boss", "forceleave (none) Boss", "forceleave (none) Boss",
                                            "forceleave  Boss", QString::fromUtf8("forceleave \u592a\u90ce Taro")}));
}

TEST_F(Bridge, MediaEventsAreDroppedUnlessLoggedInOthersAlwaysGo) {
    const ST_FUNCLIST t = Quorix::callbackTable();
    uint8_t pcm[4] = {'a', 'b', 'c', 'd'};
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // Before Init and after it, while still not logged in, the audio, volume and video callbacks
    // are dropped, and only OnAudioInitialized is forwarded both times.
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        if (status == 1) {
            ASSERT_EQ(bridge->Init(), 0);
        }
        t.OnAudioOutput(5, pcm, 4, bridge);
        t.OnAudioVolume(2, 9, bridge);
        t.OnVideoOutput(3, pixels.data(), int(pixels.size()), 4, 4, 4, 4, bridge);
        t.OnAudioInitialized(7, bridge);
    }
    EXPECT_EQ(receiver.list(), (QStringList{"initialized 7", "initialized 7"}));
}

TEST_F(Bridge, ALaterReceiverTakesEveryEvent) {
    RecordingReceiver other;
    // The bridge keeps one receiver: a later GetInstance replaces it, releasing a receiver that is
    // not the current one is ignored, and releasing the current one stops delivery.
    EXPECT_EQ(Quorix::GetInstance(&other), bridge);
    Quorix::callbackTable().OnAudioInitialized(1, bridge);
    EXPECT_TRUE(receiver.list().isEmpty());
    EXPECT_EQ(other.list(), QStringList{"initialized 1"});
    Quorix::releaseReceiver(&receiver);  // not the receiver: changes nothing
    Quorix::callbackTable().OnAudioInitialized(2, bridge);
    EXPECT_EQ(other.list().size(), 2);
    Quorix::releaseReceiver(&other);
    Quorix::callbackTable().OnAudioInitialized(3, bridge);
    EXPECT_EQ(other.list().size(), 2);
}

TEST(BridgePictures, DecodedPicturesAreCopiedAndCut) {
    // 4 x 3 display buffer; pixel (x, y) has red = x, green = y.
    std::vector<uint8_t> buf(4 * 3 * 4, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // The offset of pixel (x, y) is (y*4 + x)*4, since each row is 4 pixels of 4 bytes.
            uint8_t* p = &buf[size_t((y * 4 + x) * 4)];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[3] = 255;
        }
    struct Case {
        const char* what;
        int size, width, height, dstWidth, dstHeight;
        QSize expected;  // empty: no picture
    };
    // decodedImage cuts the top-left width x height from a dstWidth x dstHeight buffer. Size 47 is
    // one byte short of 4*3*4 = 48, width 5 exceeds dstWidth 4, and zero width or negative display
    // width give no picture.
    const Case cases[] = {
        {"whole", 48, 4, 3, 4, 3, {4, 3}},
        {"top-left part", 48, 2, 2, 4, 3, {2, 2}},
        {"buffer shorter than claimed", 47, 4, 3, 4, 3, {}},
        {"wider than the display", 48, 5, 3, 4, 3, {}},
        {"no pixels", 48, 0, 3, 4, 3, {}},
        {"negative display", 48, 2, 2, -4, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = Quorix::decodedImage(buf.data(), c.size, c.width, c.height, c.dstWidth, c.dstHeight);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_EQ(image.size(), c.expected);
        // Filling the source with 0xEE before reading proves the image owns a copy; the loop after
        // the checks restores the pattern for the next case.
        std::fill(buf.begin(), buf.end(), 0xEE);  // the core reuses its buffer
        // The cut's bottom-right pixel holds red width-1 and green height-1, for example (1, 1) in
        // the 2x2 case, showing that rows are read at the display's stride.
        const QColor last = image.pixelColor(c.width - 1, c.height - 1);
        EXPECT_EQ(last.red(), c.width - 1);
        EXPECT_EQ(last.green(), c.height - 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t* p = &buf[size_t((y * 4 + x) * 4)];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 0;
                p[3] = 255;
            }
    }
}

TEST(BridgePictures, TheReceiverReadsTheCoresPixelsInPlace) {
    // 4 x 3 display buffer, its top-left 2 x 2 shown: no copy, rows at the display's length.
    std::vector<uint8_t> buf(4 * 3 * 4, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &buf[size_t((y * 4 + x) * 4)];
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(10 * y);
            p[3] = 255;
        }
    // decodedView wraps the buffer without copying, so the view is usable only while buf is alive
    // and unchanged.
    const QImage view = Quorix::decodedView(buf.data(), int(buf.size()), 2, 2, 4, 3);
    ASSERT_EQ(view.size(), QSize(2, 2));
    EXPECT_EQ(view.constBits(), buf.data());
    // Rows keep the display's length of 4 pixels * 4 bytes = 16, although only 2 pixels of each
    // row are shown; pixel (1, 1) reads red 10 and green 10.
    EXPECT_EQ(view.bytesPerLine(), 16);
    EXPECT_EQ(view.pixelColor(1, 1), QColor(10, 10, 0));
    // A buffer one byte short, or a null buffer, gives a null view.
    EXPECT_TRUE(Quorix::decodedView(buf.data(), 47, 4, 3, 4, 3).isNull());
    EXPECT_TRUE(Quorix::decodedView(nullptr, 48, 4, 3, 4, 3).isNull());
}

}  // namespace
}  // namespace login_test
