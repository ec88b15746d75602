/*
 * Decodes typed values from m_in in two ways: fixed-size values come through readFully, while
 * readInt and readUTF pull single bytes through the virtual read(). This layer holds no bytes
 * back, so values must be read in the order they were written. After a failure part way, the bytes
 * already taken are gone from the stream.
 */
#include "Streams/DataInputStream.h"

#include "Streams/IOException.h"
#include "Streams/StringAllocator.h"
#include "Streams/WireEncoding.h"

#include <memory>
#include <string>

unsigned char DataInputStream::read()
{
    return m_in->read();
}

int DataInputStream::read(unsigned char* b, int n)
{
    return m_in->read(b, n);
}

int DataInputStream::read(unsigned char* b, int off, int n)
{
    return m_in->read(b, off, n);
}

void DataInputStream::readFully(unsigned char* b, int off, int n)
{
    int got = 0;
    // A short read resumes at off + got; with n of 0 or less the stream is not touched.
    while (got < n) {
        const int count = m_in->read(b, off + got, n - got);
        if (count <= 0)
            throw IOException("End of file");
        got += count;
    }
}

bool DataInputStream::readBoolean()
{
    unsigned char b;
    readFully(&b, 0, 1);
    return b != 0;
}

short DataInputStream::readShort()
{
    return static_cast<short>(readUnsignedShort());
}

unsigned short DataInputStream::readUnsignedShort()
{
    unsigned char b[wire::kShortBytes];
    readFully(b, 0, wire::kShortBytes);
    return wire::decodeShort(b);
}

wchar_t DataInputStream::readWChar()
{
    return static_cast<wchar_t>(readUnsignedShort());
}

int DataInputStream::readInt()
{
    // The new exception carries just the message, so handlers for a derived type do not match
    // failures from readInt or readLong.
    try {
        return wire::decodeInt([this] { return read(); });
    } catch (const Exception& e) {
        throw Exception(e.getMessage());
    }
}

long long DataInputStream::readLong()
{
    // Separate statements fix the order, high half first; as arguments of one call the two reads
    // could run in either order.
    const int high = readInt();
    const int low = readInt();
    return wire::joinLong(high, low);
}

wchar_t* DataInputStream::readUTF()
{
    const int count = readUnsignedShort();
    // The count is in encoded bytes, at least one per character, so count + 1 elements also fit
    // the terminator. The unique_ptr releases the array if decoding throws.
    std::unique_ptr<wchar_t[], void (*)(wchar_t*)> s(StringAllocator::alloc(count + 1),
                                                     StringAllocator::release);
    if (s == nullptr)
        throw OutOfMemoryError("DataInputStream::readUTF()");
    int length = 0;
    if (wire::decodeUTF(count, [this] { return read(); }, s.get(), &length) != wire::UTFResult::Ok)
        throw UTFFormatException("Badly formatted string");
    s[length] = 0;
    return s.release();
}

void DataInputStream::releaseUTF(wchar_t* s)
{
    StringAllocator::release(s);
}

UTL_String DataInputStream::readSimpleString()
{
    std::string text;
    unsigned char c = 0;
    // The newline is stored before it ends the loop. Zero bytes are skipped, as c_str() would
    // otherwise appear to end at the first one.
    while (c != '\n' && read(&c, 0, 1) > 0) {
        if (c != 0)
            text.push_back(static_cast<char>(c));
    }
    return UTL_String(text.c_str());
}
