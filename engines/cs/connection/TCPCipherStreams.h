#pragma once
// The enciphered transport of a plain-TCP connection: 16384-byte buffers over the socket's
// streams, and cipher streams over those that share the key exchange's CBC cipher, whose
// chains therefore continue from the exchange.

#include "cs/connection/ProtocolNegotiator.h"

#include <memory>

class BufferedInputStream;
class BufferedOutputStream;
class CBCCipher;
class CipherInputStream;
class CipherOutputStream;
class InputStream;
class OutputStream;

namespace corvane {

class TCPCipherStreams {
public:
    static constexpr int BufferSize = 16384;

    TCPCipherStreams();
    ~TCPCipherStreams();
    TCPCipherStreams(TCPCipherStreams const&) = delete;
    TCPCipherStreams& operator=(TCPCipherStreams const&) = delete;

    // False for options without cipher bits, true for DES-CBC packets (0x10). Any other choice
    // is recorded as "Invalid encryption option: %08x" on the default program monitor,
    // answered at once, and thrown as CS_Exception InvalidCipher.
    static bool selected(ProtocolNegotiator::Options options);

    // Builds the streams over input and output (not owned); the cipher is not owned either.
    void open(InputStream* input, OutputStream* output, CBCCipher const* cipher);
    InputStream* input() const;
    OutputStream* output() const;
    // Deletes the streams (nothing is sent).
    void close();

private:
    std::unique_ptr<BufferedOutputStream> m_packetOutput;
    std::unique_ptr<BufferedInputStream> m_packetInput;
    std::unique_ptr<CipherInputStream> m_cipherInput;
    std::unique_ptr<CipherOutputStream> m_cipherOutput;
};

} // namespace corvane
