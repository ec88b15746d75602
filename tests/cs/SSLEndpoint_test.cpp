/*
 * Drives a TLS client endpoint over a real connection against a Python peer. A test first calls
 * start with the bytes the peer shall send and what it does afterwards, then reads and writes
 * through the endpoint's two streams. Outgoing data is checked by closing our end and comparing
 * the peer's report, failures by exception text or message code. The later tests run reads, writes
 * and a socket close on several threads at once.
 */
#include "Streams/BufferedOutputStream.h"
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/Socket.h"
#include "Streams/SocketOptions.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/SSLEndpoint.h"
#include "cs/connection/SSLInputStream.h"
#include "cs/connection/SSLOutputStream.h"
#include "tests/cs/support/TlsTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using corvane::SSLEndpoint;

namespace {

// The text of the stream exception that fn throws, "" when it throws none.
std::string failureText(std::function<void()> const& fn)
{
    try {
        fn();
    } catch (Throwable const& e) {
        // The placeholder keeps an exception without text apart from no exception at all, which
        // gives an empty string.
        return e.getMessage() != nullptr ? e.getMessage() : "(no text)";
    }
    return "";
}

// The message code of the CS_Exception that fn throws, 0 when it throws nothing. Exceptions of
// other types pass through to the caller.
unsigned int frameworkCode(std::function<void()> const& fn)
{
    try {
        fn();
    } catch (CS_Exception const& e) {
        return e.getMessageCode();
    }
    return 0;
}

// A Python server over a fresh connection with our TLS session and endpoint on it.
class SSLEndpointTest : public ::testing::Test {
protected:
    void start(std::string const& send, std::string const& then, std::vector<std::string> const& more = {})
    {
        // Each step needs the one before: the peer's port for the connection, the connection for
        // the session, the session's SSL for the endpoint. Waiting for the peer's handshake line
        // last means that tests begin on an established session.
        m_peer = pythonServer(m_certificates.issue("srv", "/CN=localhost"), send, then, more);
        m_connection = connectionTo(m_peer->port());
        m_session = std::make_unique<ClientSession>(m_connection.get());
        m_endpoint = std::make_unique<SSLEndpoint>(m_connection.get(), m_session->ssl());
        ASSERT_FALSE(m_peer->next("handshake").empty());
    }
    void TearDown() override
    {
        // Reverse order of start: the endpoint uses both the session and the connection, and the
        // session uses the connection.
        m_endpoint.reset();
        m_session.reset();
        destroyConnection(m_connection);
    }
    // Reads exactly n bytes through the endpoint's input stream.
    std::vector<unsigned char> readExactly(size_t n)
    {
        std::vector<unsigned char> bytes(n);
        size_t got = 0;
        // A read may return fewer bytes than asked, so each one continues where the last stopped;
        // a failing read leaves the loop by its exception. For n = 0 nothing is read, which
        // messages with an empty body rely on.
        while (got < n)
            got += static_cast<size_t>(in()->read(bytes.data(), static_cast<int>(got), static_cast<int>(n - got)));
        return bytes;
    }
    // Closes our end so that the peer reports what it received.
    std::string receivedByPeer()
    {
        // This ends the connection for the test, so it has to come after the last read or write.
        m_connection->close();
        return m_peer->next("received");
    }
    // Both streams are borrowed from the endpoint and are valid only until TearDown resets it.
    corvane::SSLInputStream* in() { return m_endpoint->getInputStream(); }
    corvane::SSLOutputStream* out() { return m_endpoint->getOutputStream(); }

    // Members go in reverse order, so the peer is destroyed before the certificates it was started
    // with, and this scope last.
    ServerScope m_server;
    TestCertificates m_certificates;
    std::unique_ptr<TlsPeer> m_peer;
    CS_RCPtr<CS_Connection*> m_connection;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<SSLEndpoint> m_endpoint;
};

} // namespace

TEST_F(SSLEndpointTest, AReadReturnsWhatOneRecordBrought)
{
    std::vector<unsigned char> const record = patternBytes(100);
    start(toHex(record), "drain");
    std::vector<unsigned char> buffer(4096);
    // The read asks for 4096 bytes but must return with the 100 that are there instead of waiting
    // for more.
    ASSERT_EQ(in()->read(buffer.data(), 0, 4096), 100);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 100), record);
    EXPECT_EQ(in()->read(buffer.data(), 0, 0), 0) << "an empty read reads nothing and ends nothing";
}

