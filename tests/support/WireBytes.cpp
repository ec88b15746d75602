/*
 * Builds byte sequences for tests by encoding each int and appending the results in order.
 */
#include "tests/support/WireBytes.h"

#include "Streams/WireEncoding.h"

std::vector<unsigned char> wireInt(int value)
{
    unsigned char bytes[wire::kMaxIntBytes];
    // The encoded length varies with the value, so only the first n bytes are kept.
    int n = wire::encodeInt(value, bytes);
    return std::vector<unsigned char>(bytes, bytes + n);
}

std::vector<unsigned char> wireInts(std::initializer_list<int> values)
{
    std::vector<unsigned char> bytes;
    for (int value : values)
        bytes = bytes + wireInt(value);
    return bytes;
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a, std::vector<unsigned char> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
