/*
 * Pins down how the Win32-named functions behave on top of POSIX: ticks come from the monotonic
 * clock, thread ids are pthread handles and the last error is errno. The two text conversions are
 * called first with a null target to count and then with a buffer to convert, and both counts
 * include the terminator. Failures return 0, false or null, and the conversion tests also read the
 * reason from GetLastError.
 */
#include "jutl/LookAlikes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(LookAlikes, TickCountIsSixtyFourBitMonotonicMilliseconds)
{
    static_assert(sizeof(GetTickCount()) == 8);
    const unsigned long long first = GetTickCount();
    const unsigned long long second = GetTickCount();
    EXPECT_LE(first, second);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanoseconds are dropped, so this may be up to 999 ms low; the 2000 ms tolerance covers
    // that and the time between the two readings.
    const unsigned long long expected = static_cast<unsigned long long>(now.tv_sec) * 1000ULL;
    EXPECT_NEAR(static_cast<double>(GetTickCount()), static_cast<double>(expected), 2000.0);
}

TEST(LookAlikes, CurrentThreadIdIsThePthreadHandle)
{
    EXPECT_TRUE(pthread_equal(GetCurrentThreadId(), pthread_self()));
    pthread_t other{};
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_FALSE(pthread_equal(other, pthread_self()));
}

TEST(LookAlikes, LastErrorIsThreadLocalErrno)
{
    SetLastError(ENOENT);
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(errno, ENOENT);
    std::thread([] {
        SetLastError(EACCES);
        EXPECT_EQ(GetLastError(), EACCES);
    }).join();
    // The other thread set EACCES in its own errno, so ENOENT is still here.
    EXPECT_EQ(GetLastError(), ENOENT);
}

TEST(LookAlikes, MultiByteToWideCharCountsAndConvertsWithTerminator)
{
    const char* text = "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e";  // a, U+00E9, U+20AC, U+1D11E
    // Ten bytes (1 + 2 + 3 + 4) hold four characters, and the terminator makes five. U+1D11E takes
    // a single element because wchar_t is 32 bits wide here.
    EXPECT_EQ(MultiByteToWideChar(0, 0, text, -1, nullptr, 0), 5);
    wchar_t target[5];
    ASSERT_EQ(MultiByteToWideChar(0, 0, text, -1, target, 5), 5);
    EXPECT_STREQ(target, L"a\u00e9\u20ac\U0001D11E");
    // A bounded source stops after that many bytes.
    ASSERT_EQ(MultiByteToWideChar(0, 0, text, 3, target, 5), 3);
    // Three source bytes are the a and the two-byte U+00E9; the result of 3 counts those two
    // characters plus a terminator that the source range did not contain.
    EXPECT_STREQ(target, L"a\u00e9");
    EXPECT_EQ(MultiByteToWideChar(0, 0, "", -1, nullptr, 0), 1);
}

TEST(LookAlikes, MultiByteToWideCharRespectsTheTargetSize)
{
    wchar_t target[6];
    std::wmemset(target, L'#', 6);
    SetLastError(0);
    // Seven elements are needed and four are offered. The markers at 4 and 5 show that nothing is
    // written past the stated size; what the first four hold after a failure is left open.
    EXPECT_EQ(MultiByteToWideChar(0, 0, "abcdef", -1, target, 4), 0);
    EXPECT_EQ(GetLastError(), ERANGE);
    EXPECT_EQ(target[4], L'#');
    EXPECT_EQ(target[5], L'#');
    // Exactly enough room for the text and its terminator.
    EXPECT_EQ(MultiByteToWideChar(0, 0, "abc", -1, target, 4), 4);
    EXPECT_STREQ(target, L"abc");
}

TEST(LookAlikes, MultiByteToWideCharRefusesInvalidSequences)
{
    struct Case {
        const char* name;
        const char* text;
        int length;
    };
    // The overlong case spells 0x2F in two bytes, and the surrogate case is U+D800 in three.
    // Truncation is tried both ways: a terminator in the middle of a character, and a length of 2
    // that cuts a complete three-byte one.
    const Case cases[] = {
        {"lone continuation", "a\x80z", -1},
        {"bad lead", "\xff", -1},
        {"truncated by terminator", "\xe2\x82", -1},
        {"truncated by length", "\xe2\x82\xac", 2},
        {"overlong", "\xc0\xaf", -1},
        {"surrogate", "\xed\xa0\x80", -1},
    };
    for (const Case& c : cases) {
        wchar_t target[8];
        // Counting must refuse the same input as converting, or a caller would allocate a buffer
        // for text that then fails.
        EXPECT_EQ(MultiByteToWideChar(0, 0, c.text, c.length, nullptr, 0), 0) << c.name;
        EXPECT_EQ(MultiByteToWideChar(0, 0, c.text, c.length, target, 8), 0) << c.name;
        EXPECT_EQ(GetLastError(), EILSEQ) << c.name;
    }
    EXPECT_EQ(MultiByteToWideChar(0, 0, nullptr, -1, nullptr, 0), 0);
}

TEST(LookAlikes, WideCharToMultiByteCountsConvertsAndBounds)
{
    const wchar_t* text = L"a\u00e9\u20ac\U0001D11E";
    // 1 + 2 + 3 + 4 bytes and the terminator.
    EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, nullptr, 0), 11);
    char target[12];
    std::memset(target, '#', sizeof target);
    ASSERT_EQ(WideCharToMultiByte(0, 0, text, -1, target, 11), 11);
    EXPECT_STREQ(target, "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e");
    EXPECT_EQ(target[11], '#');

    std::memset(target, '#', sizeof target);
    // One byte short of the 11 needed.
    EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, target, 10), 0);
    EXPECT_EQ(GetLastError(), ERANGE);
    EXPECT_EQ(target[10], '#');

    const wchar_t unconvertible[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(WideCharToMultiByte(0, 0, unconvertible, -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), EILSEQ);
    // One character is read, and the terminator is added and counted although the source goes on
    // with b.
    EXPECT_EQ(WideCharToMultiByte(0, 0, L"ab", 1, target, 12), 2);
    EXPECT_STREQ(target, "a");
}

TEST(LookAlikes, CreateDirectoryAMakesA0755Directory)
{
    char pattern[] = "/tmp/jutl-dir-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/made";
    // With the mask cleared, the mode bits checked below are the ones the function asked for. The
    // mask belongs to the whole process, so it is put back straight after the call.
    const mode_t old = umask(0);
    EXPECT_TRUE(CreateDirectoryA(path.c_str()));
    umask(old);
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The directory exists by now, so a second call fails.
    EXPECT_FALSE(CreateDirectoryA(path.c_str()));
    EXPECT_FALSE(CreateDirectoryA(nullptr));
    rmdir(path.c_str());
    rmdir(pattern);
}

TEST(LookAlikes, GetProcAddressFindsExportedSymbols)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetProcAddress(self, "malloc"), dlsym(self, "malloc"));
    EXPECT_EQ(GetProcAddress(self, "no_such_symbol_anywhere_here"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "malloc"), nullptr);
    EXPECT_EQ(GetProcAddress(self, nullptr), nullptr);
    dlclose(self);
}

} // namespace
