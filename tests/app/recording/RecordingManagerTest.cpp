// The recording manager on fake recorders: sizes, the limit of two also under
// concurrent automatic starts, stop paths and menu tags, splits continued in
// a new file, the audio and video feeds, and the automatic folders and names.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include "fixtures/app/AppTestSupport.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingManager.h"

using namespace std::chrono_literals;

namespace {

// The fake records what the manager sends it. Audio bytes are kept under mutex, frames and stops
// are counted atomically, and every append returns result, so a test sets it to REC_APPEND_FAILED
// to make appends fail.
struct FakeRecorder : RecordingRecorder {
    explicit FakeRecorder(RecorderParams p) : params(std::move(p)) {}
    void setDelegate(FuncRecorderDelegate* d) override { delegate = d; }
    std::int64_t recordMic(const AudioSample& s) override {
        std::lock_guard lock(mutex);
        mic.push_back(s.pcm);
        return result;
    }
    std::int64_t recordSpk(const AudioSample& s) override {
        std::lock_guard lock(mutex);
        spk.push_back(s.pcm);
        return result;
    }
    // The comma expression counts the frame and then returns result.
    std::int64_t onMyVideo(const QImage&) override { return ++frames, result; }
    std::int64_t onOtherVideo(const QImage&) override { return ++frames, result; }
    void setCameraOffForRec(bool off) override { cameraOff = off; }
    void stop() override { ++stops; }
    // It always reports finished, so the manager never waits on a fake.
    bool waitUntilFinished(std::chrono::milliseconds) override { return true; }
    void setIsStopProcessing(bool s) override { stopping = s; }
    QString filePath() const override { return params.filePath; }
    int timerCountVal() const override { return params.timerCountVal; }
    QDateTime recStartTime() const override { return startTime; }

    RecorderParams params;
    FuncRecorderDelegate* delegate = nullptr;
    std::mutex mutex;
    std::vector<QByteArray> mic, spk;
    std::atomic<int> frames{0}, stops{0};
    std::atomic<std::int64_t> result{Rec::REC_APPEND_OK};
    bool cameraOff = false;
    bool stopping = false;
    QDateTime startTime = QDateTime::currentDateTime();
};

// Each callback becomes one text event. The bool isStopAudio shows as 0 or 1.
struct ManagerTestDelegate : RecordingManagerDelegate {
    void onStartRecording(const RecordingInfoRef& info, std::int64_t, std::int64_t) override {
        std::lock_guard lock(mutex);
        events << QStringLiteral("start ") + info->userId();
    }
    void onStopRecording(const RecordingInfoRef& info, std::int64_t, std::int64_t,
                         bool isStopAudio) override {
        std::lock_guard lock(mutex);
        events << QStringLiteral("stop %1 %2").arg(info->userId()).arg(isStopAudio);
    }
    void onRecordingError(const QString& e) override {
        std::lock_guard lock(mutex);
        events << QStringLiteral("error ") + e;
    }
    void onRecordingErrorStr(const QString& m, const std::optional<QString>&, int type) override {
        std::lock_guard lock(mutex);
        events << QStringLiteral("errorStr %1 %2").arg(m).arg(type);
    }
    void updateRecSystemMenu() override {
        std::lock_guard lock(mutex);
        events << QStringLiteral("menu");
    }
    // take returns the events and empties them under the lock, so each check sees only what
    // happened since the last take.
    QStringList take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    std::mutex mutex;
    QStringList events;
};

class RecordingManagerTest : public ::testing::Test {
protected:
    RecordingManagerTest() { ensureQtApplication(); }

