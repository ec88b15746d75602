#pragma once
// Small helpers shared by the stream tests.

#include "Streams/InputStream.h"

#include <functional>
#include <string>
#include <vector>

// The message of the Throwable that action raises, "" for one without a message, or
// "<nothing raised>".
std::string messageOf(const std::function<void()>& action);

// n bytes counting up from 0 (wrapping at 256).
std::vector<unsigned char> countingBytes(int n);

// A source that never makes progress: every block read returns 0 bytes.
class StalledInputStream : public InputStream {
public:
    using InputStream::read;
    unsigned char read() override { return 0; }
    int read(unsigned char*, int, int) override
    {
        ++calls;
        return 0;
    }

    int calls = 0;
};
