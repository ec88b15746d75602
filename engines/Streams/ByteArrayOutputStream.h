#pragma once
// Output stream into a byte array: an array of its own that grows as needed, or a caller's
// array of fixed capacity, which it never grows nor frees.

#include "Streams/OutputStream.h"

class ByteArrayOutputStream : public OutputStream {
public:
    // An array of its own of 32 bytes.
    ByteArrayOutputStream();
    // An array of its own of n bytes.
    explicit ByteArrayOutputStream(int n);
    // The caller's array of capacity n. A write that does not fit raises IOException
    // "Exceeds length of unowned buffer" and writes nothing.
    ByteArrayOutputStream(unsigned char* buf, int n);
    ~ByteArrayOutputStream() override;

    using OutputStream::write;
    void write(unsigned char b) override;
    void write(const unsigned char* b, int off, int n) override;

    // One block write of the first size() bytes to out.
    virtual void writeTo(OutputStream* out);
    // Forgets what was written; the array and its capacity stay.
    virtual void reset();

    // Bytes written since construction or the last reset().
    int size() const { return m_size; }
    // The array itself, not a copy; its capacity is stored through capacity when not null.
    unsigned char* getByteArray(int* capacity) const;
    // Writes go into the caller's buf of capacity n from now on. False, and nothing changes,
    // when buf is null or something has been written since the last reset().
    bool setByteArray(unsigned char* buf, int n);

private:
    void append(const unsigned char* b, int n);

    unsigned char* m_array;
    int m_capacity;
    int m_size;
    bool m_owned;
};
