// What the real settings window saves reaches the conference: the recording
// page shows the recording manager's date and time overlay and leaves it as
// it is when another recording field is saved (the program in a loopback room
// that records with the overlay); a camera, size and rate chosen on the video
// page go through the conference window and the login to the camera.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/session/FeatureTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "media/CameraSettings.h"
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
        web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf->port())},
                       {"CATEGORY", "0"},
                       {"OWNER", "chair"},
                       {"MAXPARTICIPANT", "8"},
                       {"CLASSNAME", "Room A"},
                       {"EXITMODE", "Y"},
                       {"OPTION_STR", R"({"roomlist_max":"8"})"},
                       {"RECORDING", "Y"},
                       {"MODE_RECORDING_TIMEREC_INFO", "Y"},
                       // On unless the user stored otherwise.
                       {"MODE_RECORDING_TIMEREC_DEFAULT_CHECK", "1"}});
    }
    ~RoomSettings() override { qunsetenv("XDG_RUNTIME_DIR"); }

    QTemporaryDir runtime;
    RoomWebService web;
    RelayFixture relay;
    std::unique_ptr<ConfServerFixture> conf;
};

TEST_F(RoomSettings, TheRecordingPageShowsTheOverlayStateAndSavingAnotherFieldKeepsIt) {
    QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
    app.start();
    StartViewController* c = app.controller();
    ASSERT_TRUE(processEventsUntil([&] { return c->headerView() != nullptr; }, 60000));
    LoginRecordingManager* recording = c->loginManager()->recordingManager();
    ASSERT_NE(recording, nullptr);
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
