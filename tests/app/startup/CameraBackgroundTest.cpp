// The own camera's background in the program's conference window: the own
// tile's menu, the settings window and the room's stored setting switch blur
// or a custom picture on, and the own tile shows it. The window controller
// runs with the program's feature windows (ClientFeatureWindows, the real
// settings window) and feature managers; the bridge is scripted and its
// camera delivers the test photograph, which the real segmentation model
// separates.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>

#include "fixtures/app/FeatureStandIns.h"
#include "app/session/LoginTestSupport.h"
#include "app/tiles/VideoTestSupport.h"
#include "conference/MVHeaderView.h"
#include "conference/MainViewController.h"
#include "conference/PopupUserMenu.h"
#include "conference/StartViewController.h"
#include "fixtures/app/CameraTestSupport.h"
#include "fixtures/app/FakeCaptureSession.h"
#include "media/CameraCapture.h"
#include "media/ImageEditer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/LogFileManager.h"
#include "ui/CommonAlert.h"
#include "settings/SettingWindowController.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"
#include "tiles/CameraView.h"

namespace login_test {
namespace {

// Read before any test moves HOME.
const QString kBackgroundModel = cachedModelPath();
const QString kBackgroundPhoto = cachedPhotoPath();

struct SilentAudio : quorix::test::StandInAudioManager {
    void setup(int, const QVariantMap&) override {}
    void start() override {}
    void reset() override {}
    int roomSampleRate() const override { return 16000; }
};

// The segmentation model of the program, named for the tests' moved home.
struct ModelInPlace {
    explicit ModelInPlace(const QString& path) { qputenv("QUORIX_SEGMENTATION_MODEL", path.toLocal8Bit()); }
    ~ModelInPlace() { qunsetenv("QUORIX_SEGMENTATION_MODEL"); }
};

// A scripted bridge whose camera is the program's capture object on a
// session that the test feeds with the photograph.
class PhotoCameraBridge : public FakeBridge {
public:
    PhotoCameraBridge()
        : capture(
              CameraCapture::Backend{[] {
                                         return QVector<CaptureDevice>{CaptureDevice{"cam0", "Camera", 0}};
                                     },
                                     [this] {
                                         auto s = std::make_unique<FakeCaptureSession>();
                                         session = s.get();
                                         return std::unique_ptr<CaptureSession>(std::move(s));
                                     },
                                     // A second passes between two frames: none is held back for pace.
                                     [] {
                                         static std::atomic<int> seconds{0};
                                         return double(++seconds);
                                     }},
              std::make_unique<ImageEditer>()) {
        capture.init(&countFrame, this, 0, QString(), 320, 240, 15);
    }
    ~PhotoCameraBridge() override { capture.Term(); }
    bool hasCameraDevice() const override { return true; }
    bool StartCamera() override { return capture.Start(); }
    void StopCamera() override { capture.Stop(); }
    void SetCameraOffImg(bool off, const QImage& image) override { capture.SetCameraOffImg(off, image); }
    CameraCaptureSource* cameraSource() override { return &capture; }

