// A quit while the login waits for the main thread, in the running program
// against the loopback web service and conference server: the login hands the
// update alert or the camera set-up to the main thread and waits, and the main
// thread, quitting, no longer serves its queue. The quit gives the login up:
// the wait ends at once and the login goes no further, well before the quit's
// guard (which would leave a login that did not end behind) runs out.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "startup/QuorixApplication.h"

namespace login_test {
namespace {

using quorix::test::ConfServerFixture;
using quorix::test::ConfServerScript;

// Polls pred while the main thread serves nothing.
template <typename Pred>
bool WaitUntilWithoutEvents(Pred pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

PrivateSessionBus& quitSessionBus() {
    static PrivateSessionBus bus;
    return bus;
}

enum class Wait { UpdateAlert, CameraSetUp };

struct WaitCase {
    const char* name;
    Wait wait;
};

class QuitWhileTheLoginWaits : public LoginTestBase, public ::testing::WithParamInterface<WaitCase> {
protected:
    QuitWhileTheLoginWaits() {
        EXPECT_TRUE(quitSessionBus().started());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf.port())},
                       {"CATEGORY", "0"},
                       {"OWNER", "chair"},
                       {"MAXPARTICIPANT", "8"}});
        const std::string current = MainBundle::version().toStdString();
        // With the update alert: a newer version, the running one still supported.
        const std::string update = WebServiceFixture::updateCheckXml(
            GetParam().wait == Wait::UpdateAlert ? "99.0.0" : current, current);
        // The request the login makes just before it hands its step to the
        // main thread waits until the test lets it go.
        const std::string gated = GetParam().wait == Wait::UpdateAlert ? WebServiceFixture::kUpdatePath
                                                                          : WebServiceFixture::kNoticePath;
        web.server.setHandler(gated, [this, update, gated](const WebRequest&) {
            std::unique_lock lock(gateMutex_);
            ++asked_;
            opened_.wait(lock, [this] { return open_; });
            return gated == WebServiceFixture::kUpdatePath ? WebReply::xml(update) : WebReply::text("RESULT=0");
        });
        UpdateManager::setAlertRunner([this](const UpdateManager::AlertRequest&) {
            ++alerts;
            return 1;
        });
    }
    ~QuitWhileTheLoginWaits() override {
        open();
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void open() {
        std::lock_guard lock(gateMutex_);
        open_ = true;
        opened_.notify_all();
    }
    int asked() {
        std::lock_guard lock(gateMutex_);
        return asked_;
    }
    QString logText() const { return programLog(QDir::homePath() + "/.local/share"); }

    QTemporaryDir runtime;
    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    ConfServerFixture conf{ConfServerScript{}};
    std::atomic<int> alerts{0};

private:
    std::mutex gateMutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int asked_ = 0;
};

TEST_P(QuitWhileTheLoginWaits, TheLoginIsGivenUpBeforeTheGuardRunsOut) {
    QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
    app.start();
    // The main thread serves its queue until the login sits in the request.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (asked() == 0 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        dispatcher->waitAndRunPending(10ms);
    }
    ASSERT_EQ(asked(), 1) << logText().toStdString();
    dispatcher->runPending();

    // From here on the main thread serves nothing: the login hands it its step and waits.
    open();
    ASSERT_TRUE(WaitUntilWithoutEvents([&] { return dispatcher->pendingCount() > 0; }, 30s));

    const auto quit = std::chrono::steady_clock::now();
    const bool loginEnded = app.prepareForExit();
    const auto took = std::chrono::steady_clock::now() - quit;
    EXPECT_TRUE(loginEnded) << "the quit's guard ran out: the login held the quit up";
    EXPECT_LT(took, StartViewController::kLoginQuitWait);

    // The step given up stays undone, and the login went no further.
    dispatcher->runPending();
    EXPECT_EQ(alerts.load(), 0);
    EXPECT_EQ(conf.connections(), 0);
    // No notice after the step: the start notice comes before the camera set-up.
    EXPECT_EQ(web.noticeModes(), GetParam().wait == Wait::CameraSetUp ? std::vector<std::string>{"notifystarted"}
                                                                       : std::vector<std::string>{});
    EXPECT_FALSE(logText().contains("Login process end.")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("Quorix was terminated.")) << logText().toStdString();
    app.willTerminate();
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitWhileTheLoginWaits,
                         ::testing::Values(WaitCase{"AtTheUpdateAlert", Wait::UpdateAlert},
                                           WaitCase{"AtTheCameraSetUp", Wait::CameraSetUp}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace login_test
