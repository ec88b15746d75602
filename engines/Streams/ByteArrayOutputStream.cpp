/*
 * Collects written bytes in one array, tracked by a fill count and a capacity. Both writes go
 * through append, which grows an array the stream owns and refuses to outgrow a caller's.
 * setByteArray can switch from an owned array to a caller's, but nothing switches back.
 */
#include "Streams/ByteArrayOutputStream.h"

#include "Streams/IOException.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kDefaultCapacity = 32;

} // namespace

ByteArrayOutputStream::ByteArrayOutputStream() : ByteArrayOutputStream(kDefaultCapacity) {}

ByteArrayOutputStream::ByteArrayOutputStream(int n)
    : m_array(new unsigned char[static_cast<std::size_t>(std::max(n, 0))]),
      m_capacity(std::max(n, 0)),
      m_size(0),
      m_owned(true)
{
}

ByteArrayOutputStream::ByteArrayOutputStream(unsigned char* buf, int n)
    : m_array(buf), m_capacity(n), m_size(0), m_owned(false)
{
}

ByteArrayOutputStream::~ByteArrayOutputStream()
{
    if (m_owned)
        delete[] m_array;
}

void ByteArrayOutputStream::write(unsigned char b)
{
    append(&b, 1);
}

void ByteArrayOutputStream::write(const unsigned char* b, int off, int n)
{
    if (n > 0)
        append(b + off, n);
}

void ByteArrayOutputStream::append(const unsigned char* b, int n)
{
    // Added in 64 bits, so a size near INT_MAX cannot wrap to a negative sum and pass the capacity
    // check.
    const long long needed = static_cast<long long>(m_size) + n;
    if (needed > m_capacity) {
        if (!m_owned)
            throw IOException("Exceeds length of unowned buffer");
        if (needed > INT_MAX)
            throw OutOfMemoryError("ByteArrayOutputStream::write ()");
        // Doubling keeps repeated small writes from copying each time; the needed size wins when
        // larger. With capacity 32 and size 30, a write of 100 gives 130, not 64.
        const int grown = static_cast<int>(std::min<long long>(
            std::max<long long>(2LL * m_capacity, needed), INT_MAX));
        // Allocated before the old array is freed, so a failed allocation leaves the contents
        // intact.
        auto* array = new unsigned char[static_cast<std::size_t>(grown)];
        if (m_size > 0)
            std::memcpy(array, m_array, static_cast<std::size_t>(m_size));
        delete[] m_array;
        m_array = array;
        m_capacity = grown;
    }
    if (m_array == nullptr)
        return;
    std::memcpy(m_array + m_size, b, static_cast<std::size_t>(n));
    m_size += n;
}

void ByteArrayOutputStream::writeTo(OutputStream* out)
{
    out->write(m_array, 0, m_size);
}

void ByteArrayOutputStream::reset()
{
    m_size = 0;
}

unsigned char* ByteArrayOutputStream::getByteArray(int* capacity) const
{
    if (capacity != nullptr)
        *capacity = m_capacity;
    return m_array;
}

bool ByteArrayOutputStream::setByteArray(unsigned char* buf, int n)
{
    // Refused while bytes are held, because the switch does not carry them over.
    if (buf == nullptr || m_size != 0)
        return false;
    if (m_owned)
        delete[] m_array;
    m_array = buf;
    m_capacity = n;
    m_owned = false;
    return true;
}
