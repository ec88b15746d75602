// The connection requests 0x1101 (duplicate) and 0x1102 (set the disconnect option), duplication,
// reconnection and the disconnect option.

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Signal.h"

using corvane::FrameworkModule;

namespace {

// Both ends run this class. The Accepting side, which can't dial out, sends these ids; the peer
// handles them in processRequest, does the work and writes the answer. The ids and the order of
// the ints in each reply must therefore match on both sides.
constexpr CS_RequestId DuplicateRequest = 0x1101;
constexpr CS_RequestId DisconnectOptionRequest = 0x1102;
// Wait given to execute for the option exchange; a duplicate request uses its caller's timeout
// instead.
constexpr int DisconnectOptionReplyWait = 30000;

// Records a caught failure as the duplication and reconnection do: a CS_Exception as it is, a
// plain framework exception not at all (its situation stays), anything else as UnexpectedFailure.
CS_RCPtr<CS_ProgramMonitor*> recordCaught(CS_RCPtr<CS_ProgramMonitor*> monitor)
{
    // Rethrows the failure being handled to sort it by type, so this may be called only while a
    // catch block is active; otherwise the bare throw ends the process.
    try {
        throw;
    } catch (CS_Exception& e) {
        return e.record(corvane::RecordError, FrameworkModule, monitor);
    } catch (corvane::Exception&) {
        return monitor;
    } catch (...) {
        return corvane::recordCaughtFailure(monitor);
    }
}

}  // namespace

void CS_Connection::processRequest(int requestId, CS_Channel* channel)
{
    try {
        switch (requestId) {
        case DisconnectOptionRequest: {
            int option = channel->readInt();
            int previous = setDisconnectOption(option);
            if (!prepareReply(channel))
                corvane::throwRecorded(getProgramMonitor());
            channel->writeInt(previous);
            channel->flush();
            break;
        }
        case DuplicateRequest: {
            // duplicate() answers a failure with an empty pointer, not an exception. The -1 counts
            // only in the Accepting role; the Connecting branch doesn't use a timeout.
            CS_RCPtr<CS_Connection*> copy = duplicate(-1);
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            // Read before the reply is prepared, so that the code sent to the peer is the one
            // duplicate() left behind.
            unsigned int error = monitor->getLastError();
            if (!prepareReply(channel))
                corvane::throwRecorded(monitor);
            // The reply is one nonzero id or a 0 followed by an error: a copy with remote id 7 is
            // answered by 7, a failure with error 12 by 0, 12. duplicateAccepting reads the second
            // int only after a 0.
            if (copy && copy->getRemoteId() != 0) {
                channel->writeInt(static_cast<int>(copy->getRemoteId()));
            } else {
                channel->writeInt(0);
                channel->writeInt(static_cast<int>(error));
            }
            channel->flush();
            // The failure of the duplicate has been answered; it is reported here.
            if (!copy)
                monitor->respondToSituation(true);
            break;
        }
        default:
            CS_Component::processRequest(requestId, channel);
            break;
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                  L"Stack Trace: CS_Connection::processRequest (requestId = %d)", requestId);
    }
}

CS_RCPtr<CS_Connection*> CS_Connection::duplicate(int timeout)
{
    // Declared outside the try so that the handler can still reach a copy whose connect failed.
    CS_RCPtr<CS_Connection*> result;
    try {
        if (m_role == Connecting) {
            result = create();
            // The copy negotiates with its own duplicate of the negotiator. m_negotiator is set
            // during authentication, so a connection that hasn't got that far ends in the throw
            // below.
            CS_RCPtr<corvane::ProtocolNegotiator*> negotiator(m_negotiator ? m_negotiator->duplicate() : nullptr);
            if (!negotiator)
                throw corvane::Exception(L"Failed to create protocol negotiator.");
            result->connect(m_host.get(), m_port, negotiator);
            return result;
        }
        if (m_role == Accepting)
            return duplicateAccepting(timeout);
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    } catch (...) {
        recordCaught(getProgramMonitor())
            ->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Connection::duplicate ()");
        // The caller gets only an empty pointer, so a half-made copy has to be destroyed here.
        if (result)
            destroy(result, true);
        return CS_RCPtr<CS_Connection*>();
    }
}

