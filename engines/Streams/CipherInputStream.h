#pragma once
// Reads the enciphered packets that a CipherOutputStream sends and delivers their payloads as
// one byte stream. A block read never spans two packets.

#include "Streams/ByteArrayInputStream.h"
#include "Streams/Cipher.h"
#include "Streams/DataInputStream.h"
#include "Streams/InputStream.h"

#include <memory>
#include <vector>

class CipherInputStream : public InputStream {
public:
    // Neither the transport nor the cipher is owned; both must outlive this stream.
    CipherInputStream(InputStream* transport, Cipher const* cipher);

    // When the current packet is used up, these read the next one first. The end of the
    // transport inside a packet raises IOException "End of file"; a length field above the limit
    // raises "CipherInputStream packet size limit exceeded.", one below 4 "CipherInputStream
    // packet length is invalid.", and every later read raises the same again.
    using InputStream::read;
    unsigned char read() override;
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    // What is left of the current packet plus the cipher bytes waiting on the transport.
    int available() override;
    // Closes the transport.
    void close() override;

    // Reads the next packet with a payload (packets with an empty payload are passed over) and
    // makes it the current one.
    void readEncrypted();

private:
    // Reads n cipher bytes and appends their plain text to plain, in bounded pieces, so that
    // memory grows only with the bytes that really arrive.
    void readAndDecipher(int n, std::vector<unsigned char>& plain);
    [[noreturn]] void fail(char const* message);

    std::unique_ptr<ByteArrayInputStream> m_packet;
    std::unique_ptr<DataInputStream> m_reader;
    Cipher const* m_cipher;
    // The current packet's plain run, length field included.
    std::vector<unsigned char> m_plain;
    // The framing failure that left the stream unusable, or null.
    char const* m_failure = nullptr;
};
