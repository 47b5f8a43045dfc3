/*
 * Tests CSocketTCP and CSocketUDP against real loopback sockets, socket pairs and a resolver hook,
 * checking return codes, the separate general, send and receive error slots, and the byte and
 * packet counters. Connection builds a listener, connects a client to it and accepts the server
 * end, which the tests then drive with raw socket calls. FakeResolverTest registers FakeResolve
 * through TS_SetResolver in SetUp and clears it in TearDown, so Connect turns any host name into
 * the addresses listed in gFakeAddresses, in order. Several tests repeat over timeout values 0, -1
 * and positive to cover each connect mode.
 */
#include "tessel/TS_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"

namespace {

// Reads the descriptor's status flags and tests O_NONBLOCK; used to check that Connect leaves the
// socket blocking whatever timeout it was given.
bool IsNonBlocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// A connected client socket and the accepted server descriptor.
struct Connection {
    // Members are destroyed in reverse order of declaration, so the client goes before the
    // listener.
    LoopbackListener listener;
    CSocketTCP client;
    // Stays -1 until an accept succeeds; tests that close the server end themselves reset it to -1
    // so the destructor does not close it a second time.
    int server = -1;
    // The timeout goes straight to Connect, so callers pick the connect mode (0, -1 or a number of
    // milliseconds).
    explicit Connection(int ms = 5000) {
        EXPECT_EQ(0, client.Connect("127.0.0.1", listener.port(), ms));
        server = listener.Accept();
        EXPECT_GE(server, 0);
    }
    ~Connection() {
        if (server >= 0) close(server);
    }
};

// Resolver that answers every name with the listed numeric addresses, in order.
std::vector<std::string> gFakeAddresses;
// When nonzero, FakeResolve returns this code without building a list, like a failing getaddrinfo
// (for example EAI_NONAME).
int gFakeError = 0;
// Ignores the requested name; for each listed address it calls getaddrinfo with the caller's hints
// plus AI_NUMERICHOST, skips addresses that fail to parse, and chains each returned list after the
// previous one so the order of gFakeAddresses is kept. An empty list gives 0 with a null result.
int FakeResolve(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
    if (gFakeError != 0) return gFakeError;
    addrinfo* head = nullptr;
    addrinfo** tail = &head;
    for (const auto& address : gFakeAddresses) {
        // A copy, so adding AI_NUMERICHOST leaves the caller's hints untouched and no name lookup
        // happens.
        addrinfo numeric = *hints;
        numeric.ai_flags |= AI_NUMERICHOST;
        addrinfo* one = nullptr;
        // One address can yield several entries; the following loop walks tail to the last ai_next
        // so the next list is appended after all of them.
        if (getaddrinfo(address.c_str(), service, &numeric, &one) != 0) continue;
        *tail = one;
        while (*tail != nullptr) tail = &(*tail)->ai_next;
    }
    *result = head;
    // Success even when every address was skipped: Connect must then cope with an empty result.
    return 0;
}

class FakeResolverTest : public ::testing::Test {
protected:
    // Clears both globals so addresses or an error left by an earlier test do not carry over, then
    // registers freeaddrinfo to release what FakeResolve returns.
    void SetUp() override {
        gFakeAddresses.clear();
        gFakeError = 0;
        TS_SetResolver(FakeResolve, freeaddrinfo);
    }
    // Removes the registration with null pointers at the end of each test of this fixture.
    void TearDown() override { TS_SetResolver(nullptr, nullptr); }
};

// A fresh object has no descriptor, "No Error" in all three message slots and zero error numbers
// and counters.
TEST(CSocketTest, FreshSocketState) {
    CSocketTCP s;
    EXPECT_EQ(-1, s.GetSocket());
    for (const char* text : {s.GetErrorMsg(), s.GetErrorMsgSend(), s.GetErrorMsgRecv()}) {
        EXPECT_STREQ("No Error", text);
    }
    EXPECT_EQ(0, s.GetErrorNo() + s.GetErrorNoSend() + s.GetErrorNoRecv());
    EXPECT_EQ(0u, s.GetSendBytes() + s.GetRecvBytes() + s.GetSendPacketCount() + s.GetRecvPacketCount() +
                      s.GetLostBytes() + s.GetLostPacketCount());
}

TEST(CSocketTest, ConnectsInBothModesAndLeavesTheSocketBlocking) {
    for (int ms : {0, -1, 5000}) {
        Connection c(ms);
        ASSERT_GE(c.client.GetSocket(), 0) << ms;
        EXPECT_FALSE(IsNonBlocking(c.client.GetSocket())) << ms;
        char host[SOCK_HOST_TEXT_SIZE];
        int port = 0;
        ASSERT_TRUE(c.client.GetDstInfo(host, &port));
        EXPECT_STREQ("127.0.0.1", host);
        EXPECT_EQ(c.listener.port(), port);
        ASSERT_TRUE(c.client.GetSrcInfo(host, &port));
        EXPECT_STREQ("127.0.0.1", host);
        EXPECT_GT(port, 0);
        EXPECT_TRUE(c.client.IsMuchHost("127.0.0.1"));
        EXPECT_FALSE(c.client.IsMuchHost("127.0.0.2"));
    }
}

// A second Connect on an open socket returns SOCK_ERR_ALREADY_OPEN; the same descriptor must
// remain and still carry data to the accepted peer.
TEST(CSocketTest, ConnectOnAnOpenSocketKeepsTheConnection) {
    Connection c;
    const int fd = c.client.GetSocket();
    EXPECT_EQ(SOCK_ERR_ALREADY_OPEN, c.client.Connect("127.0.0.1", c.listener.port(), 1000));
    EXPECT_EQ(fd, c.client.GetSocket());
    EXPECT_EQ(3, c.client.Send("abc", 3, 0));
    EXPECT_EQ("abc", ReadExactly(c.server, 3));
}

TEST(CSocketTest, RefusedConnectReportsTheErrorAndStaysClosed) {
    // Both the immediate (0) and the timed (1000 ms) path must report ECONNREFUSED with its
    // strerror text and leave no descriptor.
    for (int ms : {0, 1000}) {
        CSocketTCP s;
        EXPECT_EQ(SOCK_ERR_CONNECT, s.Connect("127.0.0.1", UnusedLoopbackPort(), ms)) << ms;
        EXPECT_EQ(ECONNREFUSED, s.GetErrorNo()) << ms;
        EXPECT_STREQ(strerror(ECONNREFUSED), s.GetErrorMsg());
        EXPECT_EQ(-1, s.GetSocket());
    }
}

TEST_F(FakeResolverTest, SecondAddressIsTriedWhenTheFirstRefuses) {
    LoopbackListener listener("127.0.0.1");
    gFakeAddresses = {"127.0.0.2", "127.0.0.1"};  // nothing listens on 127.0.0.2
    for (int ms : {0, 2000}) {
        CSocketTCP s;
        // Connect returns 0 yet the error number from the refused first attempt is kept: success
        // does not clear the slot. Each round accepts and closes its server end so the next round
        // starts clean.
        ASSERT_EQ(0, s.Connect("two.example", listener.port(), ms)) << ms;
        EXPECT_EQ(ECONNREFUSED, s.GetErrorNo());  // the first address's failure stays
        const int server = listener.Accept();
        ASSERT_GE(server, 0);
        close(server);
    }
}

// A resolver error comes back as SOCK_ERR_GETADDRINFO, with the EAI code as the error number and
// gai_strerror text; an empty address list instead gives SOCK_ERR_CONNECT and no descriptor.
TEST_F(FakeResolverTest, ResolverFailureAndEmptyList) {
    CSocketTCP s;
    gFakeError = EAI_NONAME;
    EXPECT_EQ(SOCK_ERR_GETADDRINFO, s.Connect("nowhere.invalid", 80, 1000));
    EXPECT_EQ(EAI_NONAME, s.GetErrorNo());
    EXPECT_STREQ(gai_strerror(EAI_NONAME), s.GetErrorMsg());
    gFakeError = 0;
    gFakeAddresses.clear();
    EXPECT_EQ(SOCK_ERR_CONNECT, s.Connect("empty.example", 80, 1000));
    EXPECT_EQ(-1, s.GetSocket());
}

TEST(CSocketTest, ConnectTimesOutWhenThePeerNeverAnswers) {
    // A listener whose accept queue is full drops further connection requests.
    LoopbackListener listener("127.0.0.1", 0);
    // Two fillers try to use up a backlog of 0; their results are ignored because they only need
    // to occupy the queue.
    std::vector<CSocketTCP> fillers(2);
    for (auto& f : fillers) f.Connect("127.0.0.1", listener.port(), 100);
    CSocketTCP s;
    const auto begin = std::chrono::steady_clock::now();
    const int rc = s.Connect("127.0.0.1", listener.port(), 300);
    // Some kernels accept beyond the backlog, so the third connect may succeed and then there is
    // nothing to time out.
    if (rc == 0) GTEST_SKIP() << "this kernel accepts beyond the backlog";
    EXPECT_EQ(SOCK_ERR_TIMEOUT, rc);
    EXPECT_STREQ("connect timed out.", s.GetErrorMsg());
    // 290 rather than 300 leaves a little slack for timer granularity while still proving the wait
    // was not cut short.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(290));
    EXPECT_EQ(-1, s.GetSocket());
}

TEST(CSocketTest, SendWritesPiecesOfAtMost1400Bytes) {
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so each recv returns exactly what one underlying
    // send call wrote: 3000 bytes arrive as 1400, 1400 and 200.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair));
    CSocketTCP s;
    s.SetSocket(pair[0]);
    std::string data(3000, '\0');
    // A byte pattern (i * 7) instead of zeros, so pieces out of order or duplicated fail the final
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    EXPECT_EQ(3000, s.Send(data.data(), 3000, 0));
    EXPECT_EQ(3000u, s.GetSendBytes());
    std::string received;
    for (int expected : {1400, 1400, 200}) {
        char piece[4096];
        // MSG_DONTWAIT turns a missing piece into -1 instead of blocking the test.
        const ssize_t n = recv(pair[1], piece, sizeof(piece), MSG_DONTWAIT);
        EXPECT_EQ(expected, n);  // one message per send call
        if (n > 0) received.append(piece, static_cast<size_t>(n));
    }
    EXPECT_EQ(data, received);
    close(pair[1]);
}

TEST(CSocketTest, SendReturnsThePartialCountWhenThePeerStopsReading) {
    Connection c;
    // Non-blocking, so once the kernel buffers are full Send returns what it managed instead of
    // waiting.
    ASSERT_EQ(0, c.client.SetAsync(true));
    // 8 MiB, far more than the socket buffers hold with nobody reading, so the first Send must
    // stop partway.
    const std::string data(8 << 20, 'p');
    const int sent = c.client.Send(data.data(), static_cast<int>(data.size()), 0);
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, static_cast<int>(data.size()));
    EXPECT_EQ(static_cast<uint32_t>(sent), c.client.GetSendBytes());
    // Running out of buffer space on a non-blocking socket is not recorded as a send error.
    EXPECT_STREQ("No Error", c.client.GetErrorMsgSend());
    // Still full: the kernel may yet move some of what was queued towards the
    // peer and make room for a few pieces, but with nobody reading a send
    // soon takes nothing.
    size_t counted = static_cast<size_t>(sent);
    int more = 0;
    // Up to 1000 further sends of 1400 bytes until one takes nothing; every nonzero return is
    // added to counted.
    for (int i = 0; i < 1000 && (more = c.client.Send(data.data(), 1400, 0)) > 0; ++i)
        counted += static_cast<size_t>(more);
    EXPECT_EQ(0, more);
    c.client.Close();
    // After Close, the peer reads everything that was queued; matching counted shows each partial
    // count was exact.
    EXPECT_EQ(counted, ReadAll(c.server).size());  // every counted byte arrived
}