TEST_F(SSLEndpointTest, RecordsArrivingAFewBytesAtATimeAreReadWhole)
{
    std::vector<unsigned char> const data = patternBytes(600, 7);
    start(toHex(data), "drain", {"--trickle", "3", "--record", "200"});
    // With records of 200 bytes, this ends in the middle of the second one. The single-byte read
    // then takes byte 300, and the last 299 complete the 600.
    EXPECT_EQ(readExactly(300), std::vector<unsigned char>(data.begin(), data.begin() + 300));
    EXPECT_EQ(in()->read(), data[300]);
    EXPECT_EQ(readExactly(299), std::vector<unsigned char>(data.begin() + 301, data.end()));
}

TEST_F(SSLEndpointTest, SkipReadsInPiecesOfAtMost1024)
{
    std::vector<unsigned char> const data = patternBytes(3100, 3);
    start(toHex(data), "drain");
    // One record holds all of it, so each piece is served whole.
    EXPECT_EQ(in()->skip(0), 0);
    // In pieces this is 1024 + 1024 + 952. The 100 bytes read next prove that skipping stopped
    // exactly at 3000.
    EXPECT_EQ(in()->skip(3000), 3000);
    EXPECT_EQ(readExactly(100), std::vector<unsigned char>(data.begin() + 3000, data.end()));
}

TEST_F(SSLEndpointTest, ThePeersCloseAlertEndsTheStream)
{
    start(toHex(std::string("abcd")), "close");
    EXPECT_EQ(readExactly(4), fromHex(toHex(std::string("abcd"))));
    unsigned char byte = 0;
    // The end is lasting: each further read fails again. One and the same failure carries this
    // text and the code 11136, while the read without arguments reports it as end of file.
    EXPECT_EQ(failureText([&] { in()->read(&byte, 0, 1); }), "SSL received shutdown");
    EXPECT_EQ(frameworkCode([&] { in()->read(&byte, 0, 1); }), 11136u);
    EXPECT_EQ(frameworkCode([&] { in()->read(&byte, 1); }), 11136u);
    EXPECT_EQ(failureText([&] { in()->read(); }), "End of File");
}

TEST_F(SSLEndpointTest, ATcpCloseWithoutAlertIsAFailedRead)
{
    start("", "abort");
    // Waiting for the peer's word makes sure that the connection is already cut when the read
    // starts.
    ASSERT_TRUE(m_peer->saw("aborted"));
    unsigned char byte = 0;
    std::string const text = failureText([&] { in()->read(&byte, 0, 1); });
    // Only the beginning of the text is compared, since the SSL error name that follows is left
    // open.
    EXPECT_EQ(text.rfind("SSL read failed (Error: SSL_ERROR_", 0), 0u) << text;
    EXPECT_EQ(frameworkCode([&] { in()->read(&byte, 0, 1); }), 11136u);
}

TEST_F(SSLEndpointTest, WritesGoOutWholeAndEmptyOnesAreNoFailure)
{
    start("", "drain");
    std::vector<unsigned char> const data = patternBytes(100000, 11);
    // The pieces join without gap or overlap: 60000 bytes, none, 1 byte, then 39999 from offset
    // 60001, together 100000. A lost or repeated byte would show in the peer's report.
    out()->write(data.data(), 0, 60000);
    out()->write(data.data(), 60000, 0);
    out()->write(data[60000]);
    BufferedOutputStream buffered(out(), 4096);
    // Nothing is buffered yet, nor at the second flush below, so both must pass without failure
    // and add no bytes.
    buffered.flush();
    buffered.write(data.data(), 60001, 39999);
    buffered.flush();
    buffered.flush();
    EXPECT_EQ(receivedByPeer(), toHex(data));
}

TEST_F(SSLEndpointTest, SocketsWithATimeOutOrOverlappedOutputAreRefusedBeforeWriting)
{
    start("", "drain");
    Socket* socket = m_connection->getSocket();
    unsigned char const byte = 'x';
    socket->setSoTimeout(50);
    EXPECT_EQ(failureText([&] { out()->write(byte); }), "SSL write failed - timeout not supported");
    // Cleared so that the next refusal can only come from the overlapped option.
    socket->setSoTimeout(0);
    socket->getImpl()->setOption(SocketOptions::FLAG_OPTION, 1, sizeof(int));
    EXPECT_EQ(failureText([&] { out()->write(&byte, 1); }), "Overlapped output is not supported on SSL connections.");
    // The dash is the peer's report for no data at all, so neither refused write sent its byte.
    EXPECT_EQ(receivedByPeer(), "-");
}

