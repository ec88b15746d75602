#pragma once
// Reads typed values in the system's wire encoding from the stream under it (not owned).
// Exceptions of that stream pass through unchanged, except in readInt (see there).

#include "Streams/FilterInputStream.h"

#include "jutl/UTL_String.h"

class DataInputStream : public FilterInputStream {
public:
    explicit DataInputStream(InputStream* in) : FilterInputStream(in) {}

    unsigned char read() override;
    int read(unsigned char* b, int n) override;
    int read(unsigned char* b, int off, int n) override;

    // Exactly n bytes from b[off], through as many block reads as it takes. The end of the
    // data, or a block read that makes no progress, raises IOException "End of file".
    virtual void readFully(unsigned char* b, int off, int n);
    // One byte; any byte other than 0 is true.
    virtual bool readBoolean();
    virtual short readShort();
    virtual unsigned short readUnsignedShort();
    // A 16-bit character, zero-extended.
    virtual wchar_t readWChar();
    // A variable-length int, read byte by byte with read(). A failure derived from Exception
    // is raised again as a plain Exception with the same message.
    virtual int readInt();
    virtual long long readLong();
    // A new zero-terminated array that the caller hands back with releaseUTF. Malformed input
    // raises UTFFormatException "Badly formatted string"; an array that cannot be allocated
    // OutOfMemoryError "DataInputStream::readUTF()".
    virtual wchar_t* readUTF();
    virtual void releaseUTF(wchar_t* s);
    // Bytes up to and including a newline (0x0A), or up to the end of the data.
    virtual UTL_String readSimpleString();
};
