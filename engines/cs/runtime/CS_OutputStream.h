#pragma once
// An in-process message being built: typed values in the wire encoding into a growing array.

#include "cs/runtime/CS_Stream.h"

#include <memory>

class ByteArrayOutputStream;
class DataOutputStream;

class CS_OutputStream : public CS_Stream {
public:
    CS_OutputStream();
    ~CS_OutputStream() override;
    CS_OutputStream(CS_OutputStream const&) = delete;
    CS_OutputStream& operator=(CS_OutputStream const&) = delete;

    void write(unsigned char b);
    void write(unsigned char const* b, int n);
    void writeBoolean(bool v);
    void writeShort(short v);
    void writeUnsignedShort(unsigned short v);
    void writeChar(wchar_t v);
    void writeInt(int v);
    void writeUnsignedInt(unsigned int v);
    void writeLong(long long v);
    void writeUTF(wchar_t const* s);

    // Bytes written.
    int getSize() const;
    // Copies at most n of the bytes written into b; returns the count copied.
    int toByteArray(unsigned char* b, int n) const;
    // Empties the message and clears its tags.
    void reset();

private:
    std::unique_ptr<ByteArrayOutputStream> m_bytes;
    std::unique_ptr<DataOutputStream> m_data;
};