TEST_F(SSLEndpointTest, AReadTimeOutLeavesTheStreamUsable)
{
    start("", "echo");
    Socket* socket = m_connection->getSocket();
    socket->setSoTimeout(30);
    unsigned char buffer[8] = {};
    // The echoing peer sends nothing before it receives something, so this read is bound to time
    // out.
    EXPECT_EQ(failureText([&] { in()->read(buffer, 0, 8); }), "Read timed out");
    // Writes are refused while a time-out is set, so it has to be cleared before the ping.
    socket->setSoTimeout(0);
    out()->write(reinterpret_cast<unsigned char const*>("ping"), 4);
    EXPECT_EQ(readExactly(4), fromHex(toHex(std::string("ping"))));
}

TEST_F(SSLEndpointTest, AvailableCountsTheSocketAndTheSession)
{
    start(toHex(patternBytes(300)), "drain");
    unsigned char buffer[100];
    ASSERT_EQ(in()->read(buffer, 0, 100), 100);
    // Of 300 bytes 100 are read, leaving 200. It is a lower bound because bytes waiting in the
    // socket may add to the count.
    EXPECT_GE(in()->available(), 200) << "the rest of the record waits in the session";

    SSLEndpoint detached(nullptr, m_session->ssl());
    EXPECT_EQ(failureText([&] { detached.available(); }), "Null connection in SSL_Transport::available ");
    // A negative offset and a negative length are both refused, with the same text.
    EXPECT_EQ(failureText([&] { m_endpoint->read(buffer, -1, 1); }), "SSL read");
    EXPECT_EQ(failureText([&] { m_endpoint->read(buffer, 0, -1); }), "SSL read");
}

TEST_F(SSLEndpointTest, ReadingAndWritingThreadsDoNotBlockEachOther)
{
    // The peer echoes: it stops reading while its own writes are blocked, so our writer can
    // only finish if our reader keeps reading meanwhile, and the other way round.
    start("", "echo");
    // 8 << 20 is 8388608 bytes, exactly 128 writes of 65536. The writer loop sends only full
    // pieces, so the size must stay a multiple of 65536.
    std::vector<unsigned char> const data = patternBytes(8 << 20, 5);
    std::vector<unsigned char> echoed(data.size());
    std::mutex lock;
    std::condition_variable done;
    int finished = 0;
    std::string failures;
    // Runs at the end of each thread, failed or not, so the waiting test always gets its count.
    // The lock guards both the count and the joined texts.
    auto finish = [&](std::string const& failure) {
        std::lock_guard<std::mutex> hold(lock);
        failures += failure;
        ++finished;
        done.notify_all();
    };
    std::thread writer([&] {
        // failureText also keeps stream exceptions inside the thread; one that escaped would
        // terminate the process.
        std::string failure = failureText([&] {
            for (size_t at = 0; at < data.size(); at += 65536)
                out()->write(data.data(), static_cast<int>(at), 65536);
        });
        finish(failure);
    });
    std::thread reader([&] {
        std::string failure = failureText([&] {
            size_t got = 0;
            while (got < echoed.size())
                got += static_cast<size_t>(
                    in()->read(echoed.data(), static_cast<int>(got), static_cast<int>(echoed.size() - got)));
        });
        finish(failure);
    });
    {
        // The lock must be released before the joins, or a thread still on its way into finish
        // could never end.
        std::unique_lock<std::mutex> hold(lock);
        bool const both = done.wait_for(hold, std::chrono::seconds(120), [&] { return finished == 2; });
        // Closing the socket makes calls that are stuck fail, so that the joins below can return.
        if (!both)
            m_connection->getSocket()->close();
        EXPECT_TRUE(both) << "reading and writing blocked each other";
    }
    writer.join();
    reader.join();
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(echoed == data);
}

