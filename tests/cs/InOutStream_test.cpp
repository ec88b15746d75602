/*
 * Sends 100000 patterned bytes through one pipe, mixing single-byte and block writes on one thread
 * with partial reads on another, and then checks that a byte written before close can still be
 * read after it.
 */
#include "cs/component/InOutStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(InOutStream, CarriesBytesFromAWriterThreadToAReaderThread)
{
    InOutStream pipe;
    // More than the ring holds, so that the writer waits for the reader.
    std::vector<unsigned char> sent(100000);
    // Adding i >> 8 shifts the pattern from one 256-byte block to the next, so a lost or repeated
    // block shows up.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<unsigned char>(i * 31 + (i >> 8));
    std::thread writer([&] {
        OutputStream& out = pipe;
        size_t put = 0;
        int step = 1;
        while (put < sent.size()) {
            int const n = static_cast<int>(std::min<size_t>(static_cast<size_t>(step), sent.size() - put));
            if (n == 1)
                out.write(sent[put]);
            else
                out.write(sent.data(), static_cast<int>(put), n);
            put += static_cast<size_t>(n);
            // The steps run 1, 8, 15 and so on and never exceed 5006, so write boundaries fall at
            // varying positions.
            step = step % 5000 + 7;
        }
    });
    InputStream& in = pipe;
    std::vector<unsigned char> received(sent.size());
    size_t got = 0;
    while (got < received.size()) {
        int const n = in.read(received.data(), static_cast<int>(got), static_cast<int>(received.size() - got));
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    writer.join();
    EXPECT_EQ(received, sent);

    pipe.write(0x41);
    pipe.close();
    EXPECT_EQ(in.available(), 0);  // the default of an input stream
    EXPECT_EQ(pipe.read(), 0x41);
}
