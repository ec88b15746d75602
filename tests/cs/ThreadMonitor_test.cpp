/*
 * These tests pin down the byte layout, status codes and thread rules of a monitor that records
 * situations, and the growth and reuse of the pool that hands monitors out. Most of them send a
 * format and its arguments through situation(), read the record back with byteArray() and compare
 * it with words built by items(). A record opens with three words: module, situation id and last
 * error. Tagged items follow: 'm' for a situation header, 's' for text, 'u' and 'd' for integers.
 * The order of calls matters, since the flags decide whether a call continues the record or
 * replaces it.
 */
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Turns a variable argument list into the va_list that recordSituation takes. The arguments must
// match the format in type and width, because nothing checks them on the way through the ellipsis.
int situation(CS_ThreadMonitor* monitor, unsigned int flags, long module, int id, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int status = monitor->recordSituation(flags, module, id, format, args);
    va_end(args);
    return status;
}

// An empty result stands for any non-zero status of toByteArray. A written record has at least its
// three leading words, so a failure cannot compare equal to an expected record.
Bytes byteArray(CS_ThreadMonitor* monitor)
{
    Bytes out(CS_ThreadMonitor::kByteArraySize);
    int length = 0;
    if (monitor->toByteArray(out.data(), &length) != 0)
        return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

// The little-endian bytes of 32-bit items.
Bytes items(std::initializer_list<unsigned int> values)
{
    Bytes out;
    for (unsigned int v : values) {
        // The lowest byte goes first: 0x2B6A becomes 6A 2B 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<unsigned char>(v >> shift));
    }
    return out;
}

class ThreadMonitorTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on an
    // initialized pool.
    void SetUp() override { ASSERT_EQ(pool.initialize(0xFFFF, -1), 0); }

    CS_ThreadMonitorPool pool;
};

} // namespace

TEST_F(ThreadMonitorTest, NarrowTextAndHexArgumentsInTheByteArray)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    // The last error in the third word comes from flag 0x2: the tests that pass only 0x8 leave
    // that word at 0. The whole record is 52 bytes: 12 leading, 12 for 'm', 8 + 12 for the text
    // and 8 for the integer.
    ASSERT_EQ(situation(monitor, 0x2, 0x80000080, 11114, L"%hs failed at %x", "ab", 0x1F), 0);

    // Hand-decoded: module 0x80000080, situation 11114 (0x2B6A), last error 11114; then the
    // header item 'm', a text item 's' of 12 bytes ("ab" and its terminator, four bytes per
    // character), and the hex value as an unsigned item 'u'.
    const Bytes expected = {
        0x80, 0x00, 0x00, 0x80, 0x6A, 0x2B, 0x00, 0x00, 0x6A, 0x2B, 0x00, 0x00,
        0x6D, 0x00, 0x00, 0x00, 0x6A, 0x2B, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80,
        0x73, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
        0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x75, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(byteArray(monitor), expected);

    // The receiving side's inverse gives back the same record.
    CS_ThreadMonitor copy;
    ASSERT_EQ(copy.fromByteArray(expected.data(), static_cast<int>(expected.size())), 0);
    EXPECT_EQ(byteArray(&copy), expected);
    EXPECT_EQ(copy.getLastError(), 11114u);
    EXPECT_EQ(copy.getLastSituationId(), 11114u);
}

TEST_F(ThreadMonitorTest, ConversionsTakeTheirArgumentsInTheirOwnWidth)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    // Each conversion must take exactly its own argument, or all the later items shift. The *
    // width takes the 3 and records nothing, so only 42 appears; 1.5 is taken but leaves no item;
    // %% takes nothing. Integers keep their low 32 bits: 9999999999 is 0x2540BE3FF and is recorded
    // as 0x540BE3FF. %S reads narrow text here, while %s and %ls read wide text.
    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 3012, L"%08X|%-5d|%*d|%.2f|%lu|%0x|%c|%p|%%|%ls|%S|%lld|%s", 0xABCDu,
                        -7, 3, 42, 1.5, 9999999999UL, 0x10u, L'Z', reinterpret_cast<void*>(0x1234), L"w", "n",
                        -2LL, L"end"),
              0);
    Bytes expected = items({0x80000080, 3012, 0, 'm', 3012, 0x80000080, 'u', 0xABCD, 'd', 0xFFFFFFF9, 'd', 42,
                            'u', 0x540BE3FF, 'u', 0x10, 'u', 'Z', 'u', 0x1234, 's', 8, 'w', 0, 's', 8, 'n', 0, 'd',
                            0xFFFFFFFE, 's', 16, 'e', 'n', 'd', 0});
    EXPECT_EQ(byteArray(monitor), expected);
}

