#pragma once
// Writes typed values in the system's wire encoding to the stream under it (not owned). Each
// value goes down as one block write.

#include "Streams/FilterOutputStream.h"

class DataOutputStream : public FilterOutputStream {
public:
    explicit DataOutputStream(OutputStream* out) : FilterOutputStream(out) {}

    using FilterOutputStream::write;
    void write(unsigned char b) override;
    void write(const unsigned char* b, int n) override;

    virtual void writeBoolean(bool v);
    virtual void writeShort(short v);
    virtual void writeUnsignedShort(unsigned short v);
    // The low 16 bits of the character.
    virtual void writeWChar(wchar_t v);
    virtual void writeInt(int v);
    virtual void writeUnsignedInt(unsigned int v);
    virtual void writeLong(long long v);
    // A zero-terminated string as a 16-bit byte count and modified UTF-8. More than 65535
    // encoded bytes raise UTFFormatException "UTF String length too long" before anything is
    // written; a null string raises NullPointerException.
    virtual void writeUTF(const wchar_t* s);
};
