// A start hands its link to the running instance over the per-user socket.
// The running instance here is a plain socket in a thread of the test, so it
// can answer late, never, or end without answering.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fixtures/app/AppTestSupport.h"
#include "platform/URLEventReceiver.h"

namespace {

using HandOff = URLEventReceiver::HandOff;
using namespace std::chrono_literals;

// What the stand-in instance does with the line it reads.
enum class Reply { Answer, CloseWithoutAnswer, AnswerWhenReleased };

class StandInInstance {
public:
    StandInInstance(const std::string& path, Reply reply) : reply_(reply) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              ::listen(fd_, 4) == 0;
        if (ok_) thread_ = std::thread([this] { serve(); });
    }
    ~StandInInstance() {
        released_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }
    // The line received, once the thread has read it whole.
    std::string line() {
        waitUntil([&] { return read_.load(); }, 10s);
        return line_;
    }
    void release() { released_ = true; }

private:
    void serve() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char ch;
        while (::read(c, &ch, 1) == 1 && ch != '\n') line_ += ch;
        read_ = true;
        if (reply_ == Reply::AnswerWhenReleased) waitUntil([&] { return released_.load(); }, 60s);
        if (reply_ != Reply::CloseWithoutAnswer) (void)!::send(c, "K", 1, MSG_NOSIGNAL);
        ::close(c);
    }

    Reply reply_;
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
    std::string line_;
    std::atomic<bool> read_{false}, released_{false};
};

class URLEventHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }
    static URLEventReceiver::Event link(const char* text) {
        URLEventReceiver::Event e;
        e.link = QString::fromUtf8(text);
        return e;
    }
    std::string path() const { return URLEventReceiver::socketPath().toStdString(); }

    QTemporaryDir runtime_;
    QByteArray saved_;
};

TEST_F(URLEventHandOff, WithoutARunningInstanceTheStartGoesOnItself) {
    // No socket at all.
    EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://a"), 2000), HandOff::NoInstance);
    // A socket file left by an instance that ended without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path().copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_EQ(::access(path().c_str(), F_OK), 0);
    EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://b"), 2000), HandOff::NoInstance);
}

TEST_F(URLEventHandOff, ARunningInstanceTakesTheLinkAndABusyOneStillHasIt) {
    {
        StandInInstance running(path(), Reply::Answer);
        ASSERT_TRUE(running.ok());
        EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://launch?p=1"), 5000), HandOff::Taken);
        EXPECT_EQ(running.line(), "Uquorix://launch?p=1");
    }
    ::unlink(path().c_str());
    {
        // An instance too busy to answer within the bound has the link all the
        // same: the start must not become a second instance.
        StandInInstance busy(path(), Reply::AnswerWhenReleased);
        ASSERT_TRUE(busy.ok());
        EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://launch?p=2"), 300),
                  HandOff::NoAnswer);
        EXPECT_EQ(busy.line(), "Uquorix://launch?p=2");
        busy.release();
    }
    ::unlink(path().c_str());
    {
        // An instance that ends after reading, without answering, is gone.
        StandInInstance ending(path(), Reply::CloseWithoutAnswer);
        ASSERT_TRUE(ending.ok());
        EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://launch?p=3"), 5000),
                  HandOff::NoInstance);
    }
}

// Without a runtime folder the socket lies in a folder of the shared
// temporary folder that only this user may enter; one that others may enter
// (or that is not this user's) is never used.
TEST(URLEventSocketPlace, WithoutARuntimeFolderTheSocketLiesInAPrivateFolder) {
    ensureQtApplication();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const std::string folder = tmp.path().toStdString() + "/quorix-" + std::to_string(::getuid());

    const QString path = URLEventReceiver::socketPath();
    EXPECT_EQ(path.toStdString(), folder + "/quorix-instance-" + std::to_string(::getuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder others may enter: no socket, and a start goes on by itself.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const int planted = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.toStdString().copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(planted, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(planted, 4), 0);
    EXPECT_TRUE(URLEventReceiver::socketPath().isEmpty());
    URLEventReceiver::Event e;
    e.link = QStringLiteral("quorix://launch?pw=secret");
    EXPECT_EQ(URLEventReceiver::sendToRunningInstance(e, 2000), HandOff::NoInstance);
    URLEventReceiver receiver;
    EXPECT_FALSE(receiver.listen([](const URLEventReceiver::Event&) {}));
    ::close(planted);

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", savedTmp);
}

// A listener of another user at the socket's place never gets the link.
// Only a root that can become another user can make one: not a user who is
// no root, nor a root of a user namespace that maps no other user.
TEST_F(URLEventHandOff, AnotherUsersListenerGetsNoLink) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    ASSERT_EQ(::chmod(runtime_.path().toUtf8().constData(), 0777), 0);
    const std::string where = path();  // no Qt in the child
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As nobody: listen at the path, and report how many bytes arrive.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            (void)!::write(report[1], "U", 1);
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        where.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
        (void)!::write(report[1], "L", 1);
        const int c = ::accept(fd, nullptr, nullptr);
        char buffer[256];
        const ssize_t n = c < 0 ? 0 : ::read(c, buffer, sizeof buffer);
        (void)!::write(report[1], n > 0 ? "D" : "N", 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    if (ready == 'U') {
        ::close(report[0]);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "root here cannot become another user (a user namespace)";
    }
    ASSERT_EQ(ready, 'L');
    EXPECT_EQ(URLEventReceiver::sendToRunningInstance(link("quorix://launch?pw=secret"), 2000),
              HandOff::NoInstance);
    char got = 0;
    EXPECT_EQ(::read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'N') << "the link reached another user's listener";
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
