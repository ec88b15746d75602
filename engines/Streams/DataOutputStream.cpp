/*
 * Encodes values into temporaries and passes them to m_out at once, so bytes go down in call order
 * and nothing needs flushing here. Signed shorts and wide characters go through writeUnsignedShort
 * and longs through writeInt, so a change to either encoding reaches them too.
 */
#include "Streams/DataOutputStream.h"

#include "Streams/IOException.h"
#include "Streams/WireEncoding.h"

#include <cwchar>
#include <vector>

void DataOutputStream::write(unsigned char b)
{
    m_out->write(b);
}

void DataOutputStream::write(const unsigned char* b, int n)
{
    m_out->write(b, n);
}

void DataOutputStream::writeBoolean(bool v)
{
    m_out->write(wire::encodeBoolean(v));
}

void DataOutputStream::writeShort(short v)
{
    writeUnsignedShort(static_cast<unsigned short>(v));
}

void DataOutputStream::writeUnsignedShort(unsigned short v)
{
    unsigned char b[wire::kShortBytes];
    wire::encodeShort(v, b);
    m_out->write(b, wire::kShortBytes);
}

void DataOutputStream::writeWChar(wchar_t v)
{
    writeUnsignedShort(static_cast<unsigned short>(v));
}

void DataOutputStream::writeInt(int v)
{
    unsigned char b[wire::kMaxIntBytes];
    // The encoder fills b and returns the length used; both happen before write runs, whatever the
    // order of the arguments.
    m_out->write(b, wire::encodeInt(v, b));
}

void DataOutputStream::writeUnsignedInt(unsigned int v)
{
    unsigned char b[wire::kMaxUnsignedIntBytes];
    m_out->write(b, wire::encodeUnsignedInt(v, b));
}

void DataOutputStream::writeLong(long long v)
{
    // High half first, as readLong expects. These are two writes, so a failure in the second
    // leaves the first already handed down.
    writeInt(wire::longHigh(v));
    writeInt(wire::longLow(v));
}

void DataOutputStream::writeUTF(const wchar_t* s)
{
    if (s == nullptr)
        throw NullPointerException("DataOutputStream::writeUTF ()");
    const std::size_t n = std::wcslen(s);
    const std::size_t count = wire::utfLength(s, n);
    // Must come before the cast to 16 bits, which would turn a count of 65536 into 0.
    if (count > static_cast<std::size_t>(wire::kMaxUTFBytes))
        throw UTFFormatException("UTF String length too long");
    // Count and text share one buffer so that they go down in a single write; an empty string
    // sends just the count.
    std::vector<unsigned char> bytes(wire::kShortBytes + count);
    wire::encodeShort(static_cast<std::uint16_t>(count), bytes.data());
    wire::encodeUTFChars(s, n, bytes.data() + wire::kShortBytes);
    m_out->write(bytes.data(), static_cast<int>(bytes.size()));
}