TEST_F(ThreadMonitorTest, NotAConversionKeepsWhatWasRecorded)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    // Reading the format stops at %y, so the second %d and its argument 2 leave no item. The call
    // still reports 0 and the first item stays.
    EXPECT_EQ(situation(monitor, 0x8, 0x80000080, 5, L"%d then %y %d", 1, 2), 0);
    EXPECT_EQ(byteArray(monitor), items({0x80000080, 5, 0, 'm', 5, 0x80000080, 'd', 1}));
}

TEST_F(ThreadMonitorTest, AppendFlagContinuesTheRecordAndANewSituationReplacesIt)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    // Bit 0x40000000 continues the record, and on an empty record it simply starts one. The second
    // call adds its own 'm' item and puts 3020 in the leading words, but the last error stays
    // 11021 because 0x40000010 lacks bit 0x2.
    ASSERT_EQ(situation(monitor, 0x4000000A, 0x80000080, 11021, L"%d", 5), 0);
    ASSERT_EQ(situation(monitor, 0x40000010, 0x80000080, 3020, L"%s", L"T"), 0);
    EXPECT_EQ(byteArray(monitor), items({0x80000080, 3020, 11021, 'm', 11021, 0x80000080, 'd', 5, 'm', 3020,
                                         0x80000080, 's', 8, 'T', 0}));

    // Without the append bit the earlier items are dropped. A null format is accepted and leaves
    // just the 'm' item, while the last error survives the replacement.
    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 77, nullptr), 0);
    EXPECT_EQ(byteArray(monitor), items({0x80000080, 77, 11021, 'm', 77, 0x80000080}));
}

TEST_F(ThreadMonitorTest, FailuresClearTheWholeRecord)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 1, L"%d", 1), 0);
    const std::wstring longText(1100, L'x');
    // 1100 characters and the terminator take 4404 bytes at four bytes each, too many for the
    // record. The append bit is set, so the check that follows shows that the earlier, valid item
    // is lost too.
    EXPECT_EQ(situation(monitor, 0x40000008, 0x80000080, 2, L"%s", longText.c_str()), 27);
    EXPECT_FALSE(monitor->hasRecord());

    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 1, nullptr), 0);
    // The cast picks the text overload; a bare nullptr would not say which pointer type is meant.
    EXPECT_EQ(monitor->recordArgument(0x8, 0x80000080, static_cast<const wchar_t*>(nullptr)), 39);
    EXPECT_FALSE(monitor->hasRecord());

    // Fill the record with integers up to its last item; the next one does not fit.
    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 1, nullptr), 0);
    int status = 0;
    int appended = 0;
    // The loop ends only when a call fails, so it depends on the monitor refusing an item that
    // does not fit.
    while ((status = monitor->recordArgument(0x8, 0x80000080, 7)) == 0)
        ++appended;
    EXPECT_EQ(status, 27);
    // The 'm' item takes 12 bytes and each integer 8, a tag and a value. The three leading words
    // are not counted in kRecordSize.
    EXPECT_EQ(appended, (CS_ThreadMonitor::kRecordSize - 12) / 8);
    EXPECT_FALSE(monitor->hasRecord());
}

