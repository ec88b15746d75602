#pragma once
// The plain-TCP key exchange: the connecting side sends a fresh RSA public key, the accepting
// side answers with a DES key and vector enciphered under it, and an enciphered challenge and
// its two successors prove that both ends now hold the same CBC cipher. Both sides continue
// that cipher's chains in the enciphered packets that may follow.

#include "Streams/BigNum.h"

#include <cstdint>
#include <memory>

class BufferedInputStream;
class BufferedOutputStream;
class CBCCipher;
class DES;
class DataInputStream;
class DataOutputStream;
class InputStream;
class OutputStream;
class RSAKeyGen;
class RSASecretKey;

namespace corvane {

// Lengths on the wire are 16-bit; a modulus or an enciphered value from the peer must take
// 32 to 128 bytes, an exponent at most 32.
struct TCPKeyExchangeLimits {
    static constexpr int MinNumberBytes = 32;
    static constexpr int MaxNumberBytes = 128;
    static constexpr int MaxExponentBytes = 32;
    static constexpr int MaxCiphertextBytes = 2048;
    static constexpr int ModulusBits = 512;
    static constexpr int ChallengeBytes = 8;
};

// Whether a plain-TCP connection with these options and this protocol version runs the
// exchange: with any cipher bit, and always below version 5.
bool keyExchangeRuns(unsigned int options, short version);

// The connecting side. The steps run in the order declared; each starts from its beginning
// when repeated, and each throws CS_Exception with its code (or passes on the stream's
// exception) on failure. The streams given are not owned.
class TCPKeyExchangeClient {
public:
    static constexpr int ExchangeBufferSize = 16384;

    TCPKeyExchangeClient();
    ~TCPKeyExchangeClient();
    TCPKeyExchangeClient(TCPKeyExchangeClient const&) = delete;
    TCPKeyExchangeClient& operator=(TCPKeyExchangeClient const&) = delete;

    // TcpNoStreams when either stream is null.
    void createKeyExchangeStreams(InputStream* input, OutputStream* output);
    // A new 512-bit key pair with exponent 17; modulus and exponent with their lengths, flushed.
    void sendPublicKey();
    // Reads the enciphered key and vector (KeyBadKeyLength, KeyBadVectorLength for a length outside 32..128) and
    // builds the DES object and the CBC cipher from their deciphered values.
    void createCipher();
    // Sends an enciphered challenge of 64 random bits.
    void sendChallenge();
    // Reads the answer, which must be the challenge plus 1 (else KeyWrongAnswer), and confirms with the
    // answer plus 1.
    void validateResponse();

    // The shared cipher once createCipher has run, else null; owned by this object.
    CBCCipher const* getCipher() const { return m_cipher.get(); }
    std::uint64_t getChallengeValue() const { return m_challengeValue; }

    // Drops every object and value; the next step sequence starts again from the streams.
    void release();

private:
    std::unique_ptr<BufferedInputStream> m_exchangeInput;
    std::unique_ptr<DataInputStream> m_reader;
    std::unique_ptr<BufferedOutputStream> m_exchangeOutput;
    std::unique_ptr<DataOutputStream> m_writer;
    std::unique_ptr<RSAKeyGen> m_keyGen;
    std::unique_ptr<RSASecretKey> m_key;
    ScopedBigNum m_encipheredKey;
    ScopedBigNum m_encipheredVector;
    std::unique_ptr<DES> m_des;
    std::unique_ptr<CBCCipher> m_cipher;
    unsigned char m_encipheredChallenge[TCPKeyExchangeLimits::ChallengeBytes] = {};
    unsigned char m_encipheredConfirmation[TCPKeyExchangeLimits::ChallengeBytes] = {};
    unsigned char m_answer[TCPKeyExchangeLimits::ChallengeBytes] = {};
    std::uint64_t m_challengeValue = 0;
};

// The accepting side: one run of the whole exchange over the given streams (not owned), with
// read and write buffers that live only for the run. Codes: KeyBadModulusLength modulus length,
// KeyBadExponentLength exponent length, KeyBadEncipheredKey and KeyBadEncipheredVector enciphered
// key and vector length, KeyWrongConfirmation confirmation.
class TCPKeyExchangeServer {
public:
    TCPKeyExchangeServer();
    ~TCPKeyExchangeServer();
    TCPKeyExchangeServer(TCPKeyExchangeServer const&) = delete;
    TCPKeyExchangeServer& operator=(TCPKeyExchangeServer const&) = delete;

    void run(InputStream* input, OutputStream* output);

    CBCCipher const* getCipher() const { return m_cipher.get(); }
    void release();

private:
    std::unique_ptr<DES> m_des;
    std::unique_ptr<CBCCipher> m_cipher;
};

} // namespace corvane
