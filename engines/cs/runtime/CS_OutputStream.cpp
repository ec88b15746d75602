/*
 * Builds a message by passing typed values to a DataOutputStream that encodes them into an owned
 * ByteArrayOutputStream. Size and content are read back from the byte array, not from the encoder.
 * A reset empties the array and the inherited tags together, so one object can carry several
 * messages in turn.
 */
#include "cs/runtime/CS_OutputStream.h"

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DataOutputStream.h"

#include <algorithm>
#include <cstring>

// m_bytes is declared before m_data, so it exists when the encoder takes its raw pointer and is
// destroyed after the encoder.
CS_OutputStream::CS_OutputStream()
    : m_bytes(std::make_unique<ByteArrayOutputStream>()), m_data(std::make_unique<DataOutputStream>(m_bytes.get()))
{
}

CS_OutputStream::~CS_OutputStream() = default;

void CS_OutputStream::write(unsigned char b)
{
    m_data->write(b);
}

void CS_OutputStream::write(unsigned char const* b, int n)
{
    m_data->write(b, n);
}

void CS_OutputStream::writeBoolean(bool v)
{
    m_data->writeBoolean(v);
}

void CS_OutputStream::writeShort(short v)
{
    m_data->writeShort(v);
}

void CS_OutputStream::writeUnsignedShort(unsigned short v)
{
    m_data->writeUnsignedShort(v);
}

void CS_OutputStream::writeChar(wchar_t v)
{
    m_data->writeWChar(v);
}

void CS_OutputStream::writeInt(int v)
{
    m_data->writeInt(v);
}

void CS_OutputStream::writeUnsignedInt(unsigned int v)
{
    m_data->writeUnsignedInt(v);
}

void CS_OutputStream::writeLong(long long v)
{
    m_data->writeLong(v);
}

void CS_OutputStream::writeUTF(wchar_t const* s)
{
    m_data->writeUTF(s);
}

int CS_OutputStream::getSize() const
{
    return m_bytes->size();
}

int CS_OutputStream::toByteArray(unsigned char* b, int n) const
{
    if (b == nullptr || n <= 0)
        return 0;
    // With 10 bytes written, n = 4 copies 4 and n = 64 copies 10.
    int const count = std::min(n, m_bytes->size());
    std::memcpy(b, m_bytes->getByteArray(nullptr), static_cast<size_t>(count));
    return count;
}

void CS_OutputStream::reset()
{
    m_bytes->reset();
    clearTags();
}
