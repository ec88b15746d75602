#include "cs/connection/CS_SetupDeadline.h"

#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

namespace {

// Reads one byte from the socket; false when the read failed or the stream ended.
bool readOne(Socket& socket)
{
    try {
        unsigned char byte;
        return socket.getInputStream()->read(&byte, 0, 1) == 1;
    } catch (::Exception const&) {
        return false;
    }
}

TEST(SetupDeadline, APeerThatNeverSpeaksEndsTheBlockedReadAtTheDeadline)
{
    LoopbackSockets sockets;
    CS_SetupDeadline deadline(100);
    deadline.watch(&sockets.connecting());
    EXPECT_FALSE(readOne(sockets.connecting())) << "the read blocked until the deadline closed the socket";
    EXPECT_TRUE(deadline.expired());
}

TEST(SetupDeadline, ASetUpDoneInTimeLeavesTheSocketAsItWas)
{
    LoopbackSockets sockets;
    {
        CS_SetupDeadline deadline(60000);
        deadline.watch(&sockets.connecting());
        unsigned char byte = 7;
        sockets.accepting().getOutputStream()->write(&byte, 0, 1);
        EXPECT_TRUE(readOne(sockets.connecting()));
        EXPECT_FALSE(deadline.expired());
    }
    unsigned char byte = 8;
    sockets.accepting().getOutputStream()->write(&byte, 0, 1);
    EXPECT_TRUE(readOne(sockets.connecting())) << "disarmed: the socket stays open";
    CS_SetupDeadline unbounded(CS_SetupDeadline::Unbounded);
    unbounded.watch(&sockets.connecting());
    EXPECT_FALSE(unbounded.expired());
    EXPECT_EQ(unbounded.remaining(), CS_SetupDeadline::Unbounded);
}

// A question on screen holds the clock: the socket outlives the bound while it is paused (a
// read with a time-out of its own runs past it), and is closed once the clock runs out after.
TEST(SetupDeadline, APausedClockLeavesTheSocketOpenPastTheBound)
{
    LoopbackSockets sockets;
    CS_SetupDeadline deadline(100);
    deadline.watch(&sockets.connecting());
    {
        CS_SetupDeadline::Pause outer(&deadline);
        unsigned int const left = deadline.remaining();
        EXPECT_GT(left, 0u);
        EXPECT_LE(left, 100u);
        {
            CS_SetupDeadline::Pause inner(&deadline);
        }
        sockets.connecting().setSoTimeout(300);
        unsigned char byte = 0;
        EXPECT_THROW(sockets.connecting().getInputStream()->read(&byte, 0, 1), InterruptedIOException)
            << "Read timed out: the socket is still open";
        EXPECT_EQ(deadline.remaining(), left) << "the clock stood still";
        EXPECT_FALSE(deadline.expired());
    }
    sockets.connecting().setSoTimeout(0);
    EXPECT_FALSE(readOne(sockets.connecting())) << "the clock ran on and closed the socket";
    EXPECT_TRUE(deadline.expired());
    CS_SetupDeadline::Pause none(nullptr);
}

} // namespace