TEST(CSocketTest, SendAndRecvArguments) {
    CSocketTCP closed;
    char buffer[8];
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.Send("x", 1, 0));
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.Recv(buffer, 8, 0));
    // A null buffer gives SOCK_ERR_BAD_ARG even on a closed socket, so Recv checks its arguments
    // before the descriptor.
    EXPECT_EQ(SOCK_ERR_BAD_ARG, closed.Recv(nullptr, 8, 0));
    Connection c;
    EXPECT_EQ(SOCK_ERR_BAD_ARG, c.client.Send(nullptr, 1, 0));
    // Zero or negative lengths make Send return 0, whereas Recv rejects a negative length with
    // SOCK_ERR_BAD_ARG and returns 0 for a zero length.
    EXPECT_EQ(0, c.client.Send("x", 0, 0));
    EXPECT_EQ(0, c.client.Send("x", -5, 0));
    EXPECT_EQ(SOCK_ERR_BAD_ARG, c.client.Recv(buffer, -1, 0));
    EXPECT_EQ(0, c.client.Recv(buffer, 0, 0));
}

TEST(CSocketTest, RecvOnANonBlockingSocketAndAfterThePeerCloses) {
    Connection c;
    ASSERT_EQ(0, c.client.SetAsync(true));
    char buffer[16];
    // With nothing queued on a non-blocking socket, Recv returns 0 and records no error.
    EXPECT_EQ(0, c.client.Recv(buffer, sizeof(buffer), 0));
    EXPECT_EQ(0, c.client.GetErrorNoRecv());
    EXPECT_STREQ("No Error", c.client.GetErrorMsgRecv());

    ASSERT_EQ(5, send(c.server, "hello", 5, 0));
    ASSERT_EQ(0, c.client.CheckReceivable(5000));
    EXPECT_EQ(5, c.client.Recv(buffer, sizeof(buffer), 0));
    EXPECT_EQ(5u, c.client.GetRecvBytes());
    close(c.server);
    c.server = -1;
    ASSERT_EQ(0, c.client.CheckReceivable(5000));
    // An orderly close by the peer gives SOCK_ERR_CLOSED with its message text but no error
    // number.
    EXPECT_EQ(SOCK_ERR_CLOSED, c.client.Recv(buffer, sizeof(buffer), 0));
    EXPECT_STREQ("connection closed.", c.client.GetErrorMsgRecv());
    EXPECT_EQ(0, c.client.GetErrorNoRecv());  // a text-only failure keeps the number
}

