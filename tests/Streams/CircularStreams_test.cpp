#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/tagBUFFERINFO.h"
#include "tests/Streams/support/StreamTestHelpers.h"
#include "tests/support/FragmentingInputStream.h"

#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "jutl/Synchronized.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned int kShortWait = 50;
constexpr unsigned int kLongWait = 30000;

// A ring as its owner sets it up: storage, record, mutex, two signals and both ends.
struct Ring {
    explicit Ring(int size, unsigned int readerWait = kLongWait, unsigned int writerWait = kLongWait)
        : storage(static_cast<std::size_t>(size), 0xEE),
          info{0, 0, size, 0, storage.data(), 0},
          reader(readerWait),
          writer(writerWait)
    {
        reader.init(&mutex, &space, &data, &info);
        writer.init(&mutex, &space, &data, &info);
    }

    // Positions and writer-waiting as read under the ring's mutex.
    tagBUFFERINFO snapshot()
    {
        Synchronized lock(mutex);
        return info;
    }

    void place(int readPosition, int writePosition)
    {
        info.readPosition = readPosition;
        info.writePosition = writePosition;
    }

    Bytes storage;
    tagBUFFERINFO info;
    Mutex mutex;
    Signal space;
    Signal data;
    CircularByteArrayInputStream reader;
    CircularByteArrayOutputStream writer;
};