    // Unless a test sets one, the automatic folder is "auto" in the temporary folder, and the own
    // user id is always "me". Every environment hook answers from the fixture's fields and logs
    // any dialog it shows to dialogs.
    std::unique_ptr<RecordingManager> make(RecordingParams p = {}) {
        if (p.autoSaveDir.isEmpty()) p.autoSaveDir = dir.filePath(QStringLiteral("auto"));
        p.myUserId = QStringLiteral("me");
        RecordingEnvironment env;
        // With capturable false, a screen-targeted recording that is not audio-only gets no
        // recorder. Any other request makes a fake, which is kept in recorders under the fixture
        // mutex.
        env.makeRecorder = [this](const RecorderParams& params) -> std::shared_ptr<RecordingRecorder> {
            // A screen lost between the check and the start: the real recorder makes none.
            if (!capturable && params.targetType != 0 && params.fileType != Rec::REC_FILE_TYPE_AUDIO)
                return nullptr;
            auto r = std::make_shared<FakeRecorder>(params);
            std::lock_guard lock(mutex);
            recorders.push_back(r);
            return r;
        };
        env.cameraSize = [] { return QSize(640, 480); };
        env.cameraAuthorized = [this] { return cameraOk.load(); };
        env.screenRecordingAuthorized = [this] { return screenOk.load(); };
        env.screenPoints = [] { return QSize(1440, 900); };
        env.screenScale = [] { return 2.0; };
        // Automatic names take their time from when, which shows as 10-20-30 in the expected file
        // names.
        env.now = [this] { return when; };
        env.runSavePanel = [this](const RecordingChoiceParams& c, QWidget*) {
            dialogs << QStringLiteral("panel %1 %2").arg(c.isSelf).arg(c.targetName);
            return panelChoice;
        };
        env.runStartSheet = [this](const RecordingChoiceParams& c, QWidget*) {
            dialogs << QStringLiteral("sheet %1 %2").arg(c.isSelf).arg(c.targetName);
            return panelChoice;
        };
        env.confirmOverwrite = [this](const QString& path, QWidget*) {
            dialogs << QStringLiteral("overwrite ") + QFileInfo(path).fileName();
            return overwrite;
        };
        env.showAlert = [this](const QString& message) { dialogs << QStringLiteral("alert ") + message; };
        return std::make_unique<RecordingManager>(p, &delegate, env);
    }

    // Past the end this returns null, so tests can assert that a recorder was or was not made.
    std::shared_ptr<FakeRecorder> recorder(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < recorders.size() ? recorders[i] : nullptr;
    }

