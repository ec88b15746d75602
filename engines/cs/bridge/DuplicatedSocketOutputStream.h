#pragma once
// The output stream of a bridge's dedicated outbound channel: built from the description of a
// socket that another process handed over. Nothing on this platform hands sockets over, so the
// description carries nothing and the stream takes every byte without sending it.

#include "Streams/OutputStream.h"

// A socket handed over by another process.
struct DuplicatedSocketInfo {
};

class DuplicatedSocketOutputStream : public OutputStream {
public:
    explicit DuplicatedSocketOutputStream(DuplicatedSocketInfo const* info);

    void write(unsigned char byte) override;
    void write(unsigned char const* bytes, int n) override;
    void write(unsigned char const* bytes, int offset, int n) override;
    void duplicatedSocketWrite(unsigned char const* bytes, int offset, int n);
    void close() override;
};