    // Frames the camera handed on to be sent to the room.
    std::atomic<int> handedOn{0};
    std::atomic<FakeCaptureSession*> session{nullptr};
    CameraCapture capture;

private:
    static void countFrame(uint8_t*, int, int, int, void* user) { ++static_cast<PhotoCameraBridge*>(user)->handedOn; }
};

QByteArray pngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The grey-level spread (highest minus lowest) in a rectangle.
int spread(const QImage& picture, const QRect& rect) {
    int lo = 255, hi = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int g = qGray(picture.pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    return hi - lo;
}

// What the own tile shows of the photograph, in the photograph's proportions
// (the camera's 4:3 picture fitted into the tile).
struct TileView {
    QImage picture;
    QRect area;  // where the camera's picture lies in the tile
    QPoint at(double fx, double fy) const {
        return QPoint(area.left() + int(fx * area.width()), area.top() + int(fy * area.height()));
    }
    QRect rect(double fx, double fy, double fw, double fh) const {
        return QRect(at(fx, fy),
                     QSize(std::max(1, int(fw * area.width())), std::max(1, int(fh * area.height()))));
    }
    // The face in the middle, the flag's stripes at the left edge (below the
    // name), the grey backdrop at the upper right.
    QRgb face() const { return picture.pixel(at(0.45, 0.25)); }
    int flagSpread() const { return spread(picture, rect(0.01, 0.25, 0.09, 0.25)); }
    QRgb backdrop() const { return picture.pixel(at(0.66, 0.09)); }
};

bool closeColours(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

using BackgroundRoomConfig = std::vector<std::pair<std::string, std::string>>;

// A conference window of the program, logged in to a room of the given
// configuration, with the photograph before the camera.
class OwnTileRoom {
public:
    // `beforeLogin` runs when everything is made and nobody has logged in yet.
    // `modelPath` is where the program finds its segmentation model.
    explicit OwnTileRoom(const BackgroundRoomConfig& extraConfig,
                         const std::function<void(OwnTileRoom&)>& beforeLogin = {},
                         const QString& modelPath = kBackgroundModel)
        : model(modelPath) {
        photo_ = QImage(kBackgroundPhoto).convertToFormat(QImage::Format_ARGB32).scaled(640, 480);
        StartViewController::Services s;
        s.makeLoginManager = [this] {
            LoginManagerFeatures f = ClientFeatures::make();
            f.audioManager = [](LoginManager&) { return std::make_unique<SilentAudio>(); };
            return std::make_unique<LoginManager>(f, [this](QuorixInterface*) { return &bridge; });
        };
        auto w = std::make_unique<ClientFeatureWindows>();
        windows = w.get();
        s.windows = std::move(w);
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        windows->setController(controller.get());
        controller->viewDidLoad();

        std::vector<std::pair<std::string, std::string>> config = {{"SERVERIP", "127.0.0.1:23000"},
                                                                   {"CATEGORY", "0"},
                                                                   {"CLASSNAME", "Room A"},
                                                                   {"OWNER", "me"},
                                                                   {"CONFIGMODE", "Y"}};
        config.insert(config.end(), extraConfig.begin(), extraConfig.end());
        web.setConfig(config);
        if (beforeLogin) beforeLogin(*this);
        QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
        NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
        settle();
        loggedIn = controller->loginManager()->status() == LOGIN_STATUS_LOGGED_IN;
        controller->window()->show();
        settle();
        bridge.capture.flushConfiguration();
    }
    ~OwnTileRoom() {
        if (SettingWindowController* settings = windows->settingWindowController())
            settings->window()->close();
        controller->loginManager()->waitForLoginQueue();
        controller->flushDeviceCommands();
        dispatcher->runPending();
        if (CameraView* own = controller->ownCameraView()) own->setCapture(nullptr);
        controller.reset();
        dispatcher->runPending();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            dispatcher->runPending();
            controller->loginManager()->waitForLoginQueue();
            controller->flushDeviceCommands();
        }
        dispatcher->runPending();
    }
    MainViewController* area() const { return dynamic_cast<MainViewController*>(controller->videoArea()); }

    // The own tile's menu, as a right click on the tile opens it.
    std::unique_ptr<PopupUserMenu> ownTileMenu() {
        VideoInfo* own = area()->myVideo();
        auto* menu = dynamic_cast<PopupUserMenu*>(area()->makePopupVideoMenu(own->speaker()));
        return std::unique_ptr<PopupUserMenu>(menu);
    }
    void choose(int tag) {
        std::unique_ptr<PopupUserMenu> menu = ownTileMenu();
        ASSERT_NE(menu, nullptr);
        MenuItem* item = menu->findItem(tag);
        ASSERT_NE(item, nullptr) << tag;
        ASSERT_TRUE(menu->validateMenuItem(item)) << tag;
        item->trigger();
        settle();
    }

    // Three pictures before the camera; false when it does not run.
    bool deliverPhotographs() {
        FakeCaptureSession* session = bridge.session.load();
        bool delivered = session != nullptr;
        for (int i = 0; i < 3 && delivered; ++i)
            delivered = session->deliver(CaptureFrame{photo_.constBits(), photo_.width(), photo_.height()});
        return delivered;
    }
    // Waits (bounded) until the camera has handed on `count` frames in all.
    bool handedOnReaches(int count) {
        for (int i = 0; i < 2000 && bridge.handedOn.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return bridge.handedOn.load() >= count;
    }

    // A few pictures from the camera (the mask follows every second one),
    // then what the own tile shows.
    TileView showPhotograph(const QString& screenshot) {
        for (int i = 0; i < 3; ++i) {
            FakeCaptureSession* session = bridge.session.load();
            EXPECT_NE(session, nullptr);
            if (session == nullptr) return {};
            EXPECT_TRUE(session->deliver(CaptureFrame{photo_.constBits(), photo_.width(), photo_.height()}));
        }
        settle();
        CameraView* own = controller->ownCameraView();
        own->refreshLayerImage();
        TileView view;
        view.picture = own->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        view.picture.save(videoScreenshotPath(screenshot));
        const QSize fitted = QSize(4, 3).scaled(view.picture.size(), Qt::KeepAspectRatio);
        view.area = QRect(QPoint((view.picture.width() - fitted.width()) / 2,
                                 (view.picture.height() - fitted.height()) / 2),
                          fitted);
        return view;
    }

    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    ModelInPlace model;
    PhotoCameraBridge bridge;
    ClientFeatureWindows* windows = nullptr;
    std::unique_ptr<StartViewController> controller;
    bool loggedIn = false;

private:
    QImage photo_;
};

class CameraBackground : public LoginTestBase {
protected:
    void SetUp() override {
        if (!haveFile(kBackgroundModel)) GTEST_SKIP() << "no model (scripts/install-deps.sh fetches it)";
        if (!haveFile(kBackgroundPhoto))
            GTEST_SKIP() << "no test photograph (scripts/install-deps.sh fetches it)";
    }
    // A picture file of one colour, as a user would choose it.
    QString greenPicture() {
        const QString path = files.filePath("green.png");
        QImage green(64, 48, QImage::Format_RGB32);
        green.fill(QColor(0, 255, 0));
        EXPECT_TRUE(green.save(path));
        return path;
    }
    QTemporaryDir files;
};

const QRgb kGreen = qRgb(0, 255, 0);

// The own tile's menu: blur melts the flag's stripes while the face keeps its
// pixels, a chosen picture replaces the backdrop, deleting it ends the custom
// background; the menu ticks the stored mode each time it opens.
TEST_F(CameraBackground, TheOwnTilesMenuBlursAndReplacesTheBackground) {
    OwnTileRoom room(BackgroundRoomConfig{{"MODE_BG_BLUR", "Y"}});
    ASSERT_TRUE(room.loggedIn);
    const TileView plain = room.showPhotograph("own-tile-background-none");
    ASSERT_GT(plain.flagSpread(), 120) << "the flag's stripes show";
    {
        const auto menu = room.ownTileMenu();
        ASSERT_NE(menu->findItem(USER_MENU_BG_NONE), nullptr);
        EXPECT_EQ(menu->findItem(USER_MENU_BG_NONE)->state(), MenuItem::On);
        EXPECT_FALSE(menu->validateMenuItem(menu->findItem(USER_MENU_BG_DELETE_IMG))) << "no picture saved";
    }

    room.choose(USER_MENU_BG_BLUR);
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 1);
    const TileView blurred = room.showPhotograph("own-tile-background-blur");
    EXPECT_LT(blurred.flagSpread(), plain.flagSpread() / 3);
    EXPECT_TRUE(closeColours(blurred.face(), plain.face(), 12));
    EXPECT_EQ(room.ownTileMenu()->findItem(USER_MENU_BG_BLUR)->state(), MenuItem::On);

    // A picture chosen in the menu: stored and shown behind the person.
    const QString file = greenPicture();
    room.controller->chooseImageFile = [file] { return std::optional<QString>(file); };
    room.choose(USER_MENU_BG_SELECT_IMG);
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 2);
    EXPECT_TRUE(UserDefaults::standard().hasKey("KeyCameraBgModeCustomImgData"));
    const TileView replaced = room.showPhotograph("own-tile-background-custom");
    EXPECT_TRUE(closeColours(replaced.backdrop(), kGreen, 30));
    EXPECT_TRUE(closeColours(replaced.face(), plain.face(), 12));
    {
        const auto menu = room.ownTileMenu();
        EXPECT_EQ(menu->findItem(USER_MENU_BG_CUSTOM)->state(), MenuItem::On);
        EXPECT_TRUE(menu->validateMenuItem(menu->findItem(USER_MENU_BG_DELETE_IMG)));
    }

    // Blur and back to the saved picture through its own item.
    room.choose(USER_MENU_BG_BLUR);
    room.choose(USER_MENU_BG_CUSTOM);
    EXPECT_TRUE(closeColours(room.showPhotograph("own-tile-background-custom-again").backdrop(), kGreen, 30));

    // Deleting the picture ends the custom background.
    room.choose(USER_MENU_BG_DELETE_IMG);
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 0);
    EXPECT_FALSE(UserDefaults::standard().hasKey("KeyCameraBgModeCustomImgData"));
    const TileView after = room.showPhotograph("own-tile-background-deleted");
    EXPECT_GT(after.flagSpread(), 120);
    EXPECT_FALSE(closeColours(after.backdrop(), kGreen, 60));
}

// The settings window's background choices reach the own tile when the user
// presses OK, through the program's feature windows.
TEST_F(CameraBackground, TheSettingsWindowsChoiceReachesTheOwnTile) {
    OwnTileRoom room(BackgroundRoomConfig{{"MODE_BG_BLUR", "Y"}});
    ASSERT_TRUE(room.loggedIn);
    const TileView plain = room.showPhotograph("settings-background-none");
    auto* settingsButton = room.controller->headerView()->findChild<QPushButton*>(
        QStringLiteral("headerButton%1").arg(HEADER_TAG_SETTINGS));
    ASSERT_NE(settingsButton, nullptr);
    settingsButton->click();
    room.settle();
    SettingWindowController* settings = room.windows->settingWindowController();
    ASSERT_NE(settings, nullptr);
    QWidget* window = settings->window();
    auto* tabs = window->findChild<QTabWidget*>("sections");
    ASSERT_NE(tabs, nullptr);
    QWidget* videoPage = window->findChild<QWidget*>("sectionVideo");
    ASSERT_NE(videoPage, nullptr);
    tabs->setCurrentWidget(videoPage);

    window->findChild<QRadioButton*>("bgBlurBtn")->click();
    window->findChild<QPushButton*>("buttonApply")->click();
    room.settle();
    const TileView blurred = room.showPhotograph("settings-background-blur");
    EXPECT_LT(blurred.flagSpread(), plain.flagSpread() / 3);
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 1);