    TemporaryHome home;
    QTemporaryDir dir;
    ManagerTestDelegate delegate;
    std::mutex mutex;
    std::vector<std::shared_ptr<FakeRecorder>> recorders;
    QDateTime when{QDate(2026, 12, 31), QTime(10, 20, 30)};
    // The record button's dialogs: what they answer and what was shown.
    std::optional<RecordingPanelChoice> panelChoice;
    bool overwrite = false;
    QStringList dialogs;
    // The checks before a recording, and whether the screen still captures at the start.
    std::atomic<bool> cameraOk{true}, screenOk{true}, capturable{true};
};

// Automatic starts refused by a check report it and keep no place under the
// limit of two: two starts that pass afterwards both run.
TEST_F(RecordingManagerTest, RefusedChecksReportAndHoldNoSlot) {
    struct Case {
        const char* name;
        int mode;
        bool cameraOk, screenOk, capturable;
        const char* expected;  // the report, or "start me"
    };
    // A refused screen is reported with type 1 and a refused camera with type 0.
    const QString screenErr = QStringLiteral("errorStr dfRECORD_PERMISSION_ERR_SCREEN_RECORD 1");
    const QString cameraErr = QStringLiteral("errorStr dfRECORD_PERMISSION_ERR_CAMERA 0");
    const Case cases[] = {
        {"conference window, screen refused", 6, true, false, true, "screen"},
        {"desktop, screen refused", 7, true, false, true, "screen"},
        {"video-only desktop, screen gone at the start", 12, true, true, false, "screen"},
        {"conference window, screen gone at the start", 2, true, true, false, "screen"},
        {"own video, camera refused", 5, false, true, true, "camera"},
        {"own audio needs no camera", 9, false, false, false, "start me"},
        {"conference window needs no camera", 6, false, true, true, "start me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = make();
        cameraOk = c.cameraOk;
        screenOk = c.screenOk;
        capturable = c.capturable;
        // Three starts per case: a refused case must report all three. A passing case must start
        // "me" only twice, the limit of two.
        for (int i = 0; i < 3; ++i)
            m->startAutoSaveRecording(c.mode, "me", "Me", "Room", 1280, 720, 600);
        m->drainQueues();
        const QString expected = std::string(c.expected) == "screen"   ? screenErr
                                 : std::string(c.expected) == "camera" ? cameraErr
                                                                       : QStringLiteral("start me");
        const QStringList events = delegate.take();
        EXPECT_EQ(events.count(expected), std::string(c.expected) == "start me" ? 2 : 3)
            << events.join(", ").toStdString();
        // With every check passing again, two more starts follow. Where the first three were
        // refused they fill both places. Where "me" already holds both places, the array stays at
        // two.
        cameraOk = screenOk = capturable = true;
        for (const char* user : {"u1", "u2"})
            m->startAutoSaveRecording(4, user, "U", "Room", 640, 480, 600);
        m->drainQueues();
        // Refused starts left both places free; passing ones hold them.
        EXPECT_EQ(m->recordingArray().size(), 2u);
        delegate.take();
    }
}

TEST_F(RecordingManagerTest, SizeTable) {
    auto m = make();
    struct Case {
        std::int64_t target;
        bool isSelf, overlay;
        QSize tile, expected;
    };
    // Desktop without the time-stamp overlay uses screen points times scale, 1440*2 x 900*2 = 2880
    // x 1800, and with the overlay it uses 1920 x 1080. The own video keeps the 640 x 480 camera
    // size whatever the tile. Another user's tile rounds down to even (801 x 451 to 800 x 450) and
    // is capped at 1920 x 1080 from 1920 wide on.
    const Case cases[] = {
        {Rec::REC_TARGET_CONF, true, false, {}, {1920, 1080}},
        {Rec::REC_TARGET_DESKTOP, true, true, {}, {1920, 1080}},
        {Rec::REC_TARGET_DESKTOP, true, false, {}, {2880, 1800}},
        {Rec::REC_TARGET_SELF, true, false, {1280, 720}, {640, 480}},
        {Rec::REC_TARGET_OTHER,
         false,
         false,
         {0, 0},
         {640, 480}},  // a tile without area keeps the camera size
        {Rec::REC_TARGET_OTHER, false, false, {801, 451}, {800, 450}},
        {Rec::REC_TARGET_OTHER, false, false, {2560, 1440}, {1920, 1080}},
        // The cap starts at exactly 1920 wide, whatever the height (a 1920 x 1200 screen).
        {Rec::REC_TARGET_OTHER, false, false, {1920, 1200}, {1920, 1080}},
        {Rec::REC_TARGET_OTHER, false, false, {1918, 1200}, {1918, 1200}},
    };
    for (const auto& c : cases) {
        m->setIsEnableTimeStamp(c.overlay);
        EXPECT_EQ(m->recordingSize(c.target, c.isSelf, c.tile), c.expected) << c.target << " " << c.overlay;
    }
}

TEST_F(RecordingManagerTest, EightConcurrentAutomaticStartsGiveExactlyTwo) {
    auto m = make();
    std::vector<std::thread> threads;
    // Eight threads race to start mode 4 for different users. Only two recordings and only two
    // recorders may result, so the limit is taken before any recorder is built.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&m, i] {
            m->startAutoSaveRecording(4, QStringLiteral("u%1").arg(i), QStringLiteral("User%1").arg(i),
                                      QStringLiteral("Room"), 640, 480, 600);
        });
    for (auto& t : threads) t.join();
    m->drainQueues();
    EXPECT_EQ(m->recordingArray().size(), 2u);
    EXPECT_EQ(recorders.size(), 2u);
    EXPECT_TRUE(m->isMaxAutoRecOtherVideoCount());
    // A free count lifts the limit.
    RecordingParams free;
    free.param = true;
    auto f = make(free);
    for (int i = 0; i < 3; ++i)
        f->startAutoSaveRecording(8, QStringLiteral("v%1").arg(i), QStringLiteral("V"),
                                  QStringLiteral("Room"), 640, 480, 600);
    f->drainQueues();
    EXPECT_EQ(f->recordingArray().size(), 3u);
    EXPECT_FALSE(f->isMaxAutoRecOtherVideoCount());
}