TEST(CSocketTest, SendToAResetConnectionFailsWithoutKillingTheProcess) {
    Connection c;
    // SO_LINGER with a zero timeout makes close reset the connection instead of ending it
    // gracefully.
    const linger reset{1, 0};
    setsockopt(c.server, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(c.server);
    c.server = -1;
    const std::string data(4096, 'r');
    int rc = 0;
    // The reset reaches the client asynchronously, so sends are repeated with short pauses (up to
    // 50 times) until one fails.
    for (int i = 0; i < 50 && rc >= 0; ++i) {
        rc = c.client.Send(data.data(), static_cast<int>(data.size()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Getting here at all shows the failed send did not end the process through SIGPIPE.
    EXPECT_EQ(SOCK_ERR_SEND, rc);
    EXPECT_TRUE(c.client.GetErrorNoSend() == EPIPE || c.client.GetErrorNoSend() == ECONNRESET)
        << c.client.GetErrorNoSend();
}

TEST(CSocketTest, RecvSegFillsTheSegmentBufferUpToTheAskedSize) {
    Connection c;
    unsigned char segment[16];
    memset(segment, 'h', 10);  // 10 bytes already there
    // SetRecvBuff takes the buffer, its capacity and the number of bytes already filled; RecvSeg
    // then fills it up to the size asked for.
    ASSERT_EQ(0, c.client.SetRecvBuff(segment, sizeof(segment), 10));
    EXPECT_EQ(SOCK_ERR_TOO_LARGE, c.client.RecvSeg(17, 0));
    EXPECT_EQ(SOCK_ERR_BAD_ARG, c.client.RecvSeg(-1, 0));
    // The segment already holds 10 bytes, so asking for 10 returns 1 at once without touching the
    // socket.
    EXPECT_EQ(1, c.client.RecvSeg(10, 0));  // already complete: no receive

    ASSERT_EQ(3, send(c.server, "abc", 3, 0));
    ASSERT_EQ(0, c.client.CheckReceivable(5000));
    // Only 3 bytes have arrived: 10 + 3 = 13 of the 16 asked, so RecvSeg returns 0 for incomplete.
    EXPECT_EQ(0, c.client.RecvSeg(16, 0));  // 13 of 16
    ASSERT_EQ(7, send(c.server, "defWXYZ", 7, 0));
    ASSERT_EQ(0, c.client.CheckReceivable(5000));
    // Seven bytes are waiting but only 16 - 13 = 3 are read, so "WXYZ" stays in the socket for the
    // plain Recv below.
    EXPECT_EQ(1, c.client.RecvSeg(16, 0));  // asked for at most the 3 missing bytes
    EXPECT_EQ(0, memcmp("hhhhhhhhhhabcdef", segment, 16));
    char rest[8];
    EXPECT_EQ(4, c.client.Recv(rest, sizeof(rest), 0));
    EXPECT_EQ(0, memcmp("WXYZ", rest, 4));
    // The received-byte counter covers both paths: 3 + 3 through RecvSeg and 4 through Recv make
    // 10; the 10 preset bytes are not counted.
    EXPECT_EQ(10u, c.client.GetRecvBytes());  // 3 + 3 into the segment, 4 directly

    close(c.server);
    c.server = -1;
    ASSERT_EQ(0, c.client.SetRecvBuff(segment, sizeof(segment), 0));
    ASSERT_EQ(0, c.client.CheckReceivable(5000));
    // The segment is reset to 0 filled; the peer's close then comes back from RecvSeg as
    // SOCK_ERR_CLOSED.
    EXPECT_EQ(SOCK_ERR_CLOSED, c.client.RecvSeg(4, 0));  // a receive failure passes through
}

TEST(CSocketTest, SegmentBufferArguments) {
    CSocketTCP s;
    unsigned char segment[8];
    // Without a segment buffer RecvSeg fails with SOCK_ERR_NO_RECV_BUFFER before it looks at the
    // socket.
    EXPECT_EQ(SOCK_ERR_NO_RECV_BUFFER, s.RecvSeg(4, 0));
    EXPECT_EQ(SOCK_ERR_BAD_ARG, s.SetRecvBuff(segment, -1, 0));
    EXPECT_EQ(SOCK_ERR_BAD_ARG, s.SetRecvBuff(segment, 8, 9));   // filled beyond the capacity
    EXPECT_EQ(SOCK_ERR_BAD_ARG, s.SetRecvBuff(segment, 8, -1));  // would write before the buffer
    EXPECT_EQ(SOCK_ERR_BAD_ARG, s.SetRecvBuff(nullptr, 8, 0));
    ASSERT_EQ(0, s.SetRecvBuff(segment, 8, 0));
    // With a buffer set but no descriptor, the next check gives SOCK_ERR_NO_SOCKET.
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, s.RecvSeg(4, 0));
    // A null buffer with zero capacity is accepted and removes the segment buffer.
    ASSERT_EQ(0, s.SetRecvBuff(nullptr, 0, 0));  // removed
    EXPECT_EQ(SOCK_ERR_NO_RECV_BUFFER, s.RecvSeg(4, 0));
}

TEST(CSocketTest, ReadinessWaitsTimeOutAndRefuseAClosedSocket) {
    Connection c;
    const auto begin = std::chrono::steady_clock::now();
    // Nothing is sent, so the wait must run its full 150 ms (145 allows for timer slack) and store
    // "timed out." with error number 0 in the receive slot.
    EXPECT_EQ(SOCK_ERR_TIMEOUT, c.client.CheckReceivable(150));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(145));
    EXPECT_STREQ("timed out.", c.client.GetErrorMsgRecv());
    EXPECT_EQ(0, c.client.GetErrorNoRecv());
    // A fresh connection has room to send, so CheckSendable returns 0 both with a zero timeout and
    // with an unlimited (-1) one.
    EXPECT_EQ(0, c.client.CheckSendable(0));
    EXPECT_EQ(0, c.client.CheckSendable(-1));

    CSocketTCP closed;
    // Waits and SetAsync on an unopened socket fail at once with SOCK_ERR_NO_SOCKET, even with an
    // unlimited timeout.
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.CheckReceivable(-1));
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.CheckSendable(-1));
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.SetAsync(true));
}