    // A picture chosen through the window's own button, applied with OK.
    const QString file = greenPicture();
    room.controller->chooseImageFile = [file] { return std::optional<QString>(file); };
    window->findChild<QRadioButton*>("bgCustomBtn")->click();
    window->findChild<QPushButton*>("bgImgSelectBtn")->click();
    window->findChild<QPushButton*>("buttonOk")->click();
    room.settle();
    const TileView replaced = room.showPhotograph("settings-background-custom");
    EXPECT_TRUE(closeColours(replaced.backdrop(), kGreen, 30));
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 2);
}

// At entry the room's setting and the stored mode decide the background: blur
// on by the room's default, a stored mode kept, the stored picture shown, and
// no background in a room without backgrounds even when the camera still
// blurred from before.
// The seminar's own-video button starts the camera again when the own video
// is shown, whatever the camera button says: a camera the user switched off
// must still send the room no picture of him. Frames are counted where the
// camera hands them on to be sent.
using OwnCameraSwitch = CameraBackground;
TEST_F(OwnCameraSwitch, ShowingTheOwnVideoAgainWhileTheCameraIsOffHandsOnNoFrame) {
    OwnTileRoom room(BackgroundRoomConfig{});
    ASSERT_TRUE(room.loggedIn);
    ASSERT_TRUE(room.deliverPhotographs());
    ASSERT_TRUE(room.handedOnReaches(3)) << "the running camera hands its frames on";

    auto* cameraButton = room.controller->headerView()->findChild<QPushButton*>(QStringLiteral("headerCameraButton"));
    ASSERT_NE(cameraButton, nullptr);
    cameraButton->click();
    room.settle();
    ASSERT_FALSE(room.controller->loginManager()->isCameraOn());
    room.controller->hideMyVideoForSeminar(true);
    room.settle();
    room.controller->hideMyVideoForSeminar(false);
    room.settle();
    room.bridge.capture.flushConfiguration();
    ASSERT_TRUE(room.deliverPhotographs()) << "showing the own video starts the camera";

    // Switched on again: only the frames from now on are handed on (the
    // hand-off keeps the order in which frames were made).
    cameraButton->click();
    room.settle();
    ASSERT_TRUE(room.controller->loginManager()->isCameraOn());
    room.bridge.capture.flushConfiguration();
    ASSERT_TRUE(room.deliverPhotographs());
    ASSERT_TRUE(room.handedOnReaches(6));
    room.settle();
    EXPECT_EQ(room.bridge.handedOn.load(), 6) << "frames of a camera switched off were handed on";
}