TEST_F(RecordingManagerTest, StopsReportAudioAndMenuTags) {
    auto m = make();
    // Three started through startRecording all run, so the limit of two that the automatic starts
    // meet does not stop these.
    ASSERT_TRUE(m->startRecording("a", "A", dir.filePath("a.mov"), 0, 3, 640, 480, 0, {}, 600));
    ASSERT_TRUE(m->startRecording("b", "B", dir.filePath("b.mov"), 0, 3, 640, 480, 0, {}, 600));
    ASSERT_TRUE(m->startRecording("c", "C", dir.filePath("c.mov"), 0, 3, 640, 480, 0, {}, 600));
    delegate.take();
    // An index with no recording produces no event at all.
    m->stopRecordingFromMenu(5);  // no such index: nothing changes
    EXPECT_TRUE(delegate.take().isEmpty());
    m->stopRecordingFromMenu(1);  // the second recording
    EXPECT_EQ(delegate.take(), (QStringList{"stop b 0", "menu"}));
    EXPECT_EQ(recorder(1)->stops, 1);
    m->stopRecording("a");
    EXPECT_EQ(delegate.take(), (QStringList{"stop a 0", "menu"}));
    // isStopAudio is 1 only when the recording stopped is the last one left.
    m->stopRecording("c");  // the last one
    EXPECT_EQ(delegate.take(), (QStringList{"stop c 1", "menu"}));
    m->stopRecording("c");  // not recording: nothing
    EXPECT_TRUE(delegate.take().isEmpty());
    ASSERT_TRUE(m->startRecording("d", "D", dir.filePath("d.mov"), 0, 3, 640, 480, 0, {}, 600));
    ASSERT_TRUE(m->startRecording("e", "E", dir.filePath("e.mov"), 0, 3, 640, 480, 0, {}, 600));
    delegate.take();
    // The stop-all tag stops each recording with isStopAudio 1 and sends a single menu update
    // after them.
    m->stopRecordingFromMenu(Rec::kStopAllTag);
    EXPECT_EQ(delegate.take(), (QStringList{"stop d 1", "stop e 1", "menu"}));
    EXPECT_TRUE(m->recordingArray().empty());
}

TEST_F(RecordingManagerTest, SplitContinuesInANewFileOrStopsWhenNoTimeIsLeft) {
    auto m = make();
    const QString old = dir.filePath(QStringLiteral("Alice_2026-01-01-00-00-00.mov"));
    ASSERT_TRUE(m->startRecording("a", "Alice", old, 0, 3, 640, 480, 0, {}, 600));
    delegate.take();
    // A split stops the old recorder and makes a new one named from when. It is given the time
    // left of the 600 s, so just under 600 here.
    m->onDivideFileOf(recorder(0).get());
    m->drainQueues();
    ASSERT_EQ(m->recordingArray().size(), 1u);
    auto next = recorder(1);
    ASSERT_TRUE(next);
    EXPECT_EQ(recorder(0)->stops, 1);
    EXPECT_EQ(next->params.filePath, dir.filePath(QStringLiteral("Alice_2026-12-31-10-20-30.mov")));
    EXPECT_GT(next->params.timerCountVal, 590);
    EXPECT_LE(next->params.timerCountVal, 600);
    // The new file starts with a start notice and no stop notice, so for the user the recording
    // goes on.
    EXPECT_EQ(delegate.take(), (QStringList{"start a"}));  // no stop notice: for the user it goes on

    // 700 s already taken leaves nothing of the 600 s, so this split stops the recording for good.
    next->startTime = QDateTime::currentDateTime().addSecs(-700);
    m->onDivideFileOf(next.get());
    m->drainQueues();
    EXPECT_TRUE(m->recordingArray().empty());
    EXPECT_EQ(delegate.take(), (QStringList{"stop a 1", "menu"}));
}