// Waits, with a generous bound, until another thread has brought the ring into a state.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(CircularStreams, FullRingMakesTheWriterWaitForTheReader)
{
    Ring ring(8);
    for (int i = 0; i < 7; ++i)
        ring.writer.write(static_cast<unsigned char>(i));
    EXPECT_EQ(ring.reader.available(), 7);

    auto eighth = std::async(std::launch::async, [&] { ring.writer.write(7); });
    ASSERT_TRUE(eventually([&] { return ring.snapshot().writerWaiting == 1; }));
    EXPECT_EQ(ring.reader.read(), 0);
    eighth.get();
    EXPECT_EQ(ring.snapshot().writerWaiting, 0);
    unsigned char b[8];
    EXPECT_EQ(ring.reader.read(b, 0, 8), 7);
    EXPECT_EQ(Bytes(b, b + 7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST(CircularStreams, WriterGivesUpAfterItsTimeOut)
{
    Ring ring(8, kLongWait, kShortWait);
    const Bytes seven = countingBytes(7);
    ring.writer.write(seven.data(), 0, 7);
    EXPECT_EQ(messageOf([&] { ring.writer.write(9); }), "Output buffer full timeout.");
    // A block write keeps what it copied before it gave up.
    Ring partly(8, kLongWait, kShortWait);
    const Bytes twelve = countingBytes(12);
    EXPECT_EQ(messageOf([&] { partly.writer.write(twelve.data(), 0, 12); }), "Output buffer full timeout.");
    EXPECT_EQ(partly.snapshot().writePosition, 7);
    EXPECT_EQ(partly.snapshot().writerWaiting, 0);
    unsigned char b[8];
    EXPECT_EQ(partly.reader.read(b, 0, 8), 7);
    EXPECT_EQ(Bytes(b, b + 7), seven);
}

TEST(CircularStreams, BlockWriteWrapsAroundTheEnd)
{
    Ring ring(8);
    ring.place(6, 6);
    const Bytes five = {10, 11, 12, 13, 14};
    ring.writer.write(five.data(), 0, 5);
    EXPECT_EQ(ring.storage[6], 10);
    EXPECT_EQ(ring.storage[7], 11);
    EXPECT_EQ(Bytes(ring.storage.begin(), ring.storage.begin() + 3), (Bytes{12, 13, 14}));
    EXPECT_EQ(ring.storage[3], 0xEE);
    EXPECT_EQ(ring.snapshot().writePosition, 3);
    unsigned char b[5];
    EXPECT_EQ(ring.reader.read(b, 0, 5), 5);
    EXPECT_EQ(Bytes(b, b + 5), five);
    EXPECT_EQ(ring.snapshot().readPosition, 3);
}

// An owner that sets its ring up anew (fresh record, both ends bound again) gets the bytes at the
// start of the storage, wherever the ends stood before.
TEST(CircularStreams, ARingSetUpAgainStartsWhereItsRecordSays)
{
    Ring ring(8, kShortWait);
    const Bytes five = countingBytes(5);
    ring.writer.write(five.data(), 0, 5);
    unsigned char b[8];
    EXPECT_EQ(ring.reader.read(b, 0, 8), 5);

    ring.info = tagBUFFERINFO{0, 0, 8, 0, ring.storage.data(), 0};
    ring.reader.init(&ring.mutex, &ring.space, &ring.data, &ring.info);
    ring.writer.init(&ring.mutex, &ring.space, &ring.data, &ring.info);
    const Bytes three = {30, 31, 32};
    ring.writer.write(three.data(), 0, 3);
    EXPECT_EQ(Bytes(ring.storage.begin(), ring.storage.begin() + 3), three);
    EXPECT_EQ(ring.snapshot().writePosition, 3);
    EXPECT_EQ(ring.reader.read(b, 0, 8), 3);
    EXPECT_EQ(Bytes(b, b + 3), three);
}

TEST(CircularStreams, BlockReadTakesWhatIsThereOrOneByteOnceDataArrives)
{
    Ring ring(16);
    const Bytes bytes = countingBytes(5);
    ring.writer.write(bytes.data(), 0, 3);
    unsigned char b[100];
    EXPECT_EQ(ring.reader.read(b, 0, 100), 3);

    ring.data.set();  // cleared by the reader once it waits
    auto read = std::async(std::launch::async, [&] { return ring.reader.read(b, 0, 100); });
    ASSERT_TRUE(eventually([&] { return ring.data.wait(0) == WAIT_TIMEOUT; }));
    ring.writer.write(bytes.data(), 0, 5);
    EXPECT_EQ(read.get(), 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(ring.reader.available(), 4);
}

TEST(CircularStreams, ZeroByteReadWaitsForData)
{
    Ring ring(16, kShortWait);
    unsigned char b[1];
    EXPECT_EQ(messageOf([&] { ring.reader.read(b, 0, 0); }), "Input timeout.");
    EXPECT_EQ(messageOf([&] { ring.reader.read(); }), "Input timeout.");
    ring.writer.write(1);
    EXPECT_EQ(ring.reader.read(b, 0, 0), 0);
    EXPECT_EQ(ring.reader.available(), 1);

    Ring waiting(16);
    waiting.data.set();
    auto read = std::async(std::launch::async, [&] { return waiting.reader.read(b, 0, 0); });
    ASSERT_TRUE(eventually([&] { return waiting.data.wait(0) == WAIT_TIMEOUT; }));
    waiting.writer.write(2);
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(waiting.reader.available(), 1);
}

TEST(CircularStreams, SkipTakesWhatIsThereAcrossTheEnd)
{
    Ring ring(8);
    ring.place(6, 1);
    EXPECT_EQ(ring.reader.skip(5), 3);
    EXPECT_EQ(ring.snapshot().readPosition, 1);
    EXPECT_EQ(ring.reader.skip(5), 0);
    EXPECT_EQ(ring.reader.skip(-1), 0);
}

TEST(CircularStreams, ClosingTheReaderWakesItsWaitAndLeavesTheBytes)
{
    Ring ring(16);
    ring.data.set();
    auto read = std::async(std::launch::async, [&] { return messageOf([&] { ring.reader.read(); }); });
    ASSERT_TRUE(eventually([&] { return ring.data.wait(0) == WAIT_TIMEOUT; }));
    ring.reader.close();
    EXPECT_EQ(read.get(), "The stream has been closed.");

    ring.writer.write(42);
    EXPECT_EQ(ring.reader.read(), 42);
    EXPECT_EQ(messageOf([&] { ring.reader.read(); }), "The stream has been closed.");
    EXPECT_EQ(messageOf([&] { ring.reader.available(); }), "The stream has been closed.");
    EXPECT_EQ(messageOf([&] { ring.reader.skip(1); }), "The stream has been closed.");
}

TEST(CircularStreams, ClosingTheWriterWakesItsWait)
{
    Ring ring(8);
    const Bytes bytes = countingBytes(10);
    auto write = std::async(std::launch::async, [&] { return messageOf([&] { ring.writer.write(bytes.data(), 0, 10); }); });
    ASSERT_TRUE(eventually([&] { return ring.snapshot().writerWaiting != 0; }));
    EXPECT_EQ(ring.snapshot().writerWaiting, 3);  // half the ring at most, the 3 still to go
    ring.writer.close();
    EXPECT_EQ(write.get(), "The stream has been closed.");
    EXPECT_EQ(ring.reader.available(), 7);
    EXPECT_EQ(ring.snapshot().writerWaiting, 0);
    // A closed writer that finds room still writes.
    unsigned char b[7];
    ring.reader.read(b, 0, 7);
    ring.writer.write(1);
    EXPECT_EQ(ring.reader.read(), 1);
}

TEST(CircularStreams, GoneRingIsReportedByEveryOperation)
{
    Ring ring(8);
    ring.writer.write(1);
    ring.info.data = nullptr;
    unsigned char b[4];
    const std::vector<std::function<void()>> operations = {
        [&] { ring.reader.read(); },
        [&] { ring.reader.read(b, 0, 4); },
        [&] { ring.reader.read(b, 0, 0); },
        [&] { ring.reader.available(); },
        [&] { ring.reader.skip(1); },
        [&] { ring.writer.write(2); },
        [&] { ring.writer.write(b, 0, 4); },
        [&] { ring.reader.read(nullptr, 0, 2); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(messageOf(operation), "The peer has terminated.");

    CircularByteArrayInputStream unbound;
    CircularByteArrayOutputStream unboundWriter;
    EXPECT_EQ(messageOf([&] { unbound.read(); }), "The peer has terminated.");
    EXPECT_EQ(messageOf([&] { unboundWriter.write(1); }), "The peer has terminated.");
}

TEST(CircularStreams, WriteFromASourceGoesOnAfterShortReads)
{
    Ring ring(32);
    FragmentingInputStream source(countingBytes(40), 3);
    ring.writer.write(&source, 20);
    EXPECT_EQ(source.position(), 20u);
    unsigned char b[32];
    EXPECT_EQ(ring.reader.read(b, 0, 32), 20);
    EXPECT_EQ(Bytes(b, b + 20), countingBytes(20));
    ring.writer.write(&source, 1);
    EXPECT_EQ(ring.reader.read(), 20);

    // A source that ends early leaves what it gave in the ring.
    FragmentingInputStream shortSource(countingBytes(5), 2);
    EXPECT_EQ(messageOf([&] { ring.writer.write(&shortSource, 10); }), "End of file");
    EXPECT_EQ(ring.reader.read(b, 0, 32), 5);
    EXPECT_EQ(Bytes(b, b + 5), countingBytes(5));
}

// Each round the reader falls asleep on the empty ring before the writer writes, and the writer
// then falls asleep on the full ring before the reader reads on: a wake-up lost on either side
// leaves that end asleep until its time-out.
TEST(CircularStreams, FullAndEmptyRingsWakeTheirSleepingPeerInEveryRound)
{
    constexpr int kSize = 64;
    constexpr int kRoundBytes = kSize - 1 + kSize / 2;
    constexpr int kRounds = 300;
    constexpr unsigned int kWakeWait = 5000;
    const auto roundBytes = [](int round) {
        Bytes bytes(kRoundBytes);
        for (int i = 0; i < kRoundBytes; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(round * 7 + i);
        return bytes;
    };
    Ring ring(kSize, kWakeWait, kWakeWait);
    auto writer = std::async(std::launch::async, [&] {
        for (int round = 0; round < kRounds; ++round) {
            if (!eventually([&] { return ring.snapshot().readerWaiting == 1; }))
                return round;
            const Bytes bytes = roundBytes(round);
            ring.writer.write(bytes.data(), 0, kRoundBytes);
        }
        return kRounds;
    });
    for (int round = 0; round < kRounds; ++round) {
        unsigned char b[kSize];
        ASSERT_EQ(ring.reader.read(b, 0, kSize), 1) << round;
        Bytes got(b, b + 1);
        ASSERT_TRUE(eventually([&] { return ring.snapshot().writerWaiting != 0; })) << round;
        while (got.size() < kRoundBytes) {
            const int n = ring.reader.read(b, 0, std::min<int>(kSize, kRoundBytes - static_cast<int>(got.size())));
            got.insert(got.end(), b, b + n);
        }
        ASSERT_EQ(got, roundBytes(round)) << round;
    }
    EXPECT_EQ(writer.get(), kRounds);
}

TEST(CircularStreams, TwoThreadsPassEveryByteInOrder)
{
    for (int size : {8, 64, 4096}) {
        Ring ring(size);
        std::mt19937 generator(static_cast<unsigned>(size));
        Bytes message(300000);
        for (auto& b : message)
            b = static_cast<unsigned char>(generator());

        auto writer = std::async(std::launch::async, [&] {
            std::mt19937 sizes(1);
            for (std::size_t at = 0; at < message.size();) {
                const int n = std::min<int>(static_cast<int>(sizes() % 700), static_cast<int>(message.size() - at));
                if (n == 1)
                    ring.writer.write(message[at]);
                else
                    ring.writer.write(message.data(), static_cast<int>(at), n);
                at += static_cast<std::size_t>(n);
            }
        });
        Bytes got;
        got.reserve(message.size());
        std::mt19937 sizes(2);
        unsigned char b[1000];
        while (got.size() < message.size()) {
            const int wanted = static_cast<int>(sizes() % 1000);
            if (wanted == 1) {
                got.push_back(ring.reader.read());
                continue;
            }
            const int n = ring.reader.read(b, 0, wanted);
            got.insert(got.end(), b, b + n);
        }
        writer.get();
        EXPECT_EQ(got, message) << size;
    }
}

} // namespace
