// The request side of the connection channel: the header, the read loop, the locks and the
// reply waits.

#include <cstdio>
#include <string>
#include <vector>

#include "Streams/IOException.h"
#include "Streams/SocketException.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ReplyQueue.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/CS_Mutex.h"
#include "jutl/Signal.h"
#include "jutl/TimedMutex.h"

using corvane::FrameworkModule;

namespace {

constexpr int MaxUnlocks = 102;
constexpr int MaxHolds = 100;
wchar_t const* const ProcessDataTrace = L"Stack Trace: CS_ConnectionChannel::processData()";

wchar_t const* nameOf(CS_Component const* component)
{
    if (component == nullptr || component->getLocalClassName() == nullptr)
        return L"null";
    return component->getLocalClassName();
}

unsigned int addressOf(void const* pointer)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(pointer));
}

// The failures after which a connection cannot go on reading.
bool endsTheConnection(unsigned int code)
{
    return code == corvane::msg::ChannelReleased || code == corvane::msg::StreamFailure ||
        code == corvane::msg::SocketFailure || code == corvane::msg::PipeClosed;
}

}  // namespace

// ---- header ----

void CS_ConnectionChannel::writeComponent(CS_RCPtr<CS_Component*> const& target, int requestId)
{
    try {
        if (!target)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        CS_RCPtr<CS_Component*> owner = getOwner();
        std::vector<unsigned int> path;
        for (CS_RCPtr<CS_Component*> current = target; !(current == owner); current = current->getOwner()) {
            if (!current)
                corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
            path.push_back(current->getId());
        }
        if (path.size() > static_cast<size_t>(MaxPathLength))
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        writeInt(requestId);
        writeInt(static_cast<int>(path.size()));
        for (auto id = path.rbegin(); id != path.rend(); ++id)
            writeInt(static_cast<int>(*id));
        // A request that fills the output buffer leaves before its sender waits for the reply,
        // which may then arrive first.
        if (requestId != corvane::ReplyRequestId && m_replyQueue)
            m_replyQueue->expectReply(target.get());
    } catch (...) {
        corvane::rethrowWithTrace(
            getProgramMonitor(), corvane::TraceEntry,
            L"Stack Trace: CS_ConnectionChannel::writeComponent () - component = 0x%x, requestID = 0x%x",
            addressOf(target.get()), requestId);
    }
}

CS_RCPtr<CS_Component*> CS_ConnectionChannel::readComponent(int* requestId)
{
    int id = 0;
    int count = 0;
    unsigned int lastId = 0;
    CS_RCPtr<CS_Component*> current;
    try {
        id = readInt();
        if (requestId != nullptr)
            *requestId = id;
        count = readInt();
        if (static_cast<unsigned int>(count) > static_cast<unsigned int>(MaxPathLength))
            corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
        current = getOwner();
        bool goneRecorded = false;
        for (int i = 0; i < count; ++i) {
            if (current) {
                lastId = static_cast<unsigned int>(readInt());
                current = current->getChild(lastId);
            } else {
                if (!goneRecorded)
                    getProgramMonitor()->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::NoSuchId,
                                                         nullptr);
                goneRecorded = true;
                lastId = static_cast<unsigned int>(readInt());
            }
        }
        if (!current)
            corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
        if (count > 0) {
            // Most headers name the component the last one named: it is kept counted already,
            // and holding it again would only take and drop a count and the holder's lock.
            if (m_lastComponent.get() != current.get())
                m_lastComponent = current;
            m_lastRequestId = id;
        }
        return current;
    } catch (...) {
        CS_RCPtr<CS_Component*> last = m_lastComponent;
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Failed to read component: component = %s, requestID = 0x%x, numIds = %d, id = %d, "
                                  L"lastComponent = %s, lastRequestId = 0x%0x",
                                  nameOf(current), id, count, lastId, nameOf(last), m_lastRequestId.load());
    }
}

// ---- the read loop ----