TEST(CSocketTest, ShutdownDirectionsAndArguments) {
    CSocketTCP closed;
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, closed.Shutdown(2));
    Connection c;
    // Only 0 to 2 are valid directions; 3 and -1 are rejected.
    EXPECT_EQ(SOCK_ERR_BAD_ARG, c.client.Shutdown(3));
    EXPECT_EQ(SOCK_ERR_BAD_ARG, c.client.Shutdown(-1));
    ASSERT_EQ(0, c.client.Shutdown(0));  // sending direction: the peer reads the end
    // After the sending side is shut, the peer sees end of stream and a later send fails with
    // EPIPE.
    EXPECT_EQ("", ReadAll(c.server));
    char byte;
    EXPECT_EQ(0, recv(c.server, &byte, 1, MSG_DONTWAIT));
    EXPECT_EQ(SOCK_ERR_SEND, c.client.Send("x", 1, 0));
    EXPECT_EQ(EPIPE, c.client.GetErrorNoSend());
    ASSERT_EQ(0, c.client.Shutdown(1));  // receiving direction
    // With the receiving side shut too, Recv reports SOCK_ERR_CLOSED.
    EXPECT_EQ(SOCK_ERR_CLOSED, c.client.Recv(&byte, 1, 0));
}

TEST(CSocketTest, CloseGracefullyOrByReset) {
    // abort 0 must end the connection gracefully so the peer reads 0; abort 1 must reset it so the
    // peer's recv fails with ECONNRESET.
    const struct {
        int abort;
        bool reset;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& k : cases) {
        Connection c;
        c.client.Close(k.abort);
        c.client.Close(k.abort);  // already closed: nothing
        EXPECT_EQ(-1, c.client.GetSocket());
        char byte;
        pollfd p{c.server, POLLIN, 0};
        // Waits up to 5 s for the close to reach the server end before reading.
        ASSERT_EQ(1, poll(&p, 1, 5000));
        const ssize_t n = recv(c.server, &byte, 1, 0);
        if (k.reset) {
            EXPECT_EQ(-1, n);
            EXPECT_EQ(ECONNRESET, errno);
        } else {
            EXPECT_EQ(0, n);
        }
    }
}

