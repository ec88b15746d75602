/*
 * Writes land in a memory buffer through the base class, and a flush frames them with a length,
 * enciphers them and passes them to the transport.
 */
#include "Streams/CipherOutputStream.h"

#include "Streams/CipherPacket.h"
#include "Streams/Crypt.h"

#include <algorithm>
#include <cstring>
#include <vector>

CipherOutputStream::CipherOutputStream(OutputStream* transport, Cipher const* cipher)
    : FilterOutputStream(nullptr),
      m_pending(std::make_unique<ByteArrayOutputStream>()),
      m_transport(transport),
      m_cipher(cipher)
{
    // Set here because the buffer does not exist yet when the base class is constructed.
    m_out = m_pending.get();
}

void CipherOutputStream::flush()
{
    writeEncrypted();
    m_transport->flush();
}

void CipherOutputStream::close()
{
    m_transport->close();
}

void CipherOutputStream::writeEncrypted()
{
    int const pending = m_pending->size();
    if (pending < 1)
        return;
    unsigned char const* bytes = m_pending->getByteArray(nullptr);
    for (int sent = 0; sent < pending;) {
        int const n = std::min(pending - sent, cipherpacket::kMaxPayload);
        std::vector<unsigned char> run(std::size_t(n) + cipherpacket::kLengthBytes);
        // The length counts its own field: 10 pending bytes give 14, sent as 16 with 8-byte
        // blocks.
        Crypt::intToBytes(n + cipherpacket::kLengthBytes, run.data(), 0);
        std::memcpy(run.data() + cipherpacket::kLengthBytes, bytes + sent, std::size_t(n));
        int cipherLen = 0;
        auto const cipherText = m_cipher->encipher(run.data(), 0, int(run.size()), cipherLen);
        m_transport->write(cipherText.get(), 0, cipherLen);
        sent += n;
    }
    // Reached only when all writes have returned; one that throws leaves the bytes pending.
    m_pending->reset();
}
