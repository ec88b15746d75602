/*
 * Sends UDP datagrams over loopback to a running CS_PortManager and checks what its message
 * operation receives and how it stops. Data passes from the manager's receive through
 * processMessage, which decodes it and appends a record under m_lock, to the test thread waiting
 * in first. init has to come before the sends, because it returns the port they aim at, and start
 * has to follow it before records can arrive.
 */
#include "Streams/DatagramPacket.h"
#include "Streams/Throwable.h"
#include "Streams/VL_InetAddress.h"
#include "cs/runtime/CS_InputStream.h"
#include "cs/runtime/CS_OutputStream.h"
#include "cs/runtime/CS_PortManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Sends one datagram from Python, the outside reference for what arrives.
void pythonSend(int port, std::string const& hex)
{
    std::string const command = "python3 -c \"import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM)"
                                ".sendto(bytes.fromhex('" + hex + "'), ('127.0.0.1', " + std::to_string(port) + "))\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Keeps what each message held: an int and a string, or what the datagram carried.
class CollectingPortManager : public CS_PortManager {
public:
    struct Message {
        int value;
        std::wstring text;
        int length;
        int port;
    };

    ~CollectingPortManager() override
    {
        // Receiving is ended and joined here, while the override and the members it uses still
        // exist; by the time a base destructor runs, both are gone.
        terminate();
        wait();
    }

    // The first n messages, waiting up to 10 s for them; fewer when they did not come.
    std::vector<Message> first(size_t n)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_arrived.wait_for(hold, std::chrono::seconds(10), [&] { return m_messages.size() >= n; });
        // The whole collection is copied under the lock, so the result holds more than n records
        // if others arrived meanwhile.
        return m_messages;
    }

protected:
    void processMessage(CS_InputStream* message, DatagramPacket* datagram) override
    {
        // Length and port come from the datagram, so they are right even for data that does not
        // decode; value stays -1 if readInt is what throws.
        Message m{-1, L"", datagram->getLength(), datagram->getPort()};
        try {
            m.value = message->readInt();
            wchar_t* text = message->readUTF();
            m.text = text;
            message->releaseUTF(text);
        } catch (Throwable const&) {
            m.text = L"<not a message>";
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.push_back(m);
        m_arrived.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Message> m_messages;
};

}  // namespace

TEST(CS_PortManager, HandsEachDatagramToTheMessageOperation)
{
    CollectingPortManager receiver;
    int const port = receiver.init(0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(receiver.start());

    // One byte 05 for the int, 0003 for the string length and 616263 for "abc" make the six bytes
    // expected below.
    pythonSend(port, "050003616263");
    pythonSend(port, std::string(1200, '7'));

    CollectingPortManager senderManager;
    CS_PortManager* const sender = &senderManager;
    int const senderPort = sender->init(0);
    CS_OutputStream* message = sender->createOutputStream();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getSize(), 0);
    message->writeInt(42);
    message->writeUTF(L"hi");
    // Python has exited by now, so its two datagrams were sent before this one, which is why it is
    // expected at index 2.
    EXPECT_TRUE(sender->send(message, VL_InetAddress::getByName(UTL_String("127.0.0.1")), port));
    EXPECT_FALSE(sender->send(nullptr, VL_InetAddress::getByName(UTL_String("127.0.0.1")), port));
    // A null message and the wildcard address as destination are both refused with false, not with
    // an exception.
    EXPECT_FALSE(sender->send(message, VL_InetAddress::anyLocalAddress, port));
    sender->deleteOutputStream(message);

    std::vector<CollectingPortManager::Message> const got = receiver.first(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].value, 5);
    EXPECT_EQ(got[0].text, L"abc");
    EXPECT_EQ(got[0].length, 6);
    EXPECT_EQ(got[1].length, 512);  // 600 bytes, cut to the receive buffer
    EXPECT_EQ(got[2].value, 42);
    EXPECT_EQ(got[2].text, L"hi");
    EXPECT_EQ(got[2].port, senderPort);
}

TEST(CS_PortManager, TerminateEndsABlockedReceive)
{
    CollectingPortManager manager;
    int const port = manager.init(0);
    ASSERT_TRUE(manager.start());
    // The single byte decodes as an int with no string after it, yet processMessage still records
    // it. Waiting for that record shows that receiving was under way before terminate is called.
    pythonSend(port, "01");
    ASSERT_EQ(manager.first(1).size(), 1u);
    manager.terminate();
    std::future<void*> ended = std::async(std::launch::async, [&] { return manager.wait(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