TEST_F(SSLEndpointTest, OneReaderAndTwoWritersLoseNothingAndKeepEachWritersOrder)
{
    // Each message is one write: writer, sequence number (16 bits), length, then the length's
    // worth of a pattern from both; the peer echoes the stream back.
    start("", "echo");
    constexpr int Writers = 2;
    constexpr int PerWriter = 5000;
    auto message = [](int writer, int sequence) {
        // For writer 1 and sequence 300 the length is (2100 + 13) % 200 = 113. The head is then 1,
        // 1, 44, 113, since 300 = 256 + 44, and the body starts with 301 cut to a byte, 45.
        // Lengths stay below 200 and so fit their byte.
        const int length = (sequence * 7 + writer * 13) % 200;
        std::vector<unsigned char> bytes{static_cast<unsigned char>(writer), static_cast<unsigned char>(sequence >> 8),
                                         static_cast<unsigned char>(sequence), static_cast<unsigned char>(length)};
        for (int i = 0; i < length; ++i)
            bytes.push_back(static_cast<unsigned char>(writer + sequence + i));
        return bytes;
    };
    // One slot per writer and the last for the reading test thread. Each thread touches only its
    // own slot, so no lock is needed.
    std::vector<std::string> failures(Writers + 1);
    std::vector<std::thread> writers;
    // The writer number is captured by value because the loop variable changes while the threads
    // run.
    for (int writer = 0; writer < Writers; ++writer)
        writers.emplace_back([&, writer] {
            failures[static_cast<size_t>(writer)] = failureText([&] {
                for (int sequence = 0; sequence < PerWriter; ++sequence) {
                    const std::vector<unsigned char> bytes = message(writer, sequence);
                    out()->write(bytes.data(), 0, static_cast<int>(bytes.size()));
                }
            });
        });
    int next[Writers] = {};
    int wrong = 0;
    failures[Writers] = failureText([&] {
        for (int received = 0; received < Writers * PerWriter; ++received) {
            const std::vector<unsigned char> head = readExactly(4);
            const int writer = head[0];
            const int sequence = (head[1] << 8) | head[2];
            std::vector<unsigned char> body = readExactly(head[3]);
            body.insert(body.begin(), head.begin(), head.end());
            // The writer's range is tested first, so a garbled head never indexes past next.
            if (writer >= Writers || sequence != next[writer] || body != message(writer, sequence))
                ++wrong;
            // Continuing from the number received counts a gap once instead of marking every later
            // message wrong.
            if (writer < Writers)
                next[writer] = sequence + 1;
        }
    });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures, std::vector<std::string>(Writers + 1));
    EXPECT_EQ(wrong, 0) << "every message whole, each writer's in its order";
    EXPECT_EQ(next[0], PerWriter);
    EXPECT_EQ(next[1], PerWriter);
}

namespace {

// Holds the TLS session inside its next incoming record, on whichever thread reads it, until
// let go: a TLS call that is certainly running.
class RecordGate {
public:
    explicit RecordGate(SSL* ssl)
    {
        // The argument is set before the callback, which would otherwise have no gate to work on.
        SSL_set_msg_callback_arg(ssl, this);
        SSL_set_msg_callback(ssl, &RecordGate::onMessage);
    }
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return m_held; });
    }
    // The gate stays open from here on, so a record that arrives only afterwards is not held up.
    void letGo()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    // Holds only the first incoming record; outgoing ones and all later ones return at once. The
    // wait gives up the lock, which lets waitUntilHeld and letGo in, and its 30 second limit keeps
    // a gate that is never opened from hanging the reader.
    static void onMessage(int writing, int, int, void const*, size_t, SSL*, void* arg)
    {
        auto* gate = static_cast<RecordGate*>(arg);
        std::unique_lock<std::mutex> hold(gate->m_lock);
        if (writing != 0 || gate->m_held)
            return;
        gate->m_held = true;
        gate->m_changed.notify_all();
        gate->m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return gate->m_open; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

// Asks for the descriptor's flags, which changes nothing and fails when the number is not open.
bool isOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST_F(SSLEndpointTest, ACloseDuringATlsCallKeepsTheDescriptorNumberUntilTheCallReturns)
{
    // A number freed under a running SSL_read could go to the next file the process opens, and
    // the session would then read and write a stranger's socket.
    start(toHex(std::string("abcd")), "drain");
    // Taken before the close, as the number is still needed for the checks after it.
    int const fd = SSL_get_fd(m_session->ssl());
    ASSERT_TRUE(isOpenDescriptor(fd));
    RecordGate gate(m_session->ssl());
    std::thread reader([&] {
        unsigned char buffer[4];
        // The outcome is ignored: with the socket closed under it, the read may succeed or fail.
        failureText([&] { in()->read(buffer, 0, 4); });
    });
    // A fatal check would leave the test with the reader unjoined, and destroying a joinable
    // thread terminates the process.
    EXPECT_TRUE(gate.waitUntilHeld());
    m_connection->getSocket()->close();
    EXPECT_TRUE(isOpenDescriptor(fd)) << "the close freed the number under the running read";
    gate.letGo();
    // The join makes sure that the read has returned before the number is checked again.
    reader.join();
    EXPECT_FALSE(isOpenDescriptor(fd)) << "the last call gives the number back";
}
