#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "appshare/APShareClient.h"
#include "docshare/DocShareManager.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "startup/AppDelegate.h"
#include "startup/ClientFeatureWindows.h"

namespace {

QAction* findAction(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == title) return item;
        }
    }
    return nullptr;
}

}  // namespace

TEST(ClientFeatureWindowsTest, PreferencesItemOpensOneSettingsWindowThatCloseReleases) {
    ensureQtApplication();
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    AppDelegate delegate;
    delegate.setPreferencesAction([&windows] { windows.launchSettingWindow(); });
    QWidget parent;
    QMenuBar* bar = delegate.makeMainMenu(&parent);
    QAction* preferences = findAction(bar, LocalizedString("dfMENU_PREFERENCES"));
    ASSERT_NE(preferences, nullptr);

    preferences->trigger();
    SettingWindowController* first = windows.settingWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Before any login: audio, video and connection.
    auto* tabs = first->window()->findChild<QTabWidget*>("sections");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 3);

    preferences->trigger();  // the same window again
    EXPECT_EQ(windows.settingWindowController(), first);

    // Cancel without a conference window closes it; the closing releases it.
    first->onClickCancelButton();
    EXPECT_EQ(windows.settingWindowController(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    preferences->trigger();
    EXPECT_NE(windows.settingWindowController(), nullptr);
}

namespace login_test {
namespace {

// The program's own feature windows behind a logged-in conference window.
class ProgramFeatureWindowsTest : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    ProgramFeatureWindowsTest() {
        LoginManagerFeatures features;
        features.docShareManager = &DocShareManager::make;
        openWindow(features);
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
};

TEST_F(ProgramFeatureWindowsTest, TheFloorsLossClosesTheWebinarDocumentView) {
    logInWith({});
    EXPECT_FALSE(windows->hasDocShareWebinarView());
    ConferenceFeatureWindows::DocShareLaunch launch;
    launch.frame = QRectF(0, 0, 800, 600);
    launch.isWebinar = true;
    windows->launchDocShareWindow(launch, false);
    EXPECT_TRUE(windows->hasDocShareWebinarView());
    EXPECT_NE(windows->webinarDocShareView(), nullptr);
    windows->closeDocShareWindow();
    EXPECT_FALSE(windows->hasDocShareWebinarView());
    EXPECT_FALSE(windows->isDocShareWindowOpen());
}

// The document-sharing start address the settings window shows: the one the
// user stored, else the room's.
TEST_F(ProgramFeatureWindowsTest, TheStartAddressIsTheStoredOneElseTheRooms) {
    const struct {
        const char* stored;  // nullptr: none stored
        const char* room;    // nullptr: the room names none
        const char* shown;
    } cases[] = {
        {nullptr, "http://room.example/", "http://room.example/"},
        {"http://mine.example/", "http://room.example/", "http://mine.example/"},
        {"", "http://room.example/", "http://room.example/"},  // an empty stored address is none
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored)
            UserDefaults::standard().setString(QStringLiteral("SettingView_defaultURL"),
                                               QString::fromUtf8(c.stored));
        else
            UserDefaults::standard().removeObjectForKey(QStringLiteral("SettingView_defaultURL"));
        std::vector<std::pair<std::string, std::string>> config;
        if (c.room) config.emplace_back("DOCSHARE_DEFAULT_URL", c.room);
        logInWith(config);
        if (HasFatalFailure()) return;
        EXPECT_EQ(ClientFeatureWindows::settingParams(controller->loginManager()).dsDefaultUrl,
                  QString::fromUtf8(c.shown));
    }
}

// Closing the document window from its title bar releases the whole window
// controller (the document-sharing part included); the next launch makes a new one.
TEST_F(ProgramFeatureWindowsTest, ClosingTheDocumentWindowReleasesItsController) {
    logInWith({});
    ConferenceFeatureWindows::DocShareLaunch launch;
    launch.frame = QRectF(0, 0, 800, 600);
    windows->launchDocShareWindow(launch, false);
    QPointer<DocShareWindowController> first = windows->docShareWindows().windowController();
    ASSERT_NE(first, nullptr);
    bool released = false;
    QObject::connect(first.data(), &QObject::destroyed, [&released] { released = true; });
    ASSERT_NE(first->window(), nullptr);
    first->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(released);
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(windows->isDocShareWindowOpen());

    windows->launchDocShareWindow(launch, false);
    EXPECT_NE(windows->docShareWindows().windowController(), nullptr);
    windows->closeDocShareWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ProgramFeatureWindowsTest, TheOwnFloorOffersControlOfAWatchedShareAndLosingItWithdrawsIt) {
    logInWith({{"MODE_SMARTPHONE_AP_SHARE", "Y"}});
    LoginManager* login = controller->loginManager();
    EXPECT_FALSE(windows->hasAPShareViewer());
    std::thread([&] {
        login->OnAPShareStart(0, 1, 1600, 900, 0, 0, 1600, 900, "ann", "Ann", "ann", "Ann");
    }).join();
    dispatcher->runPending();
    ASSERT_TRUE(windows->hasAPShareViewer());
    auto viewer = std::dynamic_pointer_cast<APShareClient>(controller->apShareClient());
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(windows->hasAPShareWebinarView()) << "outside webinars the share has a window";

    const auto me = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *login->myInfo());
    controller->onEndSpeech(me);
    dispatcher->runPending();
    EXPECT_EQ(viewer->controlRequestStatus(), 0) << "without the floor no control request";
    controller->onStartSpeech(me);
    dispatcher->runPending();
    EXPECT_EQ(viewer->controlRequestStatus(), 1) << "the floor offers the control request again";

    std::thread([&] { login->OnAPShareStop(0, "ann", "Ann"); }).join();
    dispatcher->runPending();
    EXPECT_FALSE(windows->hasAPShareViewer());
}

}  // namespace
}  // namespace login_test
