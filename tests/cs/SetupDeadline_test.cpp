#include "cs/CS_SetupDeadline.h"

#include "Streams/Exception.h"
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
    CS_SetupDeadline deadline(&sockets.connecting(), 100);
    EXPECT_FALSE(readOne(sockets.connecting())) << "the read blocked until the deadline closed the socket";
    EXPECT_TRUE(deadline.expired());
}

TEST(SetupDeadline, ASetUpDoneInTimeLeavesTheSocketAsItWas)
{
    LoopbackSockets sockets;
    {
        CS_SetupDeadline deadline(&sockets.connecting(), 60000);
        unsigned char byte = 7;
        sockets.accepting().getOutputStream()->write(&byte, 0, 1);
        EXPECT_TRUE(readOne(sockets.connecting()));
        EXPECT_FALSE(deadline.expired());
    }
    unsigned char byte = 8;
    sockets.accepting().getOutputStream()->write(&byte, 0, 1);
    EXPECT_TRUE(readOne(sockets.connecting())) << "disarmed: the socket stays open";
    CS_SetupDeadline unbounded(&sockets.connecting(), CS_SetupDeadline::Unbounded);
    EXPECT_FALSE(unbounded.expired());
}

} // namespace