TEST(CSocketTest, OptionsFailOnAClosedSocket) {
    CSocketTCP closed;
    Connection c;
    using Setter = int (*)(CSocket&);
    const Setter setters[] = {
        [](CSocket& s) { return s.SetSO_NOSIGPIPE(true); },
        [](CSocket& s) { return s.SetTCP_NODELAY(true); },
        [](CSocket& s) { return s.SetSO_SNDBUF(65536); },
        [](CSocket& s) { return s.SetSO_RCVBUF(65536); },
        [](CSocket& s) { return s.SetSO_KEEPALIVE(true); },
        [](CSocket& s) { return s.SetIP_TOS(0x10); },
        [](CSocket& s) { return s.SetSO_BROADCAST(false); },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        // On an unopened socket each setter must fail with SOCK_ERR_SETSOCKOPT and record EBADF;
        // on the connected client each must return 0.
        EXPECT_EQ(SOCK_ERR_SETSOCKOPT, setters[i](closed)) << i;
        EXPECT_EQ(EBADF, closed.GetErrorNo()) << i;
        EXPECT_EQ(0, setters[i](c.client)) << i;
    }
    // signal returns the previous disposition: SIG_IGN means SIGPIPE was already ignored by the
    // time the setters had run.
    EXPECT_EQ(SIG_IGN, signal(SIGPIPE, SIG_IGN));
}

