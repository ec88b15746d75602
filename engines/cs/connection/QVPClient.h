#pragma once
// The connecting side of the system's protocol: the stream stack and channel, then the
// handshake that echoes the host's cookie, swaps class version maps, checks that both
// connection classes are compatible, swaps connection ids and takes the host's id range.

#include "cs/connection/QVPHandler.h"

#include <cstdint>

namespace corvane {

class QVPClient : public QVPHandler {
public:
    static constexpr int CookieSize = 8;

    // Steps of initialize already done; a repeated call skips them.
    enum Step : std::uint8_t { StackBuilt = 0x1, FirstHalfDone = 0x2, SecondHalfDone = 0x4 };

    QVPClient(CS_Connection* connection, InputStream* input, OutputStream* output, Options options, short version);
    ~QVPClient() override;

    // Builds the stack and runs both halves of the handshake, each unless already done. A
    // failure is recorded (with the component server's last error for socket and I/O
    // failures, 23 for incompatible classes) and thrown as CS_Exception; would block (WouldBlock)
    // is thrown on unchanged.
    void initialize(ProtocolNegotiator* negotiator) override;

    // The stream stack and the channel; MissingObject when the zlib streams already exist.
    void createQVPChannel(ProtocolNegotiator* negotiator);
    // Reads the host's cookie (and, from version 4, its class versions) and answers with the
    // cookie, the schema flag, this process's versions, the id range and the connection id.
    void performHandshake1();
    // Reads the cookie again (ClientCookieMismatch when it differs), the host's verdict, connection id and
    // id range; applies them and switches framing on when the options ask for it.
    void performHandshake2();

    std::uint8_t getCompletedSteps() const { return m_completedSteps; }

protected:
    // Releases the stack and the channel and forgets the handshake's progress, so that a
    // transport whose set-up failed leaves nothing that refers to its streams.
    void resetHandshake();

private:
    unsigned char m_cookie[CookieSize] = {}; // the host's cookie as received
    std::uint8_t m_completedSteps = 0;
};

} // namespace corvane
