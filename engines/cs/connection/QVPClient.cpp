/*
 * Runs the connecting side's handshake over a channel that QVPHandler builds on the negotiated
 * streams. The set-up goes through three steps in order: the stream stack, the half that answers
 * the host's cookie, and the half that takes the host's verdict and ids. A bit in m_completedSteps
 * is set after each step, so a call repeated after a would-block goes on with the first step not
 * finished. Both halves share m_cookie, and their message order depends on m_version.
 */
#include "cs/connection/QVPClient.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <cstring>

namespace corvane {

namespace {
constexpr QVPHandler::StackCodes ClientStackCodes {msg::ClientDeflaterNotMade, msg::ClientInflaterNotMade,
                                                   msg::OutputStreamNotMade, msg::InputStreamNotMade};
} // namespace

QVPClient::QVPClient(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version)
    : QVPHandler(connection, input, output, options, version)
{
}

QVPClient::~QVPClient() = default;

void QVPClient::initialize(ProtocolNegotiator* negotiator)
{
    try {
        if ((m_completedSteps & StackBuilt) == 0) {
            createQVPChannel(negotiator);
            m_completedSteps |= StackBuilt;
        }
        if ((m_completedSteps & FirstHalfDone) == 0) {
            performHandshake1();
            m_completedSteps |= FirstHalfDone;
        }
        if ((m_completedSteps & SecondHalfDone) == 0) {
            performHandshake2();
            m_completedSteps |= SecondHalfDone;
        }
    } catch (...) {
        // Does not return: a would-block is rethrown with the step bits kept, and other failures
        // are recorded and thrown from there.
        failHandshake(L"Stack Trace: QVPClient::initialize ()", true);
    }
}

void QVPClient::createQVPChannel(ProtocolNegotiator*)
{
    if (hasZlibStreams())
        throw CS_Exception(msg::MissingObject);
    buildStreamStack(ClientStackCodes);
}

void QVPClient::performHandshake1()
{
    const CS_RCPtr<CS_Channel*> channel = requireChannel();
    channel->readFully(m_cookie, 0, CookieSize);
    // Above version 3 the host's versions follow its cookie at once, so the verdict can go out in
    // this half; up to version 3 both wait for performHandshake2.
    if (m_version > 3)
        readPeerVersions(*channel);
    channel->write(m_cookie, CookieSize);
    if (m_version > 3) {
        const bool compatible = connectionSchema();
        channel->writeBoolean(compatible);
        if (!compatible) {
            // Flushed before the throw, so that the negative verdict does not stay behind in
            // buffered output.
            channel->flush();
            throw CS_Exception(msg::PeerIncompatible);
        }
    }
    writeOwnVersions(*channel);
    unsigned int low = 0;
    unsigned int high = 0;
    unsigned int next = 0;
    unsigned int last = 0;
    m_connection->getIdRanges(low, high, next, last);
    for (unsigned int value : {low, high, next, last, m_connection->getLocalId()})
        channel->writeInt(static_cast<int>(value));
    channel->flush();
}

void QVPClient::performHandshake2()
{
    const CS_RCPtr<CS_Channel*> channel = requireChannel();
    unsigned char cookie[CookieSize];
    channel->readFully(cookie, 0, CookieSize);
    if (std::memcmp(cookie, m_cookie, CookieSize) != 0)
        throw CS_Exception(msg::ClientCookieMismatch);
    const bool accepted = channel->readBoolean();
    if (m_version < 4)
        readPeerVersions(*channel);
    m_connection->setRemoteId(static_cast<unsigned int>(channel->readInt()));
    const auto start = static_cast<unsigned int>(channel->readInt());
    const auto end = static_cast<unsigned int>(channel->readInt());
    if (m_version <= 3) {
        const bool compatible = connectionSchema();
        channel->writeBoolean(compatible);
        channel->flush();
        if (!compatible)
            throw CS_Exception(msg::PeerIncompatible);
    }
    // Judged only now, so that a host up to version 3 has first been sent this side's verdict. The
    // remote id is already set here, but the id range is set only when both sides agree.
    if (!accepted)
        throw CS_Exception(msg::PeerIncompatible);
    m_connection->setIdRange(start, end);
    startFramingIfBuffered();
}

void QVPClient::resetHandshake()
{
    releaseStreamStack();
    std::memset(m_cookie, 0, CookieSize);
    // With StackBuilt left set, initialize would skip the building and requireChannel would throw
    // MissingObject.
    m_completedSteps = 0;
}

} // namespace corvane
