/*
 * Sends the calling thread's recorded situations to the host over the component's channel and
 * falls back to the local client log when that fails. respondToSituationImpl() serialises the
 * record, then either delivers it at once or, if this thread holds the channel's write lock,
 * queues a copy for when the lock is released. setProcessInfo() makes a request that is answered,
 * and the reply sets the masks in the thread monitor pool that local responses also use.
 */
#include "cs/component/CS_ProgramMonitor_c.h"

#include <pthread.h>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelLock.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/WideFormat.h"

wchar_t const* const CS_ProgramMonitor_c::m_className = L"Corvane::ComponentServer::ProgramMonitor_c";
wchar_t const* const CS_ProgramMonitor_c::m_peerClassName = L"Corvane::ComponentServer::ProgramMonitor_s";

namespace {

// These numbers are part of the protocol with the host, so both sides must agree on them. The
// first request is sent without waiting for an answer; the second waits for one.
enum : CS_RequestId {
    SituationReport = 200,
    ProcessInfo = 201,
};

constexpr unsigned int OwnFailureFlags = 8;
constexpr long MonitorModule = 0x80100000;


// Renders a copy of a record into the client log through a monitor of the calling thread's own.
int renderCopy(std::vector<unsigned char> const& record)
{
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    if (pool == nullptr)
        return CS_MonitorStatus::NoPool;
    // A separate monitor is needed because the thread's own record may have been reset, or hold
    // newer situations, by the time a deferred report fails.
    CS_ThreadMonitor copy;
    copy.initialize(pool, pthread_self());
    int status = copy.fromByteArray(record.data(), static_cast<int>(record.size()));
    return status != CS_MonitorStatus::OK ? status : copy.respondToSituation();
}

}  // namespace

unsigned int CS_ProgramMonitor_c::ownFailureFlags() const
{
    // The base class asks for this through a virtual call, so its recording failures also carry
    // these flags when they happen on this monitor.
    return OwnFailureFlags;
}

int CS_ProgramMonitor_c::respondToSituationImpl()
{
    int status = CS_MonitorStatus::OK;
    try {
        CS_RCPtr<CS_Channel*> channel;
        if (getRootOwner())
            channel = getChannel(true);
        // No connection, or one that is closed: nothing can be sent.
        if (!channel) {
            // The record is dropped even if the caller asked to keep it, and OK skips the local
            // rendering below.
            reset();
            return CS_MonitorStatus::OK;
        }
        CS_ThreadMonitorPool* pool = getThreadMonitorPool();
        CS_ThreadMonitor* thread = pool != nullptr ? pool->getMonitor() : nullptr;
        // toByteArray() is given no buffer size, so the full kByteArraySize must be there
        // beforehand. The vector is then cut to the length reported: with a length of 300, 300
        // bytes are sent.
        Record record(CS_ThreadMonitor::kByteArraySize);
        int length = 0;
        status = thread != nullptr ? thread->toByteArray(record.data(), &length) : CS_MonitorStatus::NoPool;
        if (status == CS_MonitorStatus::OK) {
            record.resize(static_cast<size_t>(length));
            if (CS_ChannelWriteLock::isHeldByThisThread(channel)) {
                // Written now, the report would land inside the request being written.
                CS_RCPtr<CS_ProgramMonitor_c*> self(this);
                // The lambda owns a copy of the bytes, since the caller may reset the thread's
                // record as soon as this returns, and a counted pointer that keeps the monitor
                // alive until then. The status stays OK; deliverDeferred() deals with a later
                // failure.
                CS_ChannelWriteLock::whenReleasedByThisThread(channel, [self, record] { self->deliverDeferred(record); });
            } else {
                status = deliver(record);
            }
        }
    } catch (...) {
        status = CS_MonitorStatus::Exception;
    }
    // Local rendering is tried only after a failure, and the debug message appears only if that
    // fails too. The original status is returned even when the rendering worked.
    if (status != CS_MonitorStatus::OK && CS_ProgramMonitor::respondToSituationImpl() != CS_MonitorStatus::OK)
        outputDebugMessage(OwnFailureFlags, MonitorModule, status, L" occurred in CS_ProgramMonitor_c::respondToSituationImpl()");
    return status;
}

int CS_ProgramMonitor_c::deliver(Record const& record)
{
    try {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), SituationReport);
        CS_Channel* channel = request.channel();
        // The length goes first so that the receiver knows how many bytes follow.
        channel->writeInt(static_cast<int>(record.size()));
        channel->write(record.data(), static_cast<int>(record.size()));
        request.execute();
        request.release();
        return CS_MonitorStatus::OK;
    } catch (CS_Exception& e) {
        int status = static_cast<int>(e.getProgramMonitor()->getLastError());
        // Written straight to the client log, because responding through this monitor would try to
        // send again.
        ClientLogManager::logMessage(
            UTL_FormatWideText(L"Failed to send a message to the host's log. Status = %d.\n", status).c_str());
        return status;
    } catch (...) {
        return CS_MonitorStatus::Exception;
    }
}

void CS_ProgramMonitor_c::deliverDeferred(Record const& record)
{
    int status = deliver(record);
    // The debug message carries the sending status, not that of the failed rendering.
    if (status != CS_MonitorStatus::OK && renderCopy(record) != CS_MonitorStatus::OK)
        outputDebugMessage(OwnFailureFlags, MonitorModule, status, L" occurred in CS_ProgramMonitor_c::respondToSituationImpl()");
}

bool CS_ProgramMonitor_c::setProcessInfo(int processId, const wchar_t* processName)
{
    int status = CS_MonitorStatus::Exception;
    try {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), ProcessInfo);
        CS_Channel* channel = request.channel();
        channel->writeInt(processId);
        channel->writeUTF(processName);
        CS_InRequest reply(request);
        // The reply object must exist before the request is executed, as it receives the answer.
        request.execute(reply, ProcessInfoReplyWait);
        // The two integers must be read in this order, flags before modules, and before
        // reply.release() gives the reply up. They are read even without a pool, in which case the
        // values are discarded and the call still succeeds.
        int responseFlags = channel->readInt();
        int modules = channel->readInt();
        if (CS_ThreadMonitorPool* pool = getThreadMonitorPool()) {
            pool->setResponseMask(static_cast<unsigned int>(responseFlags));
            pool->setModuleMask(modules);
        }
        reply.release();
        request.release();
        return true;
    } catch (CS_Exception& e) {
        status = static_cast<int>(e.getProgramMonitor()->getLastError());
        // An exception whose monitor holds error 0 counts as success, although the pool's masks
        // may not have been updated.
        if (status == 0)
            return true;
    } catch (...) {
        status = CS_MonitorStatus::Exception;
    }
    outputDebugMessage(OwnFailureFlags, MonitorModule, status,
                       L" occurred in CS_ProgramMonitor_c::setProcessInfo(ProcessID: %u, Process Name: %s)",
                       static_cast<unsigned int>(processId), processName != nullptr ? processName : L"");
    return false;
}
