/*
 * Checks what the stream base classes do when a subclass supplies little more than a single-byte
 * read. A scripted input stream plays back bytes and failures, and counts the calls that reach it,
 * while block reads and skips run through the inherited defaults. The filter tests put a wrapper
 * over a scripted or recording stream and look at what passes through, including what happens to
 * buffered bytes on close.
 */
#include "Streams/BufferedOutputStream.h"
#include "Streams/FilterInputStream.h"
#include "Streams/FilterOutputStream.h"
#include "Streams/IOException.h"
#include "tests/Streams/support/RecordingOutputStream.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Outside the range 0 to 255, so it cannot be mistaken for a scripted byte.
constexpr int Raise = -1;

// A stream that implements only read(): it plays a script of bytes and IOExceptions (Raise), then
// delivers 0xFF like a byte-array stream at its end. It records the sizes of the block reads
// that reach it through the defaults.
class ScriptedInputStream : public InputStream {
public:
    explicit ScriptedInputStream(std::deque<int> script) : m_script(std::move(script)) {}

    using InputStream::read;
    unsigned char read() override
    {
        ++reads;
        // The end can be read again and again. A caller cannot tell it from a scripted 0xFF, so
        // scripts here avoid that byte.
        if (m_script.empty())
            return 0xFF;
        const int next = m_script.front();
        // Removed before the throw, so a failure is delivered once and a later read goes on with
        // the next entry.
        m_script.pop_front();
        if (next == Raise)
            throw IOException("broken");
        return static_cast<unsigned char>(next);
    }

    int read(unsigned char* b, int off, int n) override
    {
        // Notes the size, then lets the inherited version do the work, which fetches its bytes
        // through read() above.
        requests.push_back(n);
        return InputStream::read(b, off, n);
    }

    int reads = 0;
    std::vector<int> requests;

private:
    std::deque<int> m_script;
};

TEST(InputStreamDefaults, BlockReadOfNothingDoesNotRead)
{
    ScriptedInputStream in({0x41});
    unsigned char b[4] = {};
    EXPECT_EQ(in.read(b, 0, 0), 0);
    // A negative count is treated like zero: the result is 0 and the waiting byte stays unread.
    EXPECT_EQ(in.read(b, 0, -3), 0);
    EXPECT_EQ(in.reads, 0);
}

TEST(InputStreamDefaults, BlockReadStopsAtTheEndByte)
{
    ScriptedInputStream in({0x41, 0x42});
    // The 0x77 filler shows that the end byte is not stored: after two bytes b[2] must still be
    // 0x77 and not 0xFF.
    unsigned char b[8] = {0, 0, 0x77, 0x77, 0x77, 0, 0, 0};
    EXPECT_EQ(in.read(b, 0, 5), 2);
    EXPECT_EQ(b[0], 0x41);
    EXPECT_EQ(b[1], 0x42);
    EXPECT_EQ(b[2], 0x77);
    // With the end reached before the first byte, the result is -1 and not 0, and the buffer is
    // untouched.
    EXPECT_EQ(in.read(b, 0, 5), -1);
    EXPECT_EQ(b[0], 0x41);
}

TEST(InputStreamDefaults, BlockReadStoresAtTheOffset)
{
    ScriptedInputStream in({1, 2, 3});
    unsigned char b[6] = {};
    EXPECT_EQ(in.read(b, 3, 3), 3);
    EXPECT_EQ((std::vector<unsigned char>(b, b + 6)), (std::vector<unsigned char>{0, 0, 0, 1, 2, 3}));
}

TEST(InputStreamDefaults, FailureAfterTheFirstByteEndsTheBlockRead)
{
    // Once a byte has been stored, the failure is swallowed and the count so far is returned, so
    // that byte is not lost. With nothing stored yet, the exception reaches the caller, as the
    // second stream shows.
    ScriptedInputStream in({0x41, Raise, 0x43});
    unsigned char b[4] = {};
    EXPECT_EQ(in.read(b, 0, 4), 1);
    EXPECT_EQ(b[0], 0x41);

    ScriptedInputStream first({Raise});
    EXPECT_THROW(first.read(b, 0, 4), IOException);
}

TEST(InputStreamDefaults, SkipReadsInBoundedPieces)
{
    // With pieces of at most 4096 bytes, skipping 10000 takes at least three block reads. This
    // also empties the script, so the next skip meets the end at once.
    ScriptedInputStream in(std::deque<int>(10000, 7));
    EXPECT_EQ(in.skip(10000), 10000);
    ASSERT_FALSE(in.requests.empty());
    for (int request : in.requests)
        EXPECT_LE(request, 4096);
    EXPECT_EQ(in.skip(5), -1);
    EXPECT_EQ(in.skip(0), 0);
}

TEST(InputStreamDefaults, SkipStopsAtAShortRead)
{
    // A huge request must neither allocate its size nor read on past what the stream gave.
    ScriptedInputStream in(std::deque<int>(5000, 7));
    // 5000 bytes do not fit in one piece of 4096, so the result is a sum over several reads.
    EXPECT_EQ(in.skip(0x7fffffff), 5000);
    EXPECT_EQ(in.skip(-1), 0);
}

TEST(InputStreamDefaults, NoMarkSupport)
{
    ScriptedInputStream in({});
    EXPECT_FALSE(in.markSupported());
    EXPECT_EQ(in.available(), 0);
    // mark() is accepted silently even though it is not supported; it is reset() that throws.
    in.mark(10);
    try {
        in.reset();
        FAIL();
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "mark/reset not supported");
    }
}

TEST(FilterInputStream, ShortBlockReadUsesTheFiltersOwnBlockRead)
{
    // Only the three-argument read is overridden. The two-argument call must go through it, giving
    // 3 * 2 = 6 in the last place; a filter that passed the short form straight to the inner
    // stream would leave 3.
    struct Doubling : FilterInputStream {
        using FilterInputStream::FilterInputStream;
        using FilterInputStream::read;
        int read(unsigned char* b, int off, int n) override
        {
            const int got = FilterInputStream::read(b, off, n);
            // At the end of the stream got is -1, so the loop does nothing and the -1 is passed
            // on.
            for (int i = 0; i < got; ++i)
                b[off + i] = static_cast<unsigned char>(b[off + i] * 2);
            return got;
        }
    };
    ScriptedInputStream in({1, 2, 3});
    Doubling filter(&in);
    unsigned char b[3] = {};
    EXPECT_EQ(filter.read(b, 3), 3);
    EXPECT_EQ(b[2], 6);
}

TEST(FilterOutputStream, ForwardsAndCloseSendsNothingHeld)
{
    RecordingOutputStream sink;
    FilterOutputStream filter(&sink);
    const unsigned char bytes[] = {1, 2, 3, 4};
    filter.write(0x09);
    // Offset 1 and length 2 select the bytes 2 and 3; the two-argument form below starts at the
    // front and sends 1.
    filter.write(bytes, 1, 2);
    filter.write(bytes, 1);
    filter.flush();
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{0x09, 2, 3, 1}));
    EXPECT_EQ(sink.flushes, 1);

    RecordingOutputStream below;
    BufferedOutputStream held(&below, 16);
    // Two bytes fit in the 16-byte buffer, so they are still held when close() comes. It closes
    // the stream below once without sending them.
    held.write(bytes, 0, 2);
    held.close();
    EXPECT_TRUE(below.bytes.empty());
    EXPECT_EQ(below.closes, 1);
}

} // namespace
