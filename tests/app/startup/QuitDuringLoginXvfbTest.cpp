// Quitting while a login is still on its way: the program on a private X
// display, started with a launch link to the loopback web service, is told to
// end (the session's SIGTERM, or the user closing its window) while the room
// configuration has not come yet. It ends within a few seconds, whether the
// configuration never comes or comes only while the program is quitting (then
// the login would go on to the camera set-up, which needs the main thread).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/session/LoginTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbSupport.h"

namespace {

using namespace std::chrono_literals;
using login_test::LaunchLink;
using login_test::LinkFields;
using quorix::test::WebReply;
using quorix::test::WebRequest;
using quorix::test::WebServiceFixture;

enum class Quit { Signal, CloseWindow };
enum class Config { Never, WhileQuitting };

struct QuitCase {
    const char* name;
    Quit quit;
    Config config;
};

class QuitDuringLoginXvfb : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(web_.start());
        home_ = QDir::tempPath() + QStringLiteral("/quorix-quit-login-%1-%2").arg(::getpid()).arg(GetParam().name);
        QDir(home_).removeRecursively();
        QDir().mkpath(home_ + "/runtime");
        QFile::setPermissions(home_ + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const std::string version = MainBundle::version().toStdString();
        web_.setReply(WebServiceFixture::kUpdatePath,
                      WebReply::xml(WebServiceFixture::updateCheckXml(version, version)));
        web_.setReply(WebServiceFixture::kNoticePath, WebReply::text("RESULT=0"));
        // Nobody listens at the conference server's address: the login may go no further.
        const std::string config = WebServiceFixture::commonParamXml(
            {{"SERVERIP", "127.0.0.1:9"}, {"CATEGORY", "0"}, {"OWNER", "chair"}, {"MAXPARTICIPANT", "8"}});
        if (GetParam().config == Config::Never) {
            web_.setReply(WebServiceFixture::kCommonParamPath, WebReply::stall());
        } else {
            web_.setHandler(WebServiceFixture::kCommonParamPath, [this, config](const WebRequest&) {
                std::unique_lock lock(gateMutex_);
                gate_.wait(lock, [this] { return open_; });
                return WebReply::xml(config);
            });
        }
    }
    void TearDown() override {
        openGate();
        program_.reset();
        web_.stop();
        if (!HasFailure()) removeTestFolder(home_);
    }
    void openGate() {
        std::lock_guard lock(gateMutex_);
        open_ = true;
        gate_.notify_all();
    }
    void startProgram() {
        const std::string h = home_.toStdString();
        const QString link = LaunchLink(LinkFields(QString::fromStdString(web_.baseUrl()) + "index.html"));
        program_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{QUORIX_TEST_BINARY_DIR "/app/quorix", link.toStdString()},
            std::vector<std::string>{"DISPLAY=" + server_.display().toStdString(), "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                                     "XDG_RUNTIME_DIR=" + h + "/runtime", "ASAN_OPTIONS=detect_leaks=0"},
            h + "/program.log");
    }
    QString clientLog() const { return programLog(home_ + "/data"); }
    std::string where() const { return "see " + home_.toStdString(); }

    xvfb::Server server_;
    WebServiceFixture web_;
    QString home_;
    std::unique_ptr<xvfb::ProcessGroup> program_;
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool open_ = false;
};

TEST_P(QuitDuringLoginXvfb, TheProgramEndsWithinSeconds) {
    startProgram();
    ASSERT_TRUE(program_->running());
    // The login waits for the room configuration, and the window is up.
    ASSERT_TRUE(waitUntil([&] { return !web_.requestsFor(WebServiceFixture::kCommonParamPath).empty(); }, 60s))
        << where();
    ASSERT_TRUE(waitUntil([&] { return xvfb::windowTitled(server_.display(), "Quorix").has_value(); }, 60s))
        << where();

    const auto asked = std::chrono::steady_clock::now();
    if (GetParam().quit == Quit::Signal) {
        ASSERT_EQ(::kill(program_->pid(), SIGTERM), 0);
    } else {
        ASSERT_TRUE(xvfb::closeWindowTitled(server_.display(), "Quorix"));
    }
    if (GetParam().config == Config::WhileQuitting) {
        // The configuration comes once the quit is under way: a loaded
        // machine may take a second or two to deliver the close or the signal.
        std::this_thread::sleep_for(3s);
        openGate();
    }
    // Alone it ends in under a second, seven at once on a loaded machine
    // with the sanitizer tree in about 3 to 6 s. A login that holds the quit
    // up waits out the request's 26 s time-out or for ever.
    const auto bound = 15s;
    EXPECT_TRUE(xvfb::waitForExit(program_->pid(), bound))
        << "still running " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - asked).count()
        << " ms after it was asked to end; " << where();
    EXPECT_TRUE(clientLog().contains("Quorix was terminated.")) << where();
    // The login that was given up said nothing and went no further; it ended
    // because it was given up, not because the quit stopped waiting for it.
    EXPECT_FALSE(clientLog().contains("Login process end.")) << where();
    EXPECT_FALSE(clientLog().contains("The login did not end in time")) << where();
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitDuringLoginXvfb,
                         ::testing::Values(QuitCase{"SignalWhileTheConfigurationNeverComes", Quit::Signal,
                                                    Config::Never},
                                           QuitCase{"SignalWhileTheConfigurationComesLate", Quit::Signal,
                                                    Config::WhileQuitting},
                                           QuitCase{"CloseWhileTheConfigurationNeverComes",
                                                    Quit::CloseWindow, Config::Never},
                                           QuitCase{"CloseWhileTheConfigurationComesLate", Quit::CloseWindow,
                                                    Config::WhileQuitting}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

}  // namespace