void CS_ConnectionChannel::processData()
{
    CS_RCPtr<CS_Component*> target;
    int requestId = 0;
    try {
        CS_RCPtr<CS_Connection*> owner = connection();
        if (!owner)
            corvane::throwCode(corvane::msg::ChannelReleased, getProgramMonitor());
        do {
            if (owner->isClosed())
                corvane::throwCode(corvane::msg::ChannelReleased, getProgramMonitor());
            if (!startReading(60000))
                corvane::throwRecorded(getProgramMonitor());
            dispatchNextRequest(target, requestId);
            target.reset();
        } while (requestInHand());
        finishReading(owner.get());
        return;
    } catch (corvane::Exception& e) {
        if (e.getMessageCode() == corvane::msg::WouldBlock) {
            // The request is dispatched again by the next pass, without reading a header.
            m_pendingComponent = target;
            m_pendingRequestId = requestId;
            stopReading();
            return;
        }
        if (CS_Exception* framework = dynamic_cast<CS_Exception*>(&e))
            framework->record(corvane::RecordError, FrameworkModule, getProgramMonitor());
    } catch (::SocketException& e) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        std::printf("Caught SocketException in CS_ConnectionChannel: %s\n", e.getMessage() != nullptr ? e.getMessage() : "");
        bool pipe = e.getMessage() != nullptr && std::string(e.getMessage()) == "Pipe was closed";
        monitor->recordSituation(corvane::RecordError, FrameworkModule,
                                 pipe ? corvane::msg::PipeClosed : corvane::msg::SocketFailure, L"%hs",
                                 e.getMessage() != nullptr ? e.getMessage() : "");
    } catch (::IOException& e) {
        getProgramMonitor()->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StreamFailure, L"%hs",
                                 e.getMessage() != nullptr ? e.getMessage() : "");
    } catch (...) {
        getProgramMonitor()->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure, nullptr);
    }
    endFailedPass();
}

// Reads the next header, or takes the request that a would-block failure interrupted, and runs
// the request (a reply goes to its waiter). A would-block failure inside the header puts the
// header's bytes back, so that the next pass reads it again whole.
void CS_ConnectionChannel::dispatchNextRequest(CS_RCPtr<CS_Component*>& target, int& requestId)
{
    if (m_pendingComponent) {
        target = m_pendingComponent;
        requestId = m_pendingRequestId;
        m_pendingComponent.reset();
        m_pendingRequestId = 0;
    } else {
        int start = m_inputPosition;
        unsigned int readBefore = m_bytesRead.get();
        m_inputMark = start;
        try {
            target = readComponent(&requestId);
        } catch (corvane::Exception& e) {
            if (e.getMessageCode() == corvane::msg::WouldBlock && m_inputMark >= 0) {
                m_inputPosition = m_inputMark;
                m_bytesRead.set(readBefore);
            }
            m_inputMark = -1;
            throw;
        }
        m_inputMark = -1;
    }
    CS_InRequest request(this, target, requestId);
    try {
        if (requestId == corvane::ReplyRequestId)
            postReply(request);
        else
            target->processRequest(request);
    } catch (...) {
        request.release();
        throw;
    }
}

void CS_ConnectionChannel::endFailedPass()
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    unsigned int error = monitor->getLastError();
    CS_RCPtr<CS_Connection*> owner = connection();
    if (owner)
        owner->recordDebug(L"An error occurred while attempting to read a request from %s.",
                           owner->getPeerAddressString().w_str());
    if (!endsTheConnection(error) && (m_inputPacketType == FrameContinues || m_inputPacketType == FrameEnds)) {
        try {
            skipCurrentInputFrame();
            monitor->recordSituation(corvane::TraceDetail, FrameworkModule, L"Protocol error recovery succeeded.");
            monitor->recordSituation(corvane::TraceEntry, FrameworkModule, ProcessDataTrace);
            monitor->respondToSituation(true);
            stopReading();
            return;
        } catch (...) {
            monitor = corvane::recordCaughtFailure(monitor);
            error = monitor->getLastError();
        }
    }
    if (error == corvane::msg::PipeClosed) {
        monitor->reset();
        monitor->respondToSituation(0x40000020, FrameworkModule, corvane::msg::PipeClosed, L"%hs",
                                    "Failure while processing data.");
    } else if (error == corvane::msg::StreamFailure || error == corvane::msg::SocketFailure) {
        monitor->reset();
    } else {
        if (m_inputPacketType != Unframed)
            monitor->recordSituation(corvane::TraceDetail, FrameworkModule, L"Protocol error recovery failed.");
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, ProcessDataTrace);
        monitor->respondToSituation(true);
    }
    stopReading();
    corvane::throwRecorded(monitor);
}

// ---- locks ----

bool CS_ConnectionChannel::unlockAll(TimedMutex& mutex)
{
    return mutex.unlockHolds(MaxUnlocks) <= MaxHolds;
}

bool CS_ConnectionChannel::startWriting(unsigned int ms)
{
    if (!m_writeLock)
        return false;
    unsigned int result = m_writeLock->lock(ms);
    if (result == WAIT_TIMEOUT) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(0xC, FrameworkModule, corvane::msg::WriteLockTimeout, nullptr);
        monitor->recordSituation(corvane::TraceDetail, FrameworkModule, L"CS_ConnectionChannel::startWriting ()");
    }
    return result == 0;
}

bool CS_ConnectionChannel::stopWriting()
{
    if (!m_writeLock)
        return false;
    int released = 0;
    while (released < MaxUnlocks && m_writeLock->unlock())
        ++released;
    // The writer has either entered its wait for the reply by now or is not waiting.
    if (released > 0 && m_replyQueue)
        m_replyQueue->expectReply(nullptr);
    return released <= MaxHolds;
}

