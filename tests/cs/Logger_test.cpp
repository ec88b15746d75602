/*
 * Checks the logger through a recording subclass that keeps collected messages in pending and
 * flushed ones in written. The record calls collect, and the log calls flush what was collected
 * before adding their own message. Hex dumps are compared piece by piece, since the logger sends a
 * dump as many small messages. The last tests cover loggers that throw and the process-wide
 * logger, which getLogger supplies, setLogger replaces and shutdown drops. Those tests end with a
 * shutdown so that no logger stays installed for the next one.
 */
#include "cs/runtime/Logger.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Type = corvane::Logger::Type;

std::vector<std::wstring> texts(const std::vector<RecordingLogger::Message>& messages, size_t from = 0)
{
    // Starting at from lets a caller skip the header message and compare just the dump rows.
    std::vector<std::wstring> out;
    for (size_t i = from; i < messages.size(); ++i)
        out.push_back(messages[i].text);
    return out;
}

class ThrowingLogger : public corvane::Logger {
public:
    // Fails for any message, so an exception that escapes must have passed through the public
    // logging call under test.
    void recordMessage(Type, unsigned int, const wchar_t*, va_list) override { throw std::runtime_error("full"); }
};

struct LoggerReset {
    // Done in a destructor so that the shared logger is dropped even when an ASSERT leaves the
    // test early.
    ~LoggerReset() { corvane::Logger::shutdown(); }
};

} // namespace

TEST(Logger, HexDumpOfTwentyBytesInPieces)
{
    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    unsigned char data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<unsigned char>('A' + i);
    // These three bytes probe the text column: 0x7F and 0x00 are shown as dots, while the blank
    // 0x20 is kept.
    data[1] = 0x7F;
    data[2] = 0x20;
    data[17] = 0x00;
    logger->logHex(7, data, sizeof data, L"dump of %d", 20);

    const auto& m = logger->written;
    // One header, then a full row of offset, 16 bytes and text, then a row of offset, 4 bytes, 12
    // fillers and text: 37 messages.
    ASSERT_EQ(m.size(), 1u + 1 + 16 + 1 + 1 + 4 + 12 + 1);
    EXPECT_EQ(m[0].type, Type::Hex);
    EXPECT_EQ(m[0].id, 7u);
    EXPECT_EQ(m[0].text, L"dump of 20");
    // Bytes 3 to 15 are 'D' to 'P'; 0x7F shows as "." and 0x20 as a blank.
    std::vector<std::wstring> expected = {L"  0000 ", L" 41", L" 7f", L" 20", L" 44", L" 45", L" 46",
                                          L" 47",    L" 48", L" 49", L" 4a", L" 4b", L" 4c", L" 4d",
                                          L" 4e",    L" 4f", L" 50"};
    expected.push_back(L"  A. DEFGHIJKLMNOP\n");
    expected.push_back(L"  0010 ");
    for (const wchar_t* piece : {L" 51", L" 00", L" 53", L" 54"})
        expected.push_back(piece);
    // The 12 missing bytes are filled with three blanks, the width of " 51", so the text column
    // lines up with the full row.
    for (int i = 0; i < 12; ++i)
        expected.push_back(L"   ");
    expected.push_back(L"  Q.ST\n");
    EXPECT_EQ(texts(m, 1), expected);
    // Just the header has the type Hex; the pieces of the rows are traces.
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_EQ(m[i].type, Type::Trace) << i;
}

TEST(Logger, HexTypesAndTheEmptyDump)
{
    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    const unsigned char byte = 0x01;
    // Without an id the header becomes an Info message with id 0.
    logger->logHex(&byte, 1, L"x");
    EXPECT_EQ(logger->written.front().type, Type::Info);
    EXPECT_EQ(logger->written.front().id, 0u);
    logger->written.clear();

    // The record variant keeps the id but gives its header the type Trace, not Hex.
    logger->recordHex(9, &byte, 1, L"x");
    EXPECT_EQ(logger->written.front().type, Type::Trace);
    EXPECT_EQ(logger->written.front().id, 9u);
    logger->written.clear();

    // A null buffer with length 0 gives the header and one line naming the length, with no rows.
    logger->logHex(3, nullptr, 0, L"none");
    ASSERT_EQ(logger->written.size(), 2u);
    EXPECT_EQ(logger->written[1].text, L"  INVALID LENGTH BUFFER: 0");

    // A full last row has no filler.
    logger->written.clear();
    unsigned char row[16] = {};
    logger->logHex(1, row, sizeof row, L"row");
    EXPECT_EQ(logger->written.size(), 1u + 1 + 16 + 1);
    EXPECT_EQ(logger->written.back().text, L"  ................\n");
}