TEST(CSocketTest, ErrorSlots) {
    CSocketTCP s;
    // SOCK_SLOT_SEND writes only the send slot, with the strerror text of the number.
    s.SetErrorNo(ETIMEDOUT, SOCK_SLOT_SEND);
    EXPECT_EQ(ETIMEDOUT, s.GetErrorNoSend());
    EXPECT_STREQ(strerror(ETIMEDOUT), s.GetErrorMsgSend());
    s.SetErrorNo(99999, SOCK_SLOT_SEND);  // no text for it: unchanged
    EXPECT_EQ(ETIMEDOUT, s.GetErrorNoSend());
    // Slot 3 matches none of the slots: the general and receive slots stay 0.
    s.SetErrorNo(EINTR, 3);  // no such slot
    EXPECT_EQ(0, s.GetErrorNo() + s.GetErrorNoRecv());
    // Init resets the slots to their fresh state.
    s.Init();
    EXPECT_EQ(0, s.GetErrorNoSend());
    EXPECT_STREQ("No Error", s.GetErrorMsgSend());
}

TEST(CSocketTest, ListenAndAccept) {
    CSocketTCP server;
    // Port 0 lets the system choose a port; GetSrcInfo reads it back for the client.
    ASSERT_EQ(0, server.Listen("127.0.0.1", 0));
    EXPECT_EQ(SOCK_ERR_ALREADY_OPEN, server.Listen("127.0.0.1", 0));
    char host[SOCK_HOST_TEXT_SIZE];
    int port = 0;
    ASSERT_TRUE(server.GetSrcInfo(host, &port));
    CSocketTCP client;
    ASSERT_EQ(0, client.Connect("127.0.0.1", port, 2000));
    int accepted = -1;
    EXPECT_FALSE(server.Accept(&accepted));  // false: success
    ASSERT_GE(accepted, 0);
    CSocketTCP peer;
    // The accepted descriptor is wrapped in its own object so Recv and CheckReceivable can be used
    // on it.
    peer.SetSocket(accepted);
    EXPECT_EQ(2, client.Send("hi", 2, 0));
    char buffer[4];
    ASSERT_EQ(0, peer.CheckReceivable(5000));
    EXPECT_EQ(2, peer.Recv(buffer, sizeof(buffer), 0));

    CSocketTCP busy;
    // Binding a port that is already listening fails with SOCK_ERR_BIND and EADDRINUSE, and the
    // failed attempt leaves no descriptor open.
    EXPECT_EQ(SOCK_ERR_BIND, busy.Listen("127.0.0.1", port));
    EXPECT_EQ(EADDRINUSE, busy.GetErrorNo());
    EXPECT_EQ(-1, busy.GetSocket());
    CSocketTCP none;
    EXPECT_TRUE(none.Accept(&accepted));  // true: failed
}

