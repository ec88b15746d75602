/*
 * Checks the product string table and the single process-wide instance that serves it. Strings are
 * read by id, either as a pointer or as a copy into a narrow or wide buffer of the caller.
 * getProductBrander(0) makes the instance when there is none, while the form without an argument
 * only returns what exists. Creation leaves a result code behind that is read or cleared
 * separately, so the order of those calls matters in the tests.
 */
#include "pbr/VRpbr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Each test runs in a process of its own (ctest), so the first use in a test makes the instance.

TEST(VRpbr, StringsOfTheClientAndTheEndOfTheTable)
{
    VRpbr* brander = VRpbr::getProductBrander(0);
    ASSERT_NE(brander, nullptr);
    EXPECT_STREQ(brander->getString(VRpbr::Blank), " ");
    EXPECT_STREQ(brander->getString(VRpbr::FirmShortName), "Marquel");
    EXPECT_STREQ(brander->getString(VRpbr::DataDirectoryWord), "zu-vovezu");
    EXPECT_STREQ(brander->getString(VRpbr::ProductName), "Marquel Tolvane");
    EXPECT_NE(brander->getString(VRpbr::LastStringId), nullptr);
    // An id past the table gives null here, whereas the buffer forms turn the same id into an
    // empty string.
    EXPECT_EQ(brander->getString(static_cast<VRpbr::VRpbr_RES_ID>(33)), nullptr);
    EXPECT_EQ(brander->getImage(VRpbr::ProductName), nullptr);
}

TEST(VRpbr, BufferFormsCutAndTerminate)
{
    VRpbr* brander = VRpbr::getProductBrander(0);
    struct Case {
        unsigned int id;
        unsigned long size;
        const char* expected;
    };
    // The size includes the terminator: the 15 characters of the product name need 16, a size of
    // 15 drops the last letter, and a size of 1 leaves room for the terminator alone.
    for (const Case& c : {Case{VRpbr::ProductName, 4, "Mar"}, Case{VRpbr::ProductName, 16, "Marquel Tolvane"},
                          Case{VRpbr::ProductName, 15, "Marquel Tolvan"}, Case{33, 16, ""},
                          Case{VRpbr::FirmShortName, 1, ""}}) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(brander->getString(static_cast<VRpbr::VRpbr_RES_ID>(c.id), buffer, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.id << " " << c.size;
        // The buffer was filled with 'x', so the element just past the given size shows whether
        // the copy stayed inside it.
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past size " << c.size;

        wchar_t wide[32];
        std::wmemset(wide, L'x', 32);
        // For the wide form the size counts wchar_t elements, not bytes; the same sizes therefore
        // give the same cuts.
        brander->getString(static_cast<VRpbr::VRpbr_RES_ID>(c.id), wide, c.size);
        EXPECT_EQ(std::wstring(wide), std::wstring(c.expected, c.expected + std::strlen(c.expected)));
        EXPECT_EQ(wide[c.size], L'x');
    }
    char untouched = 'x';
    // With size 0 not even a terminator is written, and the buffer pointer still comes back.
    EXPECT_EQ(brander->getString(VRpbr::ProductName, &untouched, 0), &untouched);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(brander->getString(VRpbr::ProductName, static_cast<char*>(nullptr), 8), nullptr);
}

TEST(VRpbr, CreationCodes)
{
    struct Case {
        int mode;
        int code;
    };
    for (const Case& c : {Case{1, VRpbr::ModeReserved}, Case{3, VRpbr::ModeTooHigh}, Case{-1, VRpbr::ModeTooHigh}}) {
        EXPECT_EQ(VRpbr::create(c.mode), nullptr);
        EXPECT_EQ(VRpbr::getSelfDX_Code(), c.code) << c.mode;
        EXPECT_EQ(VRpbr::getProductBrander(), nullptr);
    }
    VRpbr* made = VRpbr::create(2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(VRpbr::clearSelfDX_Code(), VRpbr::Success);
    EXPECT_EQ(VRpbr::create(0), nullptr);
    // clearSelfDX_Code() returns the code of the refused second creation and resets it, so the
    // next read gives Success. The refusal leaves the first instance in place.
    EXPECT_EQ(VRpbr::clearSelfDX_Code(), VRpbr::InstanceExists);
    EXPECT_EQ(VRpbr::getSelfDX_Code(), VRpbr::Success);
    EXPECT_EQ(VRpbr::getProductBrander(0), made);
}

TEST(VRpbr, PlainFunctionMakesTheInstance)
{
    ASSERT_EQ(VRpbr::getProductBrander(), nullptr);
    char buffer[64];
    EXPECT_STREQ(VRpbr_getString(VRpbr::DataDirectoryWord, buffer, sizeof buffer), "zu-vovezu");
    EXPECT_NE(VRpbr::getProductBrander(), nullptr);
}

// Racing first uses make one instance, and destroy() while another thread reads the strings
// leaves the instance in place (ASan flags a freed instance).
TEST(VRpbr, OneInstanceForTheProcessWhateverTheThreadsDo)
{
    constexpr int kThreads = 8;
    std::vector<VRpbr*> seen(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the slots are read after the joins, so the vector
    // needs no lock.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] {
            for (int round = 0; round < 200; ++round) {
                VRpbr* brander = VRpbr::getProductBrander(0);
                char buffer[32];
                if (brander == nullptr || std::strcmp(brander->getString(VRpbr::ProductName, buffer, 32), "Marquel Tolvane"))
                    return;
                seen[i] = brander;
                // Rounds 0, 50, 100 and 150 call destroy(), 32 calls over the eight threads, mixed
                // with the reads of the others.
                if (round % 50 == 0)
                    VRpbr::destroy();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // A thread that stops in its first round leaves its slot null, which shows up here as a second
    // distinct value or as a null one.
    std::set<VRpbr*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
    EXPECT_EQ(VRpbr::getProductBrander(), *distinct.begin());
}