TEST_F(CameraBackground, TheRoomAndTheStoredModeDecideTheBackgroundAtEntry) {
    const QByteArray green = [] {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(kGreen);
        return pngBytes(picture);
    }();
    enum class Shown { Plain, Blurred, Green };
    const struct {
        const char* name;
        BackgroundRoomConfig config;
        std::optional<int> stored;
        bool storedPicture;
        bool blurredBefore;
        Shown shown;
        std::optional<int> storedAfter;
    } cases[] = {
        {"default-on",
         {{"MODE_BG_BLUR", "Y"}, {"MODE_BG_BLUR_DEFAULT_ON", "Y"}},
         {},
         false,
         false,
         Shown::Blurred,
         1},
        {"stored-none",
         {{"MODE_BG_BLUR", "Y"}, {"MODE_BG_BLUR_DEFAULT_ON", "Y"}},
         0,
         false,
         false,
         Shown::Plain,
         0},
        {"offered-not-on", {{"MODE_BG_BLUR", "Y"}}, {}, false, false, Shown::Plain, {}},
        {"stored-picture", {{"MODE_BG_BLUR", "Y"}}, 2, true, false, Shown::Green, 2},
        {"picture-gone", {{"MODE_BG_BLUR", "Y"}}, 2, false, true, Shown::Plain, 2},
        {"not-offered", {}, 1, false, true, Shown::Plain, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults& defaults = UserDefaults::standard();
        defaults.removeObjectForKey("KeyCameraBgMode");
        defaults.removeObjectForKey("KeyCameraBgModeCustomImgData");
        if (c.stored) defaults.setInteger("KeyCameraBgMode", *c.stored);
        if (c.storedPicture) defaults.setObject("KeyCameraBgModeCustomImgData", green);
        OwnTileRoom room(c.config, [&](OwnTileRoom& r) {
            if (c.blurredBefore) r.bridge.capture.setBgMode(1, QImage());  // left on by an earlier room
        });
        ASSERT_TRUE(room.loggedIn);
        const TileView view = room.showPhotograph(QStringLiteral("entry-background-") + c.name);
        const int flag = view.flagSpread();
        switch (c.shown) {
            case Shown::Plain:
                EXPECT_GT(flag, 120);
                EXPECT_FALSE(closeColours(view.backdrop(), kGreen, 60));
                break;
            case Shown::Blurred:
                EXPECT_LT(flag, 60);  // the photograph's stripes spread about 190 grey levels
                break;
            case Shown::Green:
                EXPECT_TRUE(closeColours(view.backdrop(), kGreen, 30));
                break;
        }
        EXPECT_EQ(defaults.hasKey("KeyCameraBgMode"), c.storedAfter.has_value());
        if (c.storedAfter) {
            EXPECT_EQ(defaults.integerForKey("KeyCameraBgMode"), *c.storedAfter);
        }
    }
}

class CameraBackgroundWithoutModel : public LoginTestBase {
protected:
    void SetUp() override {
        if (!haveFile(kBackgroundPhoto))
            GTEST_SKIP() << "no test photograph (scripts/install-deps.sh fetches it)";
    }
    static int failureLines() {
        QFile file(LogFileManager::directoryPath() + "/log.txt");
        if (!file.open(QIODevice::ReadOnly)) return -1;
        return int(QString::fromUtf8(file.readAll()).count(QStringLiteral("[Video]Failed person segment(")));
    }
    static int notices() {
        const CommonAlert& alerts = CommonAlert::sharedInstance();
        int n = 0;
        for (const auto& w : alerts.infoAlertArry()) n += w.alertId == QStringLiteral("alert_id_camera_background");
        for (const auto& r : alerts.notificationArry()) n += r.alertId == QStringLiteral("alert_id_camera_background");
        return n;
    }
};

// A room that blurs by default, for a user whose machine lacks the
// segmentation model: the tile shows the camera's plain picture, and the log
// and the user hear of it once at entry and once more when blur is chosen
// again, not at every picture the camera takes.
TEST_F(CameraBackgroundWithoutModel, TheMissingModelIsReportedOncePerChoice) {
    OwnTileRoom room(BackgroundRoomConfig{{"MODE_BG_BLUR", "Y"}, {"MODE_BG_BLUR_DEFAULT_ON", "Y"}}, {},
                     QStringLiteral("/nonexistent/quorix/selfie_segmentation.tflite"));
    ASSERT_TRUE(room.loggedIn);
    const auto noticeShown = [&] {
        room.dispatcher->runPending();
        return notices() == 1;
    };
    for (int round = 0; round < 3; ++round)
        EXPECT_GT(room.showPhotograph("no-model-blur").flagSpread(), 120) << "the plain picture is shown";
    ASSERT_TRUE(waitUntil(noticeShown, std::chrono::seconds(30), std::chrono::milliseconds(20)));
    EXPECT_EQ(failureLines(), 1);
    room.settle();
    EXPECT_EQ(notices(), 1);

    CommonAlert::sharedInstance().hideInformationAlert(QStringLiteral("alert_id_camera_background"));
    ASSERT_TRUE(waitUntil(
        [&] {
            room.dispatcher->runPending();
            return notices() == 0;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20)));
    // The own tile's menu offers no background without the model; the
    // settings window's choice goes the same way as the menu's.
    EXPECT_EQ(room.ownTileMenu()->findItem(USER_MENU_BG_BLUR), nullptr);
    room.controller->changeVideoBg(0, std::nullopt);
    room.settle();
    room.showPhotograph("no-model-none");
    EXPECT_EQ(failureLines(), 1);
    room.controller->changeVideoBg(1, std::nullopt);
    room.settle();
    for (int round = 0; round < 3; ++round) room.showPhotograph("no-model-blur-again");
    EXPECT_EQ(failureLines(), 2);
    EXPECT_TRUE(waitUntil(noticeShown, std::chrono::seconds(30), std::chrono::milliseconds(20)));
    CommonAlert::sharedInstance().hideInformationAlert(QStringLiteral("alert_id_camera_background"));
}

}  // namespace
}  // namespace login_test
