#include "platform/process/Descriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// A pipe holds far less than the text, so both sides go through many partial transfers.
TEST(Descriptors, WriteAllAndReadAllMoveTheWholeTextThroughAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::string text(3 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7 + i / 4096);
    bool written = false;
    std::thread writer([&] {
        written = writeAll(fds[1], text.data(), text.size());
        ::close(fds[1]);
    });
    std::string const read = readAll(fds[0]);
    writer.join();
    ::close(fds[0]);
    EXPECT_TRUE(written);
    EXPECT_EQ(read, text);
}

TEST(Descriptors, FailuresReportTheSystemError)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[1]);
    EXPECT_EQ(readAll(fds[0]), "");
    errno = 0;
    EXPECT_FALSE(writeAll(fds[0], "x", 1));
    EXPECT_EQ(errno, EBADF);
    ::close(fds[0]);
    EXPECT_TRUE(writeAll(-1, "", 0));
}

} // namespace