TEST_F(ThreadMonitorTest, OnlyTheOwnerThreadRecords)
{
    CS_ThreadMonitor* monitor = pool.getMonitor();
    ASSERT_EQ(situation(monitor, 0x8, 0x80000080, 1, nullptr), 0);
    int status = -1;
    // join() comes before status is read, so the two threads do not race on it. The refused call
    // also clears the record that the owner had made.
    std::thread([&] { status = situation(monitor, 0x8, 0x80000080, 2, L"%d", 3); }).join();
    EXPECT_EQ(status, 48);
    EXPECT_FALSE(monitor->hasRecord());
}

TEST_F(ThreadMonitorTest, MasksDecideWhatIsAppended)
{
    // 11 is 0x8 + 0x2 + 0x1. That covers both low bits of 0x4000000A, and the append bit plays no
    // part in the decision.
    pool.setResponseMask(11);
    EXPECT_TRUE(pool.isResponseEnabled(0x8));
    EXPECT_FALSE(pool.isResponseEnabled(0x10));
    EXPECT_FALSE(pool.isResponseEnabled(0x18)); // tested as 0x10
    EXPECT_TRUE(pool.isResponseEnabled(0x4000000A));
    pool.setResponseMask(0x3);
    EXPECT_FALSE(pool.isResponseEnabled(0x8));
    EXPECT_FALSE(pool.isResponseEnabled(0xA)) << "a debug bit the mask lacks refuses";
    EXPECT_TRUE(pool.isResponseEnabled(0x2));

    // The top bit of a module number does not count as a match: even with a full mask 0x80000000
    // is refused, having no other bit set. With mask 0x80, module 0x80000800 shares no bit with
    // it.
    pool.setModuleMask(0xFFFFFFFF);
    EXPECT_TRUE(pool.isModuleEnabled(0x80000080));
    EXPECT_FALSE(pool.isModuleEnabled(0x80000000));
    pool.setModuleMask(0x80);
    EXPECT_FALSE(pool.isModuleEnabled(0x80000800));

    // A disabled situation still becomes the last error, but appends nothing.
    CS_ThreadMonitor* monitor = pool.getMonitor();
    // The response mask 0x3 still lets 0x2 through, so it is the module mask 0x80 that disables
    // this situation. A disabled call reports 0, which means that success does not prove something
    // was recorded.
    EXPECT_EQ(situation(monitor, 0x2, 0x80000800, 3014, L"%d", 1), 0);
    EXPECT_FALSE(monitor->hasRecord());
    EXPECT_EQ(monitor->getLastError(), 3014u);
    EXPECT_EQ(monitor->recordArgument(0x2, 0x80000800, 5), 0);
    EXPECT_FALSE(monitor->hasRecord());
}

