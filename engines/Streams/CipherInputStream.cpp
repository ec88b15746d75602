/*
 * Turns a run of enciphered packets into a plain byte stream. Reads and skips draw on the current
 * packet and call readEncrypted once it is empty. That deciphers the first blocks to learn the
 * packet's length, then the rest, and puts a new in-memory stream over the payload. A bad length
 * is remembered, and later attempts to fetch a packet fail with it.
 */
#include "Streams/CipherInputStream.h"

#include "Streams/CipherPacket.h"
#include "Streams/Crypt.h"
#include "Streams/IOException.h"

#include <algorithm>

namespace {
constexpr int kReadPiece = 64 * 1024;

int roundUp(int n, int blockSize)
{
    // Integer division drops the remainder: with 8-byte blocks, 4 becomes 8 and 17 becomes 24.
    return (n + blockSize - 1) / blockSize * blockSize;
}
}

CipherInputStream::CipherInputStream(InputStream* transport, Cipher const* cipher)
    : m_packet(std::make_unique<ByteArrayInputStream>(nullptr, 0)),
      m_reader(std::make_unique<DataInputStream>(transport)),
      m_cipher(cipher)
{
}

unsigned char CipherInputStream::read()
{
    if (m_packet->available() <= 0)
        readEncrypted();
    return m_packet->read();
}

int CipherInputStream::read(unsigned char* b, int off, int n)
{
    if (n <= 0)
        return 0;
    if (m_packet->available() <= 0)
        readEncrypted();
    return m_packet->read(b, off, n);
}

int CipherInputStream::skip(int n)
{
    if (n <= 0)
        return 0;
    if (m_packet->available() <= 0)
        readEncrypted();
    return m_packet->skip(n);
}

int CipherInputStream::available()
{
    return m_packet->available() + m_reader->available();
}

void CipherInputStream::close()
{
    m_reader->close();
}

void CipherInputStream::fail(char const* message)
{
    // Only the pointer is kept, so the message must outlive the stream; the callers pass string
    // literals.
    m_failure = message;
    throw IOException(message);
}

void CipherInputStream::readAndDecipher(int n, std::vector<unsigned char>& plain)
{
    int const blockSize = m_cipher->blockSize();
    // A whole number of blocks, so no block is split between pieces: 24-byte blocks give 65520. A
    // block larger than the read piece still gets one block.
    int const piece = std::max(blockSize, kReadPiece / blockSize * blockSize);
    std::vector<unsigned char> cipherText(std::size_t(std::min(n, piece)));
    for (int done = 0; done < n;) {
        int const count = std::min(n - done, piece);
        m_reader->readFully(cipherText.data(), 0, count);
        std::size_t const at = plain.size();
        plain.resize(at + std::size_t(count));
        for (int i = 0; i < count; i += blockSize)
            m_cipher->decipherBlock(cipherText.data(), i, plain.data() + at, i);
        done += count;
    }
}

void CipherInputStream::readEncrypted()
{
    // After a bad length the start of the next packet is unknown, so nothing more is read.
    if (m_failure != nullptr)
        throw IOException(m_failure);
    int const blockSize = m_cipher->blockSize();
    int const first = roundUp(cipherpacket::kLengthBytes, blockSize);
    // The current packet stays intact until the new one is complete.
    std::vector<unsigned char> plain;
    int length = cipherpacket::kLengthBytes;
    // A packet of length 4 carries nothing; the writer never sends one, but it does not end
    // the stream.
    while (length == cipherpacket::kLengthBytes) {
        plain.clear();
        readAndDecipher(first, plain);
        length = Crypt::bytesToInt(plain.data(), 0);
        if (length > cipherpacket::kMaxLength)
            fail("CipherInputStream packet size limit exceeded.");
        if (length < cipherpacket::kLengthBytes)
            fail("CipherInputStream packet length is invalid.");
        // With 8-byte blocks and length 20, 8 bytes are already read and the other 12 round up to
        // 16.
        if (length > first)
            readAndDecipher(roundUp(length - first, blockSize), plain);
    }
    // Cuts off the padding, here 4 of the 24 bytes in that example.
    plain.resize(std::size_t(length));
    m_plain = std::move(plain);
    // The stream points into m_plain, so it is rebuilt whenever that changes; it starts past the
    // length field.
    m_packet = std::make_unique<ByteArrayInputStream>(m_plain.data(), cipherpacket::kLengthBytes, length);
}
