/*
 * Agrees on a DES key and CBC vector over a plain connection and proves that both sides hold them.
 * The client sends a fresh RSA public key; the server picks key and vector and returns them
 * enciphered with it. The client then sends a random challenge c, the server answers c + 1, and
 * the client confirms with c + 2, all under the new cipher. The client's steps must be called in
 * that order, from createKeyExchangeStreams to validateResponse, while the server does its whole
 * side in run. Each side keeps its cipher afterwards, until release.
 */
#include "cs/connection/TCPKeyExchange.h"

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/CBCCipher.h"
#include "Streams/Crypt.h"
#include "Streams/DES.h"
#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "Streams/RSAKeyGen.h"
#include "Streams/RSAPublicKey.h"
#include "Streams/RSASecretKey.h"
#include "Streams/SecureRandom.h"
#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <vector>

namespace corvane {

namespace {

using Limits = TCPKeyExchangeLimits;

// Gives numbers returned by the RSA calls back through RSAPublicKey::release, also when a later
// check throws.
struct NumberDeleter {
    void operator()(BigNum* number) const { RSAPublicKey::release(number); }
};
using OwnedNumber = std::unique_ptr<BigNum, NumberDeleter>;

// Bytes needed for the number: (bits + 7) / 8.
int byteLength(BigNum const* number)
{
    // Rounds up to whole bytes: 17 bits take 3 bytes, 1024 bits take 128, and the number 0 takes
    // none.
    return static_cast<int>((bnBits(number) + 7) / 8);
}

// The number as its 16-bit length and that many big-endian bytes.
void writeNumber(DataOutputStream& writer, BigNum const* number)
{
    const int length = byteLength(number);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    bnExtractBigBytes(number, bytes.data(), 0, static_cast<unsigned>(length));
    writer.writeShort(static_cast<short>(length));
    writer.write(bytes.data(), length);
}

// A 16-bit length as the peer sent it.
int readLength(DataInputStream& reader)
{
    // readShort is signed: a sent 0xFFFF arrives as -1, and the cast turns it back into 65535, so
    // that the upper limit catches it.
    return static_cast<unsigned short>(reader.readShort());
}

bool isNumberLength(int length)
{
    return length >= Limits::MinNumberBytes && length <= Limits::MaxNumberBytes;
}

// Exactly length (already bounded) big-endian bytes into number.
void readNumber(DataInputStream& reader, BigNum* number, int length)
{
    unsigned char bytes[Limits::MaxNumberBytes];
    reader.readFully(bytes, 0, length);
    // The insert replaces only the low length bytes, so a longer number held before would
    // otherwise keep its upper bytes.
    bnSetQ(number, 0);
    bnInsertBigBytes(number, bytes, 0, static_cast<unsigned>(length));
}

// The low 64 bits of the number, as 8 big-endian bytes.
void lowBytes(BigNum const* number, unsigned char* out)
{
    bnExtractBigBytes(number, out, 0, 8);
}

// Each block moves the cipher's chain on, so both sides must put the same blocks through in the
// same order; an extra or left-out call garbles what follows, including the packets enciphered
// later.
void encipherValue(CBCCipher const& cipher, std::uint64_t value, unsigned char* out)
{
    unsigned char plain[Limits::ChallengeBytes];
    Crypt::longToBytes(static_cast<long long>(value), plain, 0);
    cipher.encipherBlock(plain, 0, out, 0);
}

std::uint64_t decipherValue(CBCCipher const& cipher, unsigned char const* in)
{
    unsigned char plain[Limits::ChallengeBytes];
    cipher.decipherBlock(in, 0, plain, 0);
    return static_cast<std::uint64_t>(Crypt::bytesToLong(plain, 0));
}

// A DES key or vector from the system's strong random source, with odd parity in every byte.
long long randomParityValue()
{
    unsigned char bytes[8];
    SecureRandom::fill(bytes, 8);
    return DES::paritySet(Crypt::bytesToLong(bytes, 0));
}

// The value as 8 big-endian bytes, raised to e modulo n; code when the result has no bytes
// or more than the limit.
OwnedNumber encipherForPeer(RSAPublicKey const& key, long long value, int code)
{
    unsigned char bytes[8];
    Crypt::longToBytes(value, bytes, 0);
    ScopedBigNum plain;
    bnInsertBigBytes(plain.get(), bytes, 0, 8);
    OwnedNumber enciphered(key.encrypt(plain.get()));
    const int length = byteLength(enciphered.get());
    // Checked before anything is written, so a bad result for either the key or the vector leaves
    // the peer without a half-sent pair.
    if (length == 0 || length > Limits::MaxCiphertextBytes)
        throw CS_Exception(code);
    return enciphered;
}

} // namespace

// Any cipher bit calls for the exchange, and versions below 5 run it even without one: options 0
// run it at version 4 but not at version 5.
bool keyExchangeRuns(unsigned int options, short version)
{
    return (options & 0xf0) != 0 || version < 5;
}

TCPKeyExchangeClient::TCPKeyExchangeClient() = default;
TCPKeyExchangeClient::~TCPKeyExchangeClient() = default;

void TCPKeyExchangeClient::createKeyExchangeStreams(InputStream* input, OutputStream* output)
{
    if (input == nullptr || output == nullptr)
        throw CS_Exception(msg::TcpNoStreams);
    m_exchangeInput = std::make_unique<BufferedInputStream>(input, ExchangeBufferSize);
    m_reader = std::make_unique<DataInputStream>(m_exchangeInput.get());
    m_exchangeOutput = std::make_unique<BufferedOutputStream>(output, ExchangeBufferSize);
    m_writer = std::make_unique<DataOutputStream>(m_exchangeOutput.get());
}

void TCPKeyExchangeClient::sendPublicKey()
{
    if (!m_writer)
        throw CS_Exception(msg::TcpNoStreams);
    m_keyGen = std::make_unique<RSAKeyGen>();
    m_key = std::make_unique<RSASecretKey>(m_keyGen->createKey(Limits::ModulusBits));
    // Modulus first, then exponent, as the server's run reads them.
    writeNumber(*m_writer, m_key->n());
    writeNumber(*m_writer, m_key->e());
    // The server answers only after reading both numbers; left in the buffer, they would keep both
    // sides waiting.
    m_writer->flush();
}

void TCPKeyExchangeClient::createCipher()
{
    if (!m_reader || !m_key)
        throw CS_Exception(msg::TcpNoStreams);
    const int keyLength = readLength(*m_reader);
    // Checked before the read, because readNumber's stack buffer holds no more than
    // MaxNumberBytes.
    if (!isNumberLength(keyLength))
        throw CS_Exception(msg::KeyBadKeyLength);
    readNumber(*m_reader, m_encipheredKey.get(), keyLength);
    const int vectorLength = readLength(*m_reader);
    if (!isNumberLength(vectorLength))
        throw CS_Exception(msg::KeyBadVectorLength);
    readNumber(*m_reader, m_encipheredVector.get(), vectorLength);

    OwnedNumber key(m_key->decrypt(m_encipheredKey.get()));
    OwnedNumber vector(m_key->decrypt(m_encipheredVector.get()));
    unsigned char keyBytes[8];
    unsigned char vectorBytes[8];
    // The server enciphered a value of 8 bytes, so the low 64 bits of the decrypted number are all
    // of it.
    lowBytes(key.get(), keyBytes);
    lowBytes(vector.get(), vectorBytes);
    // The old CBC cipher was built over the old DES object and has to go before m_des is replaced.
    m_cipher.reset();
    m_des = std::make_unique<DES>(Crypt::bytesToLong(keyBytes, 0));
    m_cipher = std::make_unique<CBCCipher>(m_des.get(), vectorBytes);
}

void TCPKeyExchangeClient::sendChallenge()
{
    if (!m_writer || !m_cipher)
        throw CS_Exception(msg::TcpNoStreams);
    // 64 random bits: a clock reading would let an eavesdropper guess the challenge.
    unsigned char challenge[Limits::ChallengeBytes];
    SecureRandom::fill(challenge, Limits::ChallengeBytes);
    // Kept in the clear for validateResponse, which compares the server's answer with it.
    m_challengeValue = static_cast<std::uint64_t>(Crypt::bytesToLong(challenge, 0));
    encipherValue(*m_cipher, m_challengeValue, m_encipheredChallenge);
    m_writer->write(m_encipheredChallenge, Limits::ChallengeBytes);
    m_writer->flush();
}

void TCPKeyExchangeClient::validateResponse()
{
    if (!m_reader || !m_cipher)
        throw CS_Exception(msg::TcpNoStreams);
    unsigned char answer[Limits::ChallengeBytes];
    m_reader->readFully(answer, 0, Limits::ChallengeBytes);
    const std::uint64_t value = decipherValue(*m_cipher, answer);
    // Stored ahead of the check, so m_answer holds the deciphered answer even when the check
    // throws.
    Crypt::longToBytes(static_cast<long long>(value), m_answer, 0);
    // Unsigned arithmetic wraps alike on both sides: a challenge of 0xFFFFFFFFFFFFFFFF expects the
    // answer 0 and is confirmed with 1.
    if (value != m_challengeValue + 1)
        throw CS_Exception(msg::KeyWrongAnswer);
    // For a challenge of 41 the answer is 42 and this sends 43, which shows the server that the
    // client could decipher its answer.
    encipherValue(*m_cipher, value + 1, m_encipheredConfirmation);
    m_writer->write(m_encipheredConfirmation, Limits::ChallengeBytes);
    m_writer->flush();
}

void TCPKeyExchangeClient::release()
{
    // Users go before what they were built on: the cipher before DES, the data streams before
    // their buffers. Afterwards the steps throw TcpNoStreams until createKeyExchangeStreams is
    // called again.
    m_cipher.reset();
    m_des.reset();
    m_key.reset();
    m_keyGen.reset();
    m_writer.reset();
    m_exchangeOutput.reset();
    m_reader.reset();
    m_exchangeInput.reset();
    bnSetQ(m_encipheredKey.get(), 0);
    bnSetQ(m_encipheredVector.get(), 0);
    Crypt::zero(m_encipheredChallenge, 0, Limits::ChallengeBytes);
    Crypt::zero(m_encipheredConfirmation, 0, Limits::ChallengeBytes);
    Crypt::zero(m_answer, 0, Limits::ChallengeBytes);
    m_challengeValue = 0;
}

TCPKeyExchangeServer::TCPKeyExchangeServer() = default;
TCPKeyExchangeServer::~TCPKeyExchangeServer() = default;

void TCPKeyExchangeServer::run(InputStream* input, OutputStream* output)
{
    BufferedInputStream exchangeInput(input);
    DataInputStream reader(&exchangeInput);
    BufferedOutputStream exchangeOutput(output);
    DataOutputStream writer(&exchangeOutput);

    const long long key = randomParityValue();
    const long long vector = randomParityValue();
    unsigned char vectorBytes[8];
    Crypt::longToBytes(vector, vectorBytes, 0);
    // Drops the cipher of an earlier run in the right order; assigning m_des first would delete
    // the DES object under it.
    release();
    m_des = std::make_unique<DES>(key);
    m_cipher = std::make_unique<CBCCipher>(m_des.get(), vectorBytes);

    const int modulusLength = readLength(reader);
    if (!isNumberLength(modulusLength))
        throw CS_Exception(msg::KeyBadModulusLength);
    ScopedBigNum modulus;
    readNumber(reader, modulus.get(), modulusLength);
    const int exponentLength = readLength(reader);
    // The exponent has a limit of its own and no lower one here, since it is usually far shorter
    // than the modulus: 65537 takes 3 bytes.
    if (exponentLength > Limits::MaxExponentBytes)
        throw CS_Exception(msg::KeyBadExponentLength);
    ScopedBigNum exponent;
    readNumber(reader, exponent.get(), exponentLength);
    const RSAPublicKey peerKey(modulus.get(), exponent.get());

    // Both values are enciphered before either is written, and go out key first, the order in
    // which createCipher reads them.
    OwnedNumber encipheredKey = encipherForPeer(peerKey, key, msg::KeyBadEncipheredKey);
    OwnedNumber encipheredVector = encipherForPeer(peerKey, vector, msg::KeyBadEncipheredVector);
    writeNumber(writer, encipheredKey.get());
    writeNumber(writer, encipheredVector.get());
    writer.flush();

    unsigned char block[Limits::ChallengeBytes];
    reader.readFully(block, 0, Limits::ChallengeBytes);
    const std::uint64_t challenge = decipherValue(*m_cipher, block);
    // The answer overwrites the received block; the challenge itself stays in its own variable for
    // the last check.
    encipherValue(*m_cipher, challenge + 1, block);
    writer.write(block, Limits::ChallengeBytes);
    writer.flush();

    reader.readFully(block, 0, Limits::ChallengeBytes);
    // A client with a different key or vector would decipher the answer wrongly and fail here; on
    // success m_cipher stays, its chains ready for the packets.
    if (decipherValue(*m_cipher, block) != challenge + 2)
        throw CS_Exception(msg::KeyWrongConfirmation);
}

void TCPKeyExchangeServer::release()
{
    m_cipher.reset();
    m_des.reset();
}

} // namespace corvane
