#pragma once
// An in-process message being read: typed values in the wire encoding from a byte array.

#include "cs/runtime/CS_Stream.h"

#include <memory>

class ByteArrayInputStream;
class DataInputStream;

class CS_InputStream : public CS_Stream {
public:
    // Reads the length bytes at data (not owned, not copied). A null array or a length below
    // 1 gives a message without data.
    CS_InputStream(unsigned char* data, int length);
    ~CS_InputStream() override;
    CS_InputStream(CS_InputStream const&) = delete;
    CS_InputStream& operator=(CS_InputStream const&) = delete;

    // Without data, the byte reads return 0 and readFully stores nothing.
    unsigned char read();
    int read(unsigned char* b, int n);
    void readFully(unsigned char* b, int off, int n);

    // Typed reads of the data stream; without data they raise IOException "End of file".
    bool readBoolean();
    short readShort();
    unsigned short readUnsignedShort();
    wchar_t readChar();
    int readInt();
    long long readLong();
    // A new string, handed back with releaseUTF.
    wchar_t* readUTF();
    void releaseUTF(wchar_t* s);

private:
    DataInputStream& data();

    std::unique_ptr<ByteArrayInputStream> m_bytes;
    std::unique_ptr<DataInputStream> m_data;
};