bool CS_ConnectionChannel::startReading(unsigned int ms)
{
    if (!m_readLock)
        return false;
    unsigned int result = m_readLock->lock(ms);
    if (result == WAIT_TIMEOUT) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ReadLockTimeout, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_ConnectionChannel::startReading()");
    }
    return result == 0;
}

bool CS_ConnectionChannel::stopReading()
{
    if (!m_readLock)
        return false;
    return finishReading(connection().get());
}

// The read loop passes the connection it holds already, rather than have it looked up again.
bool CS_ConnectionChannel::finishReading(CS_Connection* owner)
{
    bool result = unlockAll(*m_readLock);
    if (m_replyQueue && owner != nullptr && owner->getMode() == CS_Connection::Duplex)
        m_replyQueue->finishedReadingReply();
    return result;
}

// ---- replies ----

bool CS_ConnectionChannel::isReadingThread() const
{
    CS_RCPtr<CS_Connection*> owner = connection();
    if (!owner)
        return false;
    CS_RCPtr<CS_ConnectionThread*> thread = owner->getReadingThread();
    return thread && thread->hasStarted() && pthread_equal(thread->getThreadId(), pthread_self()) != 0;
}

bool CS_ConnectionChannel::waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms)
{
    CS_RCPtr<CS_Connection*> owner = connection();
    try {
        if (!owner)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // The reading thread reads its reply itself and never takes the mode lock: another
        // thread may hold it for the whole of a wait whose reply the reading thread must read.
        if (isReadingThread())
            return readSelf(request, reply);
        CS_Connection::ModeLock lock(*owner, ms);
        if (!lock.held())
            throw corvane::Exception(L"Failed to lock connection mode.");
        bool received = true;
        if (lock.mode() == CS_Connection::Simplex)
            received = readSelf(request, reply);
        else
            m_replyQueue->waitForReply(request, reply, ms);
        return received;
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionChannel::waitForReply()");
    }
}

// The calling thread reads the connection itself, running what arrives, until a reply is handed
// to it. The request leaves, and its write lock is given up, before the wait, as it is for a
// waiter on the reply queue, so that the handlers run meanwhile may write. A failure ends the
// wait: false, after the failure has been recorded and answered.
bool CS_ConnectionChannel::readSelf(CS_OutRequest& request, CS_InRequest& reply)
{
    request.execute();
    request.release();
    reply.startReading(-1);
    Signal arrived;
    reply.setDataAvailableEvent(&arrived);
    CS_InRequest* outer = m_replyWaiter;
    m_replyWaiter = &reply;
    bool received = false;
    try {
        CS_RCPtr<CS_Channel*> self(this);
        unsigned char none = 0;
        while (!(received = reply.wait(0))) {
            readSome(&none, 0, 0);
            CS_InRequest::dispatch(self);
        }
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor())->respondToSituation(true);
    }
    m_replyWaiter = outer;
    reply.setDataAvailableEvent(nullptr);
    return received;
}

bool CS_ConnectionChannel::waitForReply(CS_Component* component, unsigned int ms)
{
    try {
        CS_RCPtr<CS_Channel*> self(this);
        CS_OutRequest request(CS_RCPtr<CS_Component*>(component), self);
        CS_InRequest reply(request);
        bool received = waitForReply(request, reply, ms);
        // The caller reads the reply's body after this returns and ends its reading with
        // stopReading, which lets the reading thread go on; ending the receiver here must not.
        reply.setCompletionEvent(nullptr);
        reply.release();
        request.release();
        return received;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionChannel::waitForReply()");
        return false;
    }
}

// A reply goes to the thread that reads the connection itself when it is the reply of that
// thread's component, or when no reading thread runs; otherwise to the queue of threads that
// wait for the reading thread to hand them their reply.
void CS_ConnectionChannel::postReply(CS_InRequest& reply)
{
    CS_RCPtr<CS_Connection*> owner = connection();
    bool duplex = owner && owner->getMode() == CS_Connection::Duplex;
    if (m_replyWaiter != nullptr && (!duplex || m_replyWaiter->getComponent() == reply.getComponent())) {
        m_replyWaiter->notify();
        reply.release();
        return;
    }
    if (duplex && m_replyQueue) {
        m_replyQueue->postReply(reply);
        return;
    }
    throw corvane::Exception(L"Failed to post reply.");
}

bool CS_ConnectionChannel::receivedReply()
{
    return m_replyWaiter != nullptr && m_replyWaiter->wait(0);
}

void CS_ConnectionChannel::cancelWaiters()
{
    if (m_replyQueue)
        m_replyQueue->cancelAll();
}