TEST(CSocketTest, DatagramsCountPacketsAndRememberTheSender) {
    CSocketUDP receiver, sender;
    // Opening with a host and port 0 binds to a system-chosen port, read back below through
    // getsockname; a second Open without arguments is refused.
    ASSERT_EQ(0, receiver.Open("127.0.0.1", 0));
    ASSERT_EQ(SOCK_ERR_ALREADY_OPEN, receiver.Open());
    ASSERT_EQ(0, sender.Open());
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ASSERT_EQ(0, getsockname(receiver.GetSocket(), reinterpret_cast<sockaddr*>(&local), &length));
    const int port = ntohs(local.sin_port);
    EXPECT_EQ(5, sender.Send("hello", 5, 0, "127.0.0.1", port));
    EXPECT_EQ(3, sender.Send("abc", 3, 0, "127.0.0.1", port));
    // Each datagram counts as one packet: 2 packets, 5 + 3 = 8 bytes, and the same on the
    // receiving side.
    EXPECT_EQ(2u, sender.GetSendPacketCount());
    EXPECT_EQ(8u, sender.GetSendBytes());

    char buffer[16];
    char host[SOCK_HOST_TEXT_SIZE];
    int from = 0;
    // Before any datagram has arrived there is no sender to report.
    EXPECT_FALSE(receiver.GetDestInfo(host, &from));
    ASSERT_EQ(0, receiver.CheckReceivable(5000));
    EXPECT_EQ(5, receiver.Recv(buffer, sizeof(buffer), 0));
    EXPECT_EQ(3, receiver.Recv(buffer, sizeof(buffer), 0));
    EXPECT_EQ(2u, receiver.GetRecvPacketCount());
    EXPECT_EQ(8u, receiver.GetRecvBytes());
    // After a receive, GetDestInfo gives the address the last datagram came from.
    ASSERT_TRUE(receiver.GetDestInfo(host, &from));
    EXPECT_STREQ("127.0.0.1", host);
    EXPECT_GT(from, 0);
    // With MSG_DONTWAIT and nothing queued, Recv returns 0 rather than an error.
    EXPECT_EQ(0, receiver.Recv(buffer, sizeof(buffer), MSG_DONTWAIT));
    receiver.Close();
    EXPECT_EQ(SOCK_ERR_NO_SOCKET, receiver.Recv(buffer, sizeof(buffer), 0));
}

}  // namespace
