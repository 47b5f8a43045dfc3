// `scripts/run.sh --demo-only` as a user runs it in a terminal: the demo room
// alone, its output filtered to the lines a person reads (the lines for the
// programs that drive the room are left out), and Ctrl-C (SIGINT to the whole
// foreground process group) stops the room while its last lines still get
// through the filter; the room's options given to the script reach the room.
// The runtime folder is the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/app/AppTestSupport.h"

namespace {

using namespace std::chrono_literals;

// A command in a process group of its own, as a terminal's foreground job:
// standard output and error each to a file, SIGINT and SIGTERM at their
// defaults whatever the test inherited.
class ForegroundJob {
public:
    ForegroundJob(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& outPath, const std::string& errPath) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) ::dup2(out, 1);
            if (err >= 0) ::dup2(err, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);
    }
    ~ForegroundJob() {
        if (pid_ <= 0 || exited_) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ForegroundJob(const ForegroundJob&) = delete;
    ForegroundJob& operator=(const ForegroundJob&) = delete;

    bool started() const { return pid_ > 0; }
    // Ctrl-C: every process of the job gets SIGINT.
    void interrupt() const { ::kill(-pid_, SIGINT); }
    // True once the job's first process has ended; its status in `status`.
    bool poll() {
        if (exited_) return true;
        int s = 0;
        if (::waitpid(pid_, &s, WNOHANG) == pid_) {
            exited_ = true;
            status_ = s;
        }
        return exited_;
    }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

TEST(DemoOnlyRun, PrintsOnlyTheRoomsReadableLinesAndItsLastOnesAfterCtrlC) {
    const std::string source = QUORIX_SOURCE_DIR;
    const std::string build = QUORIX_TEST_BINARY_DIR;
    if (!QFile::exists(QString::fromStdString(build + "/tools/demo-room/quorix_demo_room")))
        GTEST_SKIP() << "built without the demo room";
    const QString home = QDir::tempPath() + QStringLiteral("/quorix-demo-only-%1").arg(::getpid());
    QDir(home).removeRecursively();
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::string h = home.toStdString();
    const std::vector<std::string> env = {"QUORIX_BUILD_DIR=" + build,         "QUORIX_PREBUILT=1",
                                          "XDG_CONFIG_HOME=" + h + "/config",  "XDG_DATA_HOME=" + h + "/data",
                                          "XDG_RUNTIME_DIR=" + h + "/runtime", "ASAN_OPTIONS=detect_leaks=0"};
    const QString outPath = home + "/out.log";
    // The room's options pass through to it.
    ForegroundJob job({source + "/scripts/run.sh", "participants=3", "--auto-record=5", "--demo-only"}, env, outPath.toStdString(),
                      h + "/err.log");
    ASSERT_TRUE(job.started());
    const std::string where = "see " + h;

    // The participant already present is in, and the room says how to stop it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString out = readTextFile(outPath);
            return job.poll() || (out.contains("demo-room: Aiko is in the room") &&
                                  out.contains("demo-room: Chika is in the room") &&
                                  out.contains("demo-room: the room asks for automatic recording (mode 5)") &&
                                  out.contains("Ctrl-C (SIGINT) or SIGTERM stops the room"));
        },
        180s))
        << where;
    ASSERT_FALSE(job.poll()) << "the room ended by itself; " << where;
    EXPECT_FALSE(readTextFile(outPath).contains("demo-room: stopping"));

    job.interrupt();
    ASSERT_TRUE(waitUntil([&] { return job.poll(); }, 120s)) << "Ctrl-C did not stop the room; " << where;
    EXPECT_TRUE(WIFEXITED(job.status()) && WEXITSTATUS(job.status()) == 0)
        << "status " << job.status() << "; " << where;

    const QStringList lines = readTextFile(outPath).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << where;
    int links = 0;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // A person's lines: the room's sentences and the launch link.
        EXPECT_TRUE(line.startsWith("demo-room: ") || line.startsWith("quorix://launch?p="));
        if (line.startsWith("quorix://")) ++links;
    }
    EXPECT_EQ(links, 1);
    // The room's last line came through the filter after the interrupt.
    EXPECT_EQ(lines.last().toStdString(), "demo-room: stopping") << where;
    EXPECT_FALSE(lines.contains("STOPPED"));
    if (!HasFailure()) QDir(home).removeRecursively();
}

}  // namespace