TEST_F(RecordingManagerTest, AudioFeedsMuteAndSkipVideoOnly) {
    auto m = make();
    // The first recording is started with 0, 0 and gets audio. The second, started with 3, 3, must
    // receive none.
    ASSERT_TRUE(m->startRecording("a", "A", dir.filePath("a.mov"), 0, 0, 640, 480, 0, {}, 600));
    ASSERT_TRUE(m->startRecording("b", "B", dir.filePath("b.mp4"), 3, 3, 640, 480, 0, {}, 600));
    const QByteArray pcm(960, '\x11');
    // false on the microphone feed replaces the bytes with as many zeros, while true on the
    // speaker feed passes them unchanged.
    m->onAudioRecoderSampleBuffer(pcm, 48000, false);
    m->onAudioPlayerSampleBuffer(pcm, 48000, true);
    ASSERT_EQ(recorder(0)->mic.size(), 1u);
    EXPECT_EQ(recorder(0)->mic[0], QByteArray(960, '\0'));
    EXPECT_EQ(recorder(0)->spk[0], pcm);
    EXPECT_TRUE(recorder(1)->mic.empty());
    EXPECT_TRUE(recorder(1)->spk.empty());
}

TEST_F(RecordingManagerTest, FailedAppendStopsTheRecordingOnce) {
    auto m = make();
    ASSERT_TRUE(m->startRecording("me", "Me", dir.filePath("me.mov"), 0, 0, 640, 480, 0, {}, 600));
    recorder(0)->result = Rec::REC_APPEND_FAILED;
    delegate.take();
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    // The frame only reaches the recorder once the queues are drained. The failed append then
    // stops the recording and marks the recorder as stopping.
    m->onMyVideo(frame);
    m->drainQueues();
    // A later audio sample brings no second stop, since the recording is already gone.
    m->onAudioRecoderSampleBuffer(QByteArray(960, '\0'), 48000, true);
    EXPECT_EQ(delegate.take(), (QStringList{"stop me 1", "menu"}));
    EXPECT_TRUE(recorder(0)->stopping);
    EXPECT_TRUE(m->recordingArray().empty());
}