// The accepting side asks its peer to connect once more and waits for that connection to come
// up on this side.
CS_RCPtr<CS_Connection*> CS_Connection::duplicateAccepting(int timeout)
{
    CS_RCPtr<CS_Component*> self(this);
    CS_OutRequest request(self, DuplicateRequest);
    CS_Channel* channel = request.channel();
    CS_InRequest reply(request);
    request.execute(reply, timeout);
    int id = channel->readInt();
    int error = id == 0 ? channel->readInt() : 0;
    reply.release();
    request.release();
    // A reply of 0, 0 still becomes an error: UnexpectedFailure stands in when the peer had no
    // code to give.
    if (id == 0)
        corvane::throwCode(error != 0 ? error : corvane::msg::UnexpectedFailure, getProgramMonitor());
    CS_RCPtr<CS_Connection*> found;
    // The peer's remote id for its copy is the local id on this side, hence the search in the
    // local registry.
    if (!lookup(static_cast<unsigned int>(id), found))
        corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
    // acceptSocket registers a connection before it has negotiated, so finding it is not enough.
    // authenticate sets this signal once the handler exists.
    unsigned int waited = found->m_acceptedSignal->wait(m_acceptWait);
    if (waited == WAIT_TIMEOUT)
        throw corvane::Exception(L"Exceeded timeout waiting for connection to be accepted.");
    if (waited != WAIT_OBJECT_0)
        throw corvane::Exception(L"Failed to wait for connection to be accepted.");
    return found;
}

CS_Connection::DisconnectOption CS_Connection::setDisconnectOption(DisconnectOption option)
{
    try {
        // The option is kept by the Connecting side; the Accepting side passes the call on and
        // returns the previous value the peer sends back.
        if (m_role == Accepting)
            return exchangeDisconnectOption(option);
        if (m_role != Connecting)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        DisconnectOption previous = m_disconnectOption;
        m_disconnectOption = option;
        return previous;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Connection::SetDisconnectOption ()");
        return 0;
    }
}

int CS_Connection::exchangeDisconnectOption(DisconnectOption option)
{
    CS_RCPtr<CS_Component*> self(this);
    CS_OutRequest request(self, DisconnectOptionRequest);
    CS_Channel* channel = request.channel();
    channel->writeInt(option);
    CS_InRequest reply(request);
    request.execute(reply, DisconnectOptionReplyWait);
    int previous = channel->readInt();
    reply.release();
    request.release();
    return previous;
}

CS_Connection::DisconnectOption CS_Connection::getDisconnectOption() const
{
    // Answers from the local field without asking the peer; setDisconnectOption changes that field
    // in the Connecting role.
    return m_disconnectOption;
}

bool CS_Connection::reconnect(wchar_t const* host)
{
    // Keeps the connection alive while close() and dropHandler() let go of references to it.
    CS_RCPtr<CS_Connection*> self(this);
    try {
        // Only the side that dialled can dial again, and it needs the host that
        // setConnectionParameters stored during authentication.
        if (m_role == Accepting || !m_host)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (!m_closed)
            close();
        dropHandler();
        m_readingThread.reset();
        CS_RCPtr<corvane::ProtocolNegotiator*> fresh(m_negotiator ? m_negotiator->duplicate() : nullptr);
        if (!fresh)
            throw corvane::Exception(L"Failed to create protocol negotiator.");
        // A given host serves this attempt only: m_negotiator is still set, so authenticate leaves
        // m_host as it was, and a later reconnect with null goes back to it. The copy keeps the
        // text valid throughout connect.
        std::wstring target = host != nullptr ? host : m_host.get();
        connect(target.c_str(), m_port, fresh);
        return true;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        // Unlike recordCaught, this also records a plain corvane::Exception, such as the missing
        // negotiator above, as UnexpectedFailure.
        try {
            throw;
        } catch (CS_Exception& e) {
            monitor = e.record(corvane::RecordError, FrameworkModule, monitor);
        } catch (...) {
            monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure,
                                     nullptr);
        }
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Connection::reconnect ()");
        return false;
    }
}
