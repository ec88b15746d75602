/*
 * Takes and gives up a channel's write or read mutex for a request, with one body of code for
 * both. A static Kind table supplies the channel calls and message codes, so lock() and unlock()
 * need not ask which lock they serve. The write kind also reports to a per-thread list that counts
 * the thread's write holders by channel. Work passed to whenReleasedByThisThread() waits in that
 * list until the count falls to 0, then runs on the same thread.
 */
#include "cs/component/CS_ChannelLock.h"

#include <utility>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Request.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

CS_ChannelLock::Kind const CS_ChannelWriteLock::s_kind{
    &CS_Channel::startWriting, &CS_Channel::stopWriting,
    corvane::msg::WriteLockAlreadyHeld, corvane::msg::LockNotHeld,
    corvane::msg::WriteLockFailed, corvane::msg::WriteUnlockFailed,
    L"Stack Trace: CS_ChannelWriteLock::unlock ()", false, &CS_ChannelWriteLock::noteTaken,
    &CS_ChannelWriteLock::noteGiven};

CS_ChannelLock::Kind const CS_ChannelReadLock::s_kind{
    &CS_Channel::startReading, &CS_Channel::stopReading,
    corvane::msg::ReadLockAlreadyHeld, corvane::msg::LockNotHeld,
    corvane::msg::ReadLockFailed, corvane::msg::ReadUnlockFailed,
    L"Stack Trace: CS_ChannelReadLock::unlock ()", true, nullptr, nullptr};

namespace {

// The write locks that the calling thread holds through requests, by channel, with the work
// that waits for the outermost one to go.
struct HeldWrite {
    CS_Channel const* channel;
    int depth;
    std::vector<std::function<void()>> deferred;
};
// Each thread has its own list, so it needs no mutex. noteTaken() adds an entry at depth 1 and
// noteGiven() erases it at 0.
thread_local std::vector<HeldWrite> t_heldWrites;

HeldWrite* heldWrite(CS_Channel const* channel)
{
    for (HeldWrite& held : t_heldWrites) {
        if (held.channel == channel)
            return &held;
    }
    return nullptr;
}

}  // namespace

CS_RCPtr<CS_ProgramMonitor*> CS_ChannelLock::misuseMonitor() const
{
    if (m_kind.misuseOnDefaultMonitor)
        return CS_ProgramMonitor::getDefaultMonitor();
    return CS_Request_GetProgramMonitor(m_channel);
}

void CS_ChannelLock::lock(int ms)
{
    if (m_held)
        misuseMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule, m_kind.alreadyHeld, nullptr);
    CS_Channel* channel = m_channel;
    if (channel == nullptr)
        corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
    unsigned int timeout = ms == -1 ? 0xFFFFFFFFu : static_cast<unsigned int>(ms);
    if (!(channel->*m_kind.start)(timeout))
        corvane::throwCode(m_kind.lockFailed, channel->getProgramMonitor());
    // Only the step from free to held is counted: a holder locked twice adds 1 to the depth,
    // matching the one noteGiven() that its first unlock() makes.
    if (!m_held && m_kind.taken != nullptr)
        m_kind.taken(channel);
    m_held = true;
}

void CS_ChannelLock::unlock()
{
    bool wasHeld = m_held;
    if (!wasHeld)
        misuseMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule, m_kind.notHeld, nullptr);
    // Cleared before the channel is asked, so a stop that fails or throws leaves the holder free
    // and the destructor does not try again.
    m_held = false;
    CS_Channel* channel = m_channel;
    if (channel == nullptr)
        return;
    if (!(channel->*m_kind.stop)()) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = channel->getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, m_kind.unlockFailed, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, m_kind.unlockTrace);
        monitor->respondToSituation(true);
    }
    if (wasHeld && m_kind.given != nullptr)
        m_kind.given(channel);
}

void CS_ChannelLock::unlockQuietly()
{
    if (!m_held)
        return;
    // The destructors call this, and an exception leaving a destructor ends the program, so a
    // failure is recorded and answered here.
    try {
        unlock();
    } catch (...) {
        corvane::recordCaughtFailure(CS_Request_GetProgramMonitor(m_channel))->respondToSituation(true);
    }
}

CS_ChannelWriteLock::CS_ChannelWriteLock() : CS_ChannelLock(s_kind) {}

CS_ChannelWriteLock::~CS_ChannelWriteLock()
{
    unlockQuietly();
}

CS_ChannelReadLock::CS_ChannelReadLock() : CS_ChannelLock(s_kind) {}

CS_ChannelReadLock::~CS_ChannelReadLock()
{
    unlockQuietly();
}

bool CS_ChannelWriteLock::isHeldByThisThread(CS_Channel const* channel)
{
    return heldWrite(channel) != nullptr;
}

void CS_ChannelWriteLock::whenReleasedByThisThread(CS_Channel const* channel, std::function<void()> work)
{
    if (HeldWrite* held = heldWrite(channel))
        held->deferred.push_back(std::move(work));
    else
        work();
}

void CS_ChannelWriteLock::noteTaken(CS_Channel const* channel)
{
    if (HeldWrite* held = heldWrite(channel))
        ++held->depth;
    else
        t_heldWrites.push_back(HeldWrite{channel, 1, {}});
}

void CS_ChannelWriteLock::noteGiven(CS_Channel const* channel)
{
    HeldWrite* held = heldWrite(channel);
    // With two holders on one channel the depth goes 2, 1, 0: the first release returns here and
    // the second goes on to the deferred work.
    if (held == nullptr || --held->depth > 0)
        return;
    // The list is moved out and the entry erased before any work runs: work may lock the channel
    // again, which changes t_heldWrites and could leave held dangling.
    std::vector<std::function<void()>> deferred = std::move(held->deferred);
    t_heldWrites.erase(t_heldWrites.begin() + (held - t_heldWrites.data()));
    for (std::function<void()> const& work : deferred)
        work();
}