TEST_F(RecordingManagerTest, AutomaticFoldersAndNames) {
    for (const int pattern : {0, 1}) {
        RecordingParams p;
        p.autoSaveDirPattern = pattern;
        p.autoSaveDir = dir.filePath(QStringLiteral("auto%1").arg(pattern));
        auto m = make(p);
        // The user id "/guest" and the room "Room/../x" both hold slashes. The room must become
        // the single folder name Room_.._x, and the guest file shows (---) in its name. Mode 9
        // makes an .m4a and mode 14 a .mov.
        m->startAutoSaveRecording(9, "/guest", "Nina", "Room/../x", 640, 480, 600);
        m->startAutoSaveRecording(14, "I", "N", "Room/../x", 640, 480, 600);
        m->drainQueues();
        // The calendar year: the last day of 2026 is "261231", not the week-based "27".
        const QString date = QStringLiteral("261231"), room = QStringLiteral("Room_.._x");
        // Pattern 1 nests date under room, and pattern 0 nests room under date.
        const QString folder =
            p.autoSaveDir + u'/' + (pattern == 1 ? room + u'/' + date : date + u'/' + room);
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        ASSERT_EQ(m->recordingArray().size(), 2u);
        QStringList paths;
        for (const auto& r : m->recordingArray()) paths << r->recorder()->filePath();
        paths.sort();
        EXPECT_EQ(paths,
                  (QStringList{folder + "/REC_10-20-30_N(I).mov", folder + "/REC_10-20-30_Nina(---).m4a"}));
        m->stopAllRecording();
        std::lock_guard lock(mutex);
        recorders.clear();
    }
    // ".." becomes "_". 300 two-byte characters are cut to 254 UTF-8 bytes, 127 characters, so no
    // character is split.
    EXPECT_EQ(Rec::safeFileName(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(Rec::safeFileName(QString(300, u'é')).toUtf8().size(), 254);
}

TEST_F(RecordingManagerTest, AutoFolderIsMadeWithItsParentsInAFreshHome) {
    // The default folder, in a home without ~/Documents.
    ASSERT_FALSE(QFileInfo::exists(QDir::homePath() + "/Documents"));
    RecordingParams p;
    p.autoSaveDir = QStringLiteral("~/Documents/Quorix_AutoSave");
    auto m = make(p);
    m->startAutoSaveRecording(1, "me", "Me", "Room", 640, 480, 600);
    m->drainQueues();
    EXPECT_EQ(delegate.take(), QStringList{"start me"});
    ASSERT_EQ(m->recordingArray().size(), 1u);
    EXPECT_TRUE(m->recordingArray()[0]->recorder()->filePath().startsWith(QDir::homePath() +
                                                                           "/Documents/Quorix_AutoSave/261231/Room/"));
    m->stopAllRecording();
}

TEST_F(RecordingManagerTest, AutoFolderThatCannotBeMadeIsReported) {
    RecordingParams p;
    // A file stands where a parent folder would be made.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through a plain file, so the folders cannot be made.
    p.autoSaveDir = dir.filePath(QStringLiteral("blocked/parent/auto"));
    auto m = make(p);
    m->startAutoSaveRecording(1, "me", "Me", "Room", 640, 480, 600);
    m->drainQueues();
    EXPECT_EQ(delegate.take(), (QStringList{"errorStr dfRECORD_FAILED_MAKE_DIR 0"}));
    EXPECT_TRUE(m->recordingArray().empty());
    // The failed start gave its place back.
    ASSERT_TRUE(m->startRecording("a", "A", dir.filePath("a.mov"), 0, 3, 640, 480, 0, {}, 600));
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    m->startAutoSaveRecording(4, "b", "B", "Room", 640, 480, 600);
    m->drainQueues();
    EXPECT_EQ(m->recordingArray().size(), 2u);
}

TEST_F(RecordingManagerTest, OtherVideoCountFollowsModes) {
    auto m = make();
    // The return value says whether the mode is counted. 4 and 13 are counted and the own video
    // (5) is not. Two counted starts reach the maximum, one decrement clears it, and
    // stopAllRecording resets the count.
    EXPECT_TRUE(m->setAutoRecStartOtherVideoCount(4, true));
    EXPECT_FALSE(m->setAutoRecStartOtherVideoCount(5, true));  // the own video: not counted
    EXPECT_FALSE(m->isMaxAutoRecOtherVideoCount());
    EXPECT_TRUE(m->setAutoRecStartOtherVideoCount(13, true));
    EXPECT_TRUE(m->isMaxAutoRecOtherVideoCount());
    EXPECT_TRUE(m->setAutoRecStartOtherVideoCount(13, false));
    EXPECT_FALSE(m->isMaxAutoRecOtherVideoCount());
    EXPECT_TRUE(m->setAutoRecStartOtherVideoCount(13, true));
    m->stopAllRecording();
    EXPECT_FALSE(m->isMaxAutoRecOtherVideoCount());
    // With no value set, the timer count is 10800.
    EXPECT_EQ(m->getTimerCountVal(), 10800);
}

}  // namespace

namespace {

TEST_F(RecordingManagerTest, RecordButtonStopsRefusesOrAsks) {
    auto manager = make();
    const QString path = dir.filePath(QStringLiteral("bob.mp4"));
    panelChoice = RecordingPanelChoice{path, Rec::REC_FILE_TYPE_MP4, Rec::REC_TARGET_OTHER};
    // A tile of another user opens the save panel. The chosen type is stored under
    // KeyRecordingFileTypeOther, and the 321 x 241 tile becomes 320 x 240.
    manager->dispRecordingMenu(QStringLiteral("bob"), QStringLiteral("Bob"), nullptr, QSize(321, 241), 0,
                               false, false);
    manager->drainQueues();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("panel 0 Bob")});
    ASSERT_NE(recorder(0), nullptr);
    EXPECT_EQ(recorder(0)->params.filePath, path);
    EXPECT_EQ(recorder(0)->params.fileType, Rec::REC_FILE_TYPE_MP4);
    // The tile's pixels, rounded down to even.
    EXPECT_EQ(QSize(recorder(0)->params.width, recorder(0)->params.height), QSize(320, 240));
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("KeyRecordingFileTypeOther")),
              Rec::REC_FILE_TYPE_MP4);
    // Cancelled: nothing starts.
    panelChoice.reset();
    // A null panelChoice is a cancelled dialog, so nothing starts and the one recording stays.
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    EXPECT_EQ(manager->recordingArray().size(), 1u);

    panelChoice = RecordingPanelChoice{dir.filePath(QStringLiteral("me.mov")), 0, Rec::REC_TARGET_SELF};
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    ASSERT_EQ(manager->recordingArray().size(), 2u);
    dialogs.clear();
    delegate.take();

    // A third tile is refused with the alert; a recorded tile's button still stops it.
    manager->dispRecordingMenu(QStringLiteral("cy"), QStringLiteral("Cy"), nullptr, QSize(), 0, false, false);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("alert No more recordings can be started.")});
    manager->dispRecordingMenu(QStringLiteral("bob"), QStringLiteral("Bob"), nullptr, QSize(), 0, false,
                               false);
    EXPECT_EQ(delegate.take(), (QStringList{QStringLiteral("stop bob 0"), QStringLiteral("menu")}));
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(recorder(0)->stops.load(), 1);
}

