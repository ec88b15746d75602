/*
 * Checks the exception classes by building, copying, throwing and catching them. The message tests
 * look at who owns the text, what a null message does and how an index is turned into text. The
 * hierarchy test goes through one template that throws a class by value and catches it through a
 * base class. Objects live on the stack or are thrown by value, so no handler deletes what it
 * catches, not even the one that receives a pointer.
 */
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/SocketException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Throwable, OwnsACopyOfItsMessage)
{
    // The text sits in a writable array so that it can be changed after construction; "later" is
    // as long as "first" and fits in the same six bytes.
    char text[] = "first";
    Throwable original(text);
    std::strcpy(text, "later");
    EXPECT_STREQ(original.getMessage(), "first");

    {
        Throwable copy(original);
        EXPECT_STREQ(copy.getMessage(), "first");
        // Equal text alone would also pass if both objects shared one buffer, so the addresses
        // must differ too.
        EXPECT_NE(copy.getMessage(), original.getMessage());
        copy.setMessage("changed");
        EXPECT_STREQ(copy.getMessage(), "changed");
    }
    EXPECT_STREQ(original.getMessage(), "first");

    Throwable assigned("other");
    assigned = original;
    EXPECT_STREQ(assigned.getMessage(), "first");
    Throwable& same = assigned;
    // Self-assignment, through a reference. An assignment that freed its old text before copying
    // would read freed memory here.
    assigned = same;
    EXPECT_STREQ(assigned.getMessage(), "first");
}

TEST(Throwable, NullMessageStaysNull)
{
    Throwable none;
    EXPECT_EQ(none.getMessage(), nullptr);
    Throwable copy(none);
    EXPECT_EQ(copy.getMessage(), nullptr);
    IOException io(nullptr);
    EXPECT_EQ(io.getMessage(), nullptr);
}

TEST(Throwable, RaiseThrowsAPointerToItself)
{
    // Declared outside the try block so that it is still alive in the handler, which receives its
    // address and not a copy.
    IOException failure("gone");
    try {
        failure.raise();
        FAIL() << "raise returned";
    } catch (Throwable* caught) {
        EXPECT_EQ(caught, &failure);
        EXPECT_STREQ(caught->getMessage(), "gone");
    }
}

TEST(Exceptions, IndexConstructorsFormatTheIndex)
{
    EXPECT_STREQ(ArrayIndexOutOfBoundsException(7).getMessage(), "Array index out of range: 7");
    EXPECT_STREQ(ArrayIndexOutOfBoundsException(-12).getMessage(), "Array index out of range: -12");
    EXPECT_STREQ(StringIndexOutOfBoundsException(0).getMessage(), "String index out of range: 0");
    EXPECT_STREQ(ArrayIndexOutOfBoundsException("socketRead").getMessage(), "socketRead");
}

// Each class is caught by the handler of every class above it and keeps its message.
template <class Thrown, class Handler>
void expectCaughtAs()
{
    // If Handler is not a base of Thrown, the exception leaves this function and the test fails
    // with it.
    try {
        throw Thrown("text");
    } catch (const Handler& caught) {
        EXPECT_STREQ(caught.getMessage(), "text");
        return;
    }
}

TEST(Exceptions, TreeFollowsTheClassHierarchy)
{
    expectCaughtAs<OutOfMemoryError, Error>();
    expectCaughtAs<OutOfMemoryError, Throwable>();
    expectCaughtAs<DataFormatException, Exception>();
    expectCaughtAs<IllegalArgumentException, Exception>();
    expectCaughtAs<NullPointerException, Exception>();
    expectCaughtAs<ArrayIndexOutOfBoundsException, IndexOutOfBoundsException>();
    expectCaughtAs<StringIndexOutOfBoundsException, IndexOutOfBoundsException>();
    expectCaughtAs<IndexOutOfBoundsException, Exception>();
    expectCaughtAs<EOFException, IOException>();
    expectCaughtAs<FileNotFoundException, IOException>();
    expectCaughtAs<InterruptedIOException, IOException>();
    expectCaughtAs<ProtocolException, IOException>();
    expectCaughtAs<SyncFailedException, IOException>();
    expectCaughtAs<UnknownHostException, IOException>();
    expectCaughtAs<UTFFormatException, IOException>();
    expectCaughtAs<SocketException, IOException>();
    expectCaughtAs<BindException, SocketException>();
    expectCaughtAs<ConnectException, SocketException>();
    expectCaughtAs<NoRouteToHostException, SocketException>();
    expectCaughtAs<NoRouteToHostException, Exception>();
    // The inner parentheses keep the comma of the template arguments from splitting the macro
    // argument.
    EXPECT_FALSE((std::is_base_of_v<Exception, Error>));
    EXPECT_FALSE((std::is_base_of_v<IOException, DataFormatException>));
}

} // namespace