TEST_F(ThreadMonitorTest, ByteArrayArguments)
{
    CS_ThreadMonitor monitor;
    unsigned char target[CS_ThreadMonitor::kByteArraySize];
    int length = 0;
    EXPECT_EQ(monitor.toByteArray(nullptr, &length), 39);
    EXPECT_EQ(monitor.toByteArray(target, nullptr), 39);
    // Status 49 means there is no record to write. It shows only once both pointers are valid.
    EXPECT_EQ(monitor.toByteArray(target, &length), 49);

    const Bytes big(CS_ThreadMonitor::kByteArraySize + 1, 0);
    const struct {
        const unsigned char* source;
        int length;
        // fromByteArray judges the pointer and the length, not the content: zeros are accepted
        // from 12 bytes, the three leading words, up to 4096. The buffer is one byte longer than
        // the maximum, which gives the 4097 case real memory behind it.
        int status;
    } cases[] = {
        {nullptr, 20, 39}, {big.data(), -1, 39}, {big.data(), 11, 39}, {big.data(), 4097, 27}, {big.data(), 12, 0},
        {big.data(), 4096, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitor.fromByteArray(c.source, c.length), c.status) << c.length;
}

TEST_F(ThreadMonitorTest, RenderingBoundsTheCountsOfARecordFromOutside)
{
    const struct {
        Bytes record;
        int status;
    } cases[] = {
        {items({0x80, 1, 0, 'm', 1, 0x80, 'd', 5}), 0},
        {items({0x80, 1, 0, 'm', 1, 0x80, 's', 0x7FFFFFFF, 'a', 0}), 27},
        {items({0x80, 1, 0, 'm', 1, 0x80, 's', 0xFFFFFFF8, 'a', 0}), 27},
        {items({0x80, 1, 0, 'm', 1, 0x80, 's', 6, 'a', 0}), 39},
        {items({0x80, 1, 0, 'm', 1, 0x80, 's', 0, 'a', 0}), 39},
        {items({0x80, 1, 0, 'm', 1}), 27},
        {items({0x80, 1, 0, 'm', 1, 0x80, 'd'}), 27},
        {items({0x80, 1, 0, 'm', 1, 0x80, 'q', 1}), 39},
    };
    CS_ThreadMonitor* monitor = pool.getMonitor();
    for (const auto& c : cases) {
        ASSERT_EQ(monitor->fromByteArray(c.record.data(), static_cast<int>(c.record.size())), 0);
        EXPECT_EQ(monitor->respondToSituation(), c.status) << c.record.size();
    }
    // A record filled to its last byte ends at its end.
    Bytes full = items({0x80, 1, 0, 'm', 1, 0x80});
    // The first 24 bytes and 509 items of 8 bytes make exactly 4096.
    while (full.size() < static_cast<size_t>(CS_ThreadMonitor::kByteArraySize))
        for (unsigned char b : items({'u', 9}))
            full.push_back(b);
    ASSERT_EQ(monitor->fromByteArray(full.data(), static_cast<int>(full.size())), 0);
    EXPECT_EQ(monitor->respondToSituation(), 27) << "the rendered line outgrows its 1023 characters";
}

TEST_F(ThreadMonitorTest, PoolGrowsByTenAndFreedMonitorsPassTheirLastErrorOn)
{
    EXPECT_EQ(pool.getCapacity(), 10);
    constexpr int kThreads = 11;
    std::barrier allHaveOne(kThreads);
    std::vector<CS_ThreadMonitor*> monitors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            monitors[i] = pool.getMonitor();
            EXPECT_TRUE(pool.getMonitor() == monitors[i]);
            // The barrier keeps each thread alive until all eleven hold a monitor, so none can be
            // handed on early and the eleventh forces the pool from 10 to 20.
            allHaveOne.arrive_and_wait();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.getCapacity(), 20);
    for (int i = 0; i < kThreads; ++i)
        for (int j = i + 1; j < kThreads; ++j)
            EXPECT_NE(monitors[i], monitors[j]);

    CS_ThreadMonitor* first = nullptr;
    std::thread([&] {
        first = pool.getMonitor();
        first->setLastError(77);
        // Flag 0x8 leaves the last error at 77. onThreadDetach then has both a record to clear and
        // a last error to keep.
        ASSERT_EQ(situation(first, 0x8, 0x80000080, 1, nullptr), 0);
        pool.onThreadDetach();
    }).join();
    EXPECT_TRUE(first->isFree());
    EXPECT_FALSE(first->hasRecord());

    // The pool's own threads' monitors are not free (they were never detached), so a new thread
    // takes the one just freed.
    CS_ThreadMonitor* second = nullptr;
    unsigned int inherited = 0;
    std::thread([&] {
        second = pool.getMonitor();
        inherited = second->getLastError();
    }).join();
    EXPECT_EQ(second, first);
    EXPECT_EQ(inherited, 77u);
}

TEST(ThreadMonitorPool, UninitialisedPoolGivesTheGhost)
{
    CS_ThreadMonitorPool pool;
    CS_ThreadMonitor* ghost = pool.getMonitor();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(situation(ghost, 0x8, 0x80000080, 1, L"%d", 2), 48);
    EXPECT_EQ(ghost->recordArgument(0x8, 0x80000080, L"text"), 0);
    EXPECT_FALSE(ghost->hasRecord());
    ghost->setLastError(12);
    unsigned int seen = 0;
    std::thread([&] { seen = pool.getMonitor()->getLastError(); }).join();
    EXPECT_EQ(seen, 12u);
}
