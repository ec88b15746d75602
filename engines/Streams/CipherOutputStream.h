#pragma once
// Gathers plain bytes and sends them, at each flush, as one enciphered packet on the transport.

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/Cipher.h"
#include "Streams/FilterOutputStream.h"

#include <memory>

class CipherOutputStream : public FilterOutputStream {
public:
    // Neither the transport nor the cipher is owned; both must outlive this stream.
    CipherOutputStream(OutputStream* transport, Cipher const* cipher);

    // Writes only gather bytes. flush() sends them as a packet (nothing when none are pending)
    // and then flushes the transport. close() closes the transport; pending bytes are not sent.
    void flush() override;
    void close() override;

    // Sends the pending bytes, if any, in one block write to the transport. More than a reader
    // accepts in one packet goes out as several packets.
    void writeEncrypted();

private:
    std::unique_ptr<ByteArrayOutputStream> m_pending;
    OutputStream* m_transport;
    Cipher const* m_cipher;
};