TEST(Logger, RecordCollectsAndLogFlushes)
{
    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    logger->recordWarning(12, L"%s and %hs", L"wide", "narrow");
    logger->recordInfo(L"info");
    EXPECT_EQ(logger->pending.size(), 2u);
    EXPECT_TRUE(logger->written.empty());
    // The log call writes the two pending messages first, in the order they were recorded, and its
    // own message last.
    logger->logError(L"error %u", 4u);
    ASSERT_EQ(logger->written.size(), 3u);
    EXPECT_EQ(logger->written[0].type, Type::Warning);
    EXPECT_EQ(logger->written[0].id, 12u);
    EXPECT_EQ(logger->written[0].text, L"wide and narrow");
    EXPECT_EQ(logger->written[1].type, Type::Info);
    EXPECT_EQ(logger->written[2].type, Type::Error);
    EXPECT_EQ(logger->written[2].text, L"error 4");

    // The member pointer type selects the overloads that take an id before the format, so one loop
    // can run all five levels.
    const struct {
        void (corvane::Logger::*log)(unsigned int, const wchar_t*, ...);
        Type type;
    } cases[] = {
        {&corvane::Logger::logDebug, Type::Debug},     {&corvane::Logger::logInfo, Type::Info},
        {&corvane::Logger::logTrace, Type::Trace},     {&corvane::Logger::logWarning, Type::Warning},
        {&corvane::Logger::logError, Type::Error},
    };
    for (const auto& c : cases) {
        logger->written.clear();
        (logger.get()->*c.log)(5, L"n=%d", 1);
        ASSERT_EQ(logger->written.size(), 1u);
        EXPECT_EQ(logger->written[0].type, c.type);
        EXPECT_EQ(logger->written[0].id, 5u);
        EXPECT_EQ(logger->written[0].text, L"n=1");
    }
}

TEST(Logger, NeverThrowsToItsCaller)
{
    CS_RCPtr<ThrowingLogger*> logger(new ThrowingLogger);
    EXPECT_NO_THROW(logger->logError(L"x"));
    EXPECT_NO_THROW(logger->recordHex(nullptr, 0, L"x"));
    // Declared after logger and so destroyed before it: the shared logger is shut down while this
    // test still holds its own reference.
    LoggerReset reset;
    corvane::Logger::setLogger(logger);
    // The static entry points must hold back the exception as well, not just calls on the object.
    EXPECT_NO_THROW(corvane::Logger::Default::logWarning(3, L"x"));
}

TEST(Logger, DefaultLoggerLifecycle)
{
    LoggerReset reset;
    // Starts from a known state, whichever logger an earlier test left behind.
    corvane::Logger::shutdown();
    EXPECT_NO_THROW(corvane::Logger::Default::logError(L"nobody listens %d", 1));
    // After a shutdown getLogger still supplies a logger, and a second call returns the same one.
    const CS_RCPtr<corvane::Logger*> first = corvane::Logger::getLogger();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(corvane::Logger::getLogger() == first);

    CS_RCPtr<RecordingLogger*> recording(new RecordingLogger);
    corvane::Logger::setLogger(recording);
    corvane::Logger::Default::recordTrace(4, L"kept");
    // Flushes "kept" into written. The next message is still pending when it is discarded, so the
    // hex header follows "kept" directly.
    corvane::Logger::Default::logRecordedMessages();
    corvane::Logger::Default::recordError(L"dropped");
    corvane::Logger::Default::discardRecordedMessages();
    const unsigned char byte = 0x41;
    corvane::Logger::Default::logHex(8, &byte, 1, L"hex");
    ASSERT_GE(recording->written.size(), 2u);
    EXPECT_EQ(recording->written[0].text, L"kept");
    // The static logHex gives its header the type Trace, where the member function with an id
    // gives Hex.
    EXPECT_EQ(recording->written[1].type, Type::Trace);
    EXPECT_EQ(recording->written[1].id, 8u);
    EXPECT_EQ(recording->discards, 1);

    corvane::Logger::shutdown();
    const CS_RCPtr<corvane::Logger*> fresh = corvane::Logger::getLogger();
    EXPECT_FALSE(fresh.isNull());
    // Both first and recording are still held here, so the new logger cannot reuse their addresses
    // and the comparisons mean what they say.
    EXPECT_FALSE(fresh == first);
    EXPECT_FALSE(fresh == CS_RCPtr<corvane::Logger*>(recording));
}
