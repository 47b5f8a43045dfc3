// What the real settings window saves reaches the conference: the recording
// page shows the recording manager's date and time overlay and leaves it as
// it is when another recording field is saved (the program in a loopback room
// that records with the overlay); a camera, size and rate chosen on the video
// page go through the conference window and the login to the camera; a
// recording whose file cannot grow ends with an alert that says why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "app/session/FeatureTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "media/CameraSettings.h"
#include "platform/Alert.h"
#include "platform/Localization.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/QuorixApplication.h"

namespace login_test {
namespace {

using namespace quorix::test;

// The settings window the Preferences item of the program's menu opens.
QWidget* openSettingsFromMenu(StartViewController* controller) {
    auto* bar = qobject_cast<QMenuBar*>(controller->window()->layout()->menuBar());
    if (bar == nullptr) return nullptr;
    for (QAction* top : bar->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == LocalizedString("dfMENU_PREFERENCES")) item->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("settingWindow") && w->isVisible()) return w;
    return nullptr;
}

class RoomSettings : public LoginTestBase {
protected:
    RoomSettings() {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        conf = std::make_unique<ConfServerFixture>(script);
        web.setConfig(roomConfig());
    }
    // Starts the program; its conference window once it is in the room with
    // its recording manager, else none.
    static StartViewController* enter(QuorixApplication& app) {
        app.start();
        StartViewController* c = app.controller();
        if (!processEventsUntil([&] { return c->headerView() != nullptr; }, 60000)) return nullptr;
        return c->loginManager()->recordingManager() != nullptr ? c : nullptr;
    }
    std::vector<std::pair<std::string, std::string>> roomConfig() const {
        return {{"SERVERIP", "127.0.0.1:" + std::to_string(conf->port())},
                {"CATEGORY", "0"},
                {"OWNER", "chair"},
                {"MAXPARTICIPANT", "8"},
                {"CLASSNAME", "Room A"},
                {"EXITMODE", "Y"},
                {"OPTION_STR", R"({"roomlist_max":"8"})"},
                {"RECORDING", "Y"},
                {"MODE_RECORDING_TIMEREC_INFO", "Y"},
                // On unless the user stored otherwise.
                {"MODE_RECORDING_TIMEREC_DEFAULT_CHECK", "1"}};
    }
    ~RoomSettings() override { qunsetenv("XDG_RUNTIME_DIR"); }

    QTemporaryDir runtime;
    RoomWebService web;
    RelayFixture relay;
    std::unique_ptr<ConfServerFixture> conf;
};

TEST_F(RoomSettings, TheRecordingPageShowsTheOverlayStateAndSavingAnotherFieldKeepsIt) {
    QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
    StartViewController* c = enter(app);
    ASSERT_NE(c, nullptr) << "the program did not enter the room";
    LoginRecordingManager* recording = c->loginManager()->recordingManager();
    ASSERT_TRUE(recording->isEnableTimeStamp()) << "the room's rule turns the overlay on";

    struct Step {
        const char* name;
        bool tick;  // the user clicks the overlay box too
        bool expected;
    } steps[] = {{"another field only", false, true}, {"the box", true, false}, {"another field only", false, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QWidget* settings = openSettingsFromMenu(c);
        ASSERT_NE(settings, nullptr);
        auto* box = settings->findChild<QCheckBox*>(QStringLiteral("recordingDateBtn"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), recording->isEnableTimeStamp()) << "the page shows the overlay state";
        auto* minutes = settings->findChild<QSpinBox*>(QStringLiteral("recordingDurationStepper"));
        ASSERT_NE(minutes, nullptr);
        minutes->setValue(minutes->value() == 1 ? 2 : minutes->value() - 1);
        if (step.tick) box->click();
        settings->findChild<QPushButton*>(QStringLiteral("buttonOk"))->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(recording->isEnableTimeStamp(), step.expected);
    }
    c->loginManager()->logout(false);
    app.willTerminate();
}

TEST_F(RoomSettings, TheRecordingPageShowsTheMinutesOnceAndCtrlQInItLeavesTheProgram) {
    QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
    StartViewController* c = enter(app);
    ASSERT_NE(c, nullptr) << "the program did not enter the room";
    QWidget* settings = openSettingsFromMenu(c);
    ASSERT_NE(settings, nullptr);
    auto* minutes = settings->findChild<QSpinBox*>(QStringLiteral("recordingDurationStepper"));
    ASSERT_NE(minutes, nullptr);
    QWidget* page = minutes->parentWidget();
    page->window()->show();
    // The limit shows once, in the field; the arrows beside it carry no number.
    const QString shown = QString::number(minutes->value());
    int showing = 0;
    for (const QLineEdit* field : page->findChildren<QLineEdit*>())
        if (field->isVisibleTo(page) && field->text() == shown) ++showing;
    EXPECT_EQ(showing, 1);
    // One step of the arrows changes the field.
    minutes->stepDown();
    EXPECT_EQ(settings->findChild<QLineEdit*>(QStringLiteral("recordingDurationFiled"))->text(),
              QString::number(minutes->value()));

    // Ctrl+Q typed in the settings window quits as in the conference window:
    // the conference window closes and the program leaves the room.
    settings->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return settings->isActiveWindow(); }, 30000));
    ASSERT_TRUE(c->window()->isVisible());
    QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] { return !c->window()->isVisible(); }, 30000));
    EXPECT_TRUE(processEventsUntil(
        [&] { return c->loginManager()->status() != LOGIN_STATUS_LOGGED_IN; }, 60000));
    app.willTerminate();
}

