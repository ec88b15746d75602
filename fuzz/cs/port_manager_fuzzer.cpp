// Sends arbitrary bytes as one datagram, through a second port manager, to a port manager whose
// message operation reads what the in-process messages hold: ints, strings, longs and shorts
// until the message ends. The datagram handed over is the one received, cut to 512 bytes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "Streams/DatagramPacket.h"
#include "Streams/Throwable.h"
#include "Streams/VL_InetAddress.h"
#include "cs/runtime/CS_InputStream.h"
#include "cs/runtime/CS_OutputStream.h"
#include "cs/runtime/CS_PortManager.h"

namespace {

constexpr int DatagramLimit = 512;

class ReadingPortManager : public CS_PortManager {
public:
    // Blocks until the message of the count given has been read, up to 10 s; its length.
    int lengthOf(unsigned long message)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_arrived.wait_for(hold, std::chrono::seconds(10), [&] { return m_count >= message; }))
            std::abort(); // a datagram on the loopback network, one at a time, does not get lost
        return m_length;
    }

protected:
    void processMessage(CS_InputStream* message, DatagramPacket* datagram) override
    {
        try {
            for (;;) {
                (void)message->readInt();
                wchar_t* text = message->readUTF();
                message->releaseUTF(text);
                (void)message->readLong();
                (void)message->readShort();
                (void)message->readBoolean();
            }
        } catch (Throwable const&) {
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_length = datagram->getLength();
        ++m_count;
        m_arrived.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    unsigned long m_count = 0;
    int m_length = -1;
};

// The sending side, which needs no message operation of its own.
class SendingPortManager : public CS_PortManager {
protected:
    void processMessage(CS_InputStream*, DatagramPacket*) override {}
};

struct Loop {
    Loop()
    {
        port = receiver.init(0);
        if (port <= 0 || !receiver.start() || sender.init(0) <= 0)
            std::abort();
    }

    ReadingPortManager receiver;
    SendingPortManager sender;
    int port = 0;
    unsigned long sent = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Lives for the whole run: the receiving thread stays up between inputs.
    static Loop* loop = new Loop;
    static const VL_InetAddress local = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    if (size == 0)
        return 0; // a message holds at least one byte
    const int length = static_cast<int>(std::min<size_t>(size, 4 * DatagramLimit));
    CS_OutputStream* message = loop->sender.createOutputStream();
    if (message == nullptr)
        std::abort();
    message->write(data, length);
    const bool sent = loop->sender.send(message, local, loop->port);
    loop->sender.deleteOutputStream(message);
    if (!sent)
        std::abort();
    if (loop->receiver.lengthOf(++loop->sent) != std::min(length, DatagramLimit))
        std::abort();
    return 0;
}
