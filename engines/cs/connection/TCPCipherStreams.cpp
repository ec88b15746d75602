/*
 * Decides from the negotiated options whether packets are enciphered, and builds and drops the
 * streams that do it. Outgoing bytes pass the cipher stream, then the buffer, then the caller's
 * output; incoming bytes take the mirrored way. input and output give null before open and after
 * close.
 */
#include "cs/connection/TCPCipherStreams.h"

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/CBCCipher.h"
#include "Streams/CipherInputStream.h"
#include "Streams/CipherOutputStream.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace corvane {

namespace {
constexpr unsigned int InvalidCipherFlags = 8;
} // namespace

TCPCipherStreams::TCPCipherStreams() = default;

TCPCipherStreams::~TCPCipherStreams()
{
    close();
}

bool TCPCipherStreams::selected(ProtocolNegotiator::Options options)
{
    const ProtocolNegotiator::Options cipher = options & ProtocolNegotiator::kCipherMask;
    if (cipher == 0)
        return false;
    // Compared as a whole, so DES together with another cipher bit is refused too.
    if (cipher == ProtocolNegotiator::kCipherDES)
        return true;
    const CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->recordSituation(InvalidCipherFlags, FrameworkModule, L"Invalid encryption option: %08x", options);
    monitor->respondToSituation(true);
    throw CS_Exception(msg::InvalidCipher);
}

void TCPCipherStreams::open(InputStream* input, OutputStream* output, CBCCipher const* cipher)
{
    // Drops earlier streams first, so that no cipher stream outlives the buffer under it while the
    // members are replaced one by one.
    close();
    m_packetOutput = std::make_unique<BufferedOutputStream>(output, BufferSize);
    m_cipherOutput = std::make_unique<CipherOutputStream>(m_packetOutput.get(), cipher);
    m_packetInput = std::make_unique<BufferedInputStream>(input, BufferSize);
    m_cipherInput = std::make_unique<CipherInputStream>(m_packetInput.get(), cipher);
}

InputStream* TCPCipherStreams::input() const
{
    return m_cipherInput.get();
}

OutputStream* TCPCipherStreams::output() const
{
    return m_cipherOutput.get();
}

void TCPCipherStreams::close()
{
    // The cipher streams were built on raw pointers to the buffers, so they go first.
    m_cipherInput.reset();
    m_cipherOutput.reset();
    m_packetInput.reset();
    m_packetOutput.reset();
}

} // namespace corvane