// Noise does not compress: every frame adds to the file.
QImage noiseFrame() {
    QImage image(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = QRandomGenerator::global()->generate() | 0xFF000000u;
    }
    return image;
}

// Files of this process may not grow past `bytes` while it lives; a write
// past it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = std::min(bytes, old_.rlim_max);
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool ok_ = false;
};

// The room records the own video as MP4 from the entry on, into a folder of the test.
class RoomRecordingFailure : public RoomSettings {
protected:
    RoomRecordingFailure() {
        auto config = roomConfig();
        config.emplace_back("MODE_AUTO_SAVE_REC", "5");
        config.emplace_back("MODE_AUTO_SAVE_DIR_MAC", recordings.path().toStdString());
        web.setConfig(config);
    }
    QTemporaryDir recordings;
};

// A recording that cannot be written to the end is not a recording that
// ended well: when its file cannot grow past a size (the process's file-size
// limit, as a full disk would), the recording stops and an alert titled with
// the recording's end error tells the user why.
TEST_F(RoomRecordingFailure, AFileThatCannotGrowEndsTheRecordingWithAnAlert) {
    QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
    StartViewController* c = enter(app);
    ASSERT_NE(c, nullptr) << "the program did not enter the room";
    LoginRecordingManager* recording = c->loginManager()->recordingManager();
    ASSERT_TRUE(processEventsUntil([&] { return recording->recordings().size() == 1; }, 30000))
        << "the own video is not recorded at the entry";

    // Whatever alert the program runs is read and answered.
    QStringList alerts;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&alerts] {
        Alert* alert = Alert::current();
        if (alert == nullptr || alert->box() == nullptr || alert->box()->buttons().isEmpty()) return;
        alerts << alert->box()->text() + QStringLiteral(" | ") + alert->box()->informativeText();
        alert->box()->buttons().first()->click();
    });
    answer.start();
    const QString title = LocalizedString("dfRECORD_END_ERR");
    const auto told = [&] {
        for (const QString& a : alerts)
            if (a.startsWith(title + QStringLiteral(" | "))) return true;
        return false;
    };
    {
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.ok());
        // The own tile's frames, as the camera gives them, well past the limit.
        for (int i = 0; i < 200 && !told() && !recording->recordings().empty(); ++i) {
            recording->onMyVideo(noiseFrame());
            processEventsUntil([] { return false; }, 50);
        }
        // A failure the writer meets only at the end shows when the user stops.
        if (!recording->recordings().empty()) recording->stopAllRecording();
        ASSERT_TRUE(processEventsUntil([&] { return told(); }, 60000))
            << "no alert told the user; alerts: " << alerts.join(QStringLiteral("; ")).toStdString();
    }
    EXPECT_TRUE(recording->recordings().empty()) << "the failed recording still runs";
    for (const QString& a : alerts) {
        if (a.startsWith(title + QStringLiteral(" | "))) {
            EXPECT_TRUE(a.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << a.toStdString();
        }
    }
    answer.stop();
    c->loginManager()->logout(false);
    app.willTerminate();
}

// The conference window with the program's feature windows, on a bridge
// that records the camera commands.
class VideoSettings : public LoginTestBase {
protected:
    VideoSettings() {
        auto windows = std::make_unique<ClientFeatureWindows>();
        featureWindows = windows.get();
        StartViewController::Services s;
        s.windows = std::move(windows);
        s.makeLoginManager = [this] {
            return std::make_unique<LoginManager>(LoginManagerFeatures{},
                                                  [this](QuorixInterface*) { return &bridge; });
        };
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        featureWindows->setController(controller.get());
        controller->viewDidLoad();
    }
    ~VideoSettings() override {
        controller->flushDeviceCommands();
        controller.reset();
    }

    CommandBridge bridge;
    ClientFeatureWindows* featureWindows = nullptr;
    std::unique_ptr<StartViewController> controller;
};

TEST_F(VideoSettings, ACameraSizeAndRateChosenInTheSettingsWindowReachTheCamera) {
    CameraSettings::initCameraSettings({});
    SettingWindowParams params = ClientFeatureWindows::settingParams(controller->loginManager());
    params.cameraList = [] {
        return QVector<CaptureDevice>{{"/dev/video0", "Front Camera", 0}, {"/dev/video2", "USB Camera", 0}};
    };
    auto* settings = new SettingWindowController(params, featureWindows);
    settings->showWindow();
    QWidget* window = settings->window();
    auto* cameras = window->findChild<QComboBox*>(QStringLiteral("cameraDeviceList"));
    ASSERT_NE(cameras, nullptr);
    cameras->setCurrentIndex(1);
    emit cameras->activated(1);
    auto clickTitled = [&](const QString& title) {
        for (QRadioButton* b : window->findChildren<QRadioButton*>())
            if (b->text() == title) return b->click(), true;
        return false;
    };
    ASSERT_TRUE(clickTitled(QStringLiteral("640x480")));
    ASSERT_TRUE(clickTitled(QStringLiteral("15 ")));
    window->findChild<QPushButton*>(QStringLiteral("buttonOk"))->click();
    controller->flushDeviceCommands();
    EXPECT_EQ(bridge.commands("cameraDevice"), std::vector<std::string>{"cameraDevice /dev/video2"});
    EXPECT_EQ(bridge.commands("videoSize"), std::vector<std::string>{"videoSize 640x480"});
    EXPECT_EQ(bridge.commands("videoFps"), std::vector<std::string>{"videoFps 15"});
    delete settings;
}

}  // namespace
}  // namespace login_test
