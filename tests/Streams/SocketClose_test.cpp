/*
 * Checks that closing a socket from one thread ends a call blocked on it in another, and that a
 * descriptor number is given back only after its last user has finished. The first test describes
 * six blocking calls as BlockedCall entries and passes each to closeWhileBlocked, which runs the
 * call on a worker, waits until that thread sleeps, closes, and returns the message raised. The
 * second test works on SocketDescriptor directly over a socketpair, so that the order of Use,
 * close and adopt can be followed step by step on one thread.
 */
#include "Streams/DatagramPacket.h"
#include "Streams/DatagramSocket.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "Streams/SocketDescriptor.h"
#include "Streams/SocketException.h"
#include "support/PythonPeer.h"
#include "support/SocketTestSupport.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

VL_InetAddress const& loopback()
{
    static VL_InetAddress const address = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    return address;
}

// F_GETFD fails on a number that is not in use. It tells only that the number is taken, not by
// whom.
bool isOpenDescriptor(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// One kind of blocking call, with the close that must end it.
struct BlockedCall {
    std::string name;
    std::function<void()> block;
    std::function<void()> close;
    std::function<int()> descriptor;  // -1 when the socket does not show it
    std::function<void(int)> rescue;  // frees the thread when the close did not
};

// Runs the call on a thread, closes from this thread once it is blocked, and returns what
// the call raised.
std::string closeWhileBlocked(BlockedCall const& call)
{
    std::promise<pid_t> started;
    std::promise<std::string> outcome;
    std::future<std::string> result = outcome.get_future();
    std::thread worker([&] {
        started.set_value(gettid());
        try {
            call.block();
            outcome.set_value("returned");
        } catch (Throwable const& e) {
            outcome.set_value(e.getMessage() != nullptr ? e.getMessage() : "");
        }
    });
    // The id has to come from the worker itself, and waiting for it means the thread is running
    // before its sleep is watched for.
    pid_t const tid = started.get_future().get();
    EXPECT_TRUE(waitUntilSleeping(tid)) << "the call did not block";
    // Read before the close, because a closed descriptor reports -1 and the rescue and the check
    // below still need the number.
    int const fd = call.descriptor();
    call.close();
    // Ten seconds is far below the 60000 ms time-outs set in the test, so a call ended by its own
    // time-out cannot pass for one ended by the close.
    bool const ended = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the close did not end the call";
    if (!ended)
        call.rescue(fd);
    // The worker uses the promises of this function by reference, so it has to end before they go
    // away. Its use of the descriptor is then over too, which the check below relies on.
    worker.join();
    if (fd >= 0) {
        EXPECT_FALSE(isOpenDescriptor(fd)) << "the descriptor outlived the call";
    }
    return result.get();
}

}  // namespace

TEST(SocketClose, CloseFromAnotherThreadEndsABlockedCall)
{
    PythonPeer holder({"hold"});
    Socket reading("127.0.0.1", holder.port());
    PythonPeer timedHolder({"hold"});
    Socket timedReading("127.0.0.1", timedHolder.port());
    timedReading.setSoTimeout(60000);
    ServerSocket accepting(0, 4, loopback());
    ServerSocket timedAccepting(0, 4, loopback());
    timedAccepting.setSoTimeout(60000);
    DatagramSocket receiving;
    receiving.bind(0);
    DatagramSocket timedReceiving;
    timedReceiving.bind(0);
    timedReceiving.setSoTimeout(60000);
    unsigned char buffer[16];
    DatagramPacket packet(buffer, sizeof buffer);

    auto none = [] { return -1; };
    auto shutDown = [](int fd) { ::shutdown(fd, SHUT_RDWR); };
    auto sendTo = [&](DatagramSocket& target) {
        return [&target](int) {
            unsigned char wake = 0;
            DatagramPacket p(&wake, 1, loopback(), target.getLocalPort());
            DatagramSocket sender;
            sender.send(&p);
        };
    };
    auto connectTo = [](ServerSocket& target) {
        return [&target](int) { Socket wake("127.0.0.1", target.getLocalPort()); };
    };
    BlockedCall const calls[] = {
        {"read", [&] { reading.getInputStream()->read(); }, [&] { reading.close(); },
         [&] { return reading.getDescriptor(); }, shutDown},
        {"read with a time-out", [&] { timedReading.getInputStream()->read(); }, [&] { timedReading.close(); },
         [&] { return timedReading.getDescriptor(); }, shutDown},
        {"accept", [&] { delete accepting.accept(); }, [&] { accepting.close(); }, none, connectTo(accepting)},
        {"accept with a time-out", [&] { delete timedAccepting.accept(); }, [&] { timedAccepting.close(); }, none,
         connectTo(timedAccepting)},
        {"receive", [&] { receiving.receive(&packet); }, [&] { receiving.close(); }, none, sendTo(receiving)},
        {"receive with a time-out", [&] { timedReceiving.receive(&packet); }, [&] { timedReceiving.close(); }, none,
         sendTo(timedReceiving)},
    };
    for (BlockedCall const& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(closeWhileBlocked(call), "Socket was closed");
    }
}

TEST(SocketClose, TheNumberIsReleasedByTheLastCallUsingIt)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SocketDescriptor descriptor;
    descriptor.adopt(pair[0]);
    {
        SocketDescriptor::Use first(descriptor);
        // Held by pointer so that it can be released before first, in the middle of the block.
        auto second = std::make_unique<SocketDescriptor::Use>(descriptor);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first.closedMeanwhile());
        EXPECT_TRUE(descriptor.close());
        EXPECT_FALSE(descriptor.close());
        EXPECT_EQ(descriptor.get(), -1);
        EXPECT_TRUE(first.closedMeanwhile());
        EXPECT_FALSE(SocketDescriptor::Use(descriptor));
        // Shut down, so that a call on it returns at once, but not given back.
        EXPECT_TRUE(isOpenDescriptor(pair[0]));
        char byte;
        // The other end is still open, so an end of stream here can only come from the shutdown of
        // this end.
        EXPECT_EQ(recv(pair[0], &byte, 1, 0), 0);
        // A new descriptor meanwhile gets another number and is not disturbed.
        int other[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
        EXPECT_NE(other[0], pair[0]);
        // The object takes a new number while first and second still hold the old one; releasing
        // them must not touch the new one.
        descriptor.adopt(other[0]);
        second.reset();
        EXPECT_TRUE(isOpenDescriptor(pair[0]));
        EXPECT_TRUE(isOpenDescriptor(other[0]));
        ::close(other[1]);
    }
    EXPECT_FALSE(isOpenDescriptor(pair[0]));
    // No Use is left on this number, so the close below gives it back at once.
    int const current = descriptor.get();
    EXPECT_TRUE(isOpenDescriptor(current));
    descriptor.close();
    EXPECT_FALSE(isOpenDescriptor(current));
    ::close(pair[1]);
}
