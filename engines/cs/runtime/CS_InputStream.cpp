/*
 * Reads typed values from a caller's byte array through two stacked streams, which are made only
 * when there is data. A missing data stream is the one mark of an empty message: the byte reads
 * test for it themselves, while the typed reads go through data(), which throws.
 */
#include "cs/runtime/CS_InputStream.h"

#include "Streams/ByteArrayInputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/IOException.h"
#include "Streams/StringAllocator.h"

CS_InputStream::CS_InputStream(unsigned char* data, int length)
{
    if (data == nullptr || length < 1)
        return;
    m_bytes = std::make_unique<ByteArrayInputStream>(data, length);
    // The data stream is given a raw pointer to the byte stream, so the byte stream is made first;
    // members are destroyed in reverse order of declaration, so it also goes last.
    m_data = std::make_unique<DataInputStream>(m_bytes.get());
}

CS_InputStream::~CS_InputStream() = default;

DataInputStream& CS_InputStream::data()
{
    if (!m_data)
        throw IOException("End of file");
    return *m_data;
}

unsigned char CS_InputStream::read()
{
    return m_data ? m_data->read() : 0;
}

int CS_InputStream::read(unsigned char* b, int n)
{
    return m_data ? m_data->read(b, n) : 0;
}

void CS_InputStream::readFully(unsigned char* b, int off, int n)
{
    if (m_data)
        m_data->readFully(b, off, n);
}

bool CS_InputStream::readBoolean()
{
    return data().readBoolean();
}

short CS_InputStream::readShort()
{
    return data().readShort();
}

unsigned short CS_InputStream::readUnsignedShort()
{
    return data().readUnsignedShort();
}

wchar_t CS_InputStream::readChar()
{
    return data().readWChar();
}

int CS_InputStream::readInt()
{
    return data().readInt();
}

long long CS_InputStream::readLong()
{
    return data().readLong();
}

wchar_t* CS_InputStream::readUTF()
{
    return data().readUTF();
}

void CS_InputStream::releaseUTF(wchar_t* s)
{
    StringAllocator::release(s);
}