TEST_F(RecordingManagerTest, SavePanelAsksBeforeReplacingAFile) {
    auto manager = make();
    const QString path = dir.filePath(QStringLiteral("old.mov"));
    auto writeOld = [&path] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };
    writeOld();
    panelChoice = RecordingPanelChoice{path, 0, Rec::REC_TARGET_SELF};
    overwrite = false;
    // Declining the overwrite starts nothing and leaves the 3-byte file as it was.
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    EXPECT_EQ(dialogs.last(), QStringLiteral("overwrite old.mov"));
    EXPECT_TRUE(manager->recordingArray().empty());
    EXPECT_EQ(QFileInfo(path).size(), 3);  // declined: the file stays

    overwrite = true;
    // Accepting removes the old file before the recorder starts, since the recorder leaves any
    // file already at its path untouched.
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    EXPECT_FALSE(QFileInfo::exists(path));  // removed, the recorder makes it anew
    ASSERT_EQ(manager->recordingArray().size(), 1u);
    manager->stopAllRecording();

    // A file that cannot be removed (its folder is read-only) is reported and nothing starts.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString inside = locked + QStringLiteral("/kept.mov");
    {
        QFile f(inside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With the folder read-only, the file inside cannot be removed. If it can be removed anyway,
    // the rights ignore folder permissions and the test is skipped.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile(inside).remove()) GTEST_SKIP() << "running with rights that ignore folder permissions";
    delegate.take();
    panelChoice = RecordingPanelChoice{inside, 0, Rec::REC_TARGET_SELF};
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    // Write access is given back so the temporary folder can be deleted.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList events = delegate.take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("errorStr The existing file could not be replaced.")));
    EXPECT_TRUE(manager->recordingArray().empty());
}

TEST_F(RecordingManagerTest, StartSheetWritesIntoTheFixedFolder) {
    RecordingParams p;
    // A fixed folder brings up the start sheet instead of the save panel. The typed name becomes
    // one file in that folder, with "/" turned into "_" and the extension from the chosen type.
    p.configRecDirSpecify = QStringLiteral("~/Recordings");
    auto manager = make(p);
    // The typed name is one file in the folder, also when it holds a "/".
    panelChoice =
        RecordingPanelChoice{QStringLiteral("../up/talk"), Rec::REC_FILE_TYPE_AUDIO, Rec::REC_TARGET_SELF};
    manager->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    manager->drainQueues();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("sheet 1 Me")});
    ASSERT_NE(recorder(0), nullptr);
    const QString folder = QDir::homePath() + QStringLiteral("/Recordings");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(recorder(0)->params.filePath, folder + QStringLiteral("/.._up_talk.m4a"));
    manager->stopAllRecording();

    // A fixed folder whose parent is missing is not made; the user hears why.
    RecordingParams deep;
    // The fixed folder is made only when its parent exists. Here it does not, so an errorStr is
    // sent, no folder appears and nothing starts.
    deep.configRecDirSpecify = QStringLiteral("~/missing/Recordings");
    auto second = make(deep);
    delegate.take();
    panelChoice = RecordingPanelChoice{QStringLiteral("talk"), 0, Rec::REC_TARGET_SELF};
    second->dispRecordingMenu(QStringLiteral("me"), QStringLiteral("Me"), nullptr, QSize(), 0, false, false);
    second->drainQueues();
    const QStringList events = delegate.take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("errorStr "))) << events[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/missing")));
    EXPECT_EQ(second->recordingArray().size(), 0u);
}

}  // namespace
