/*
 * Takes and frees a channel's read or write lock through one shared path. The write and read
 * classes each pass in a static table of channel member functions, message codes and a trace text,
 * and lock and unlock call through that table. The held flag lets the destructors free a lock that
 * is still held. A refused lock throws, while a refused unlock is recorded on the channel's
 * monitor.
 */
#include "cs/CS_ChannelLock.h"

#include "cs/CS_Channel.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/CS_Request.h"

using corvane::FrameworkModule;

CS_ChannelLock::Kind const CS_ChannelWriteLock::s_kind{
    &CS_Channel::startWriting, &CS_Channel::stopWriting, 11036, 11026, 11034, 11035,
    L"Stack Trace: CS_ChannelWriteLock::unlock ()", false};

CS_ChannelLock::Kind const CS_ChannelReadLock::s_kind{
    &CS_Channel::startReading, &CS_Channel::stopReading, 11025, 11026, 11023, 11024,
    L"Stack Trace: CS_ChannelReadLock::unlock ()", true};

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
        corvane::throwCode(3014, CS_ProgramMonitor::getDefaultMonitor());
    // -1 becomes 0xFFFFFFFF; other values pass through the cast, so 500 stays 500.
    unsigned int timeout = ms == -1 ? 0xFFFFFFFFu : static_cast<unsigned int>(ms);
    if (!(channel->*m_kind.start)(timeout))
        corvane::throwCode(m_kind.lockFailed, channel->getProgramMonitor());
    // Set only once the channel granted the lock: a throw above leaves the flag as it was, so the
    // destructor does not free a lock that was never taken.
    m_held = true;
}

void CS_ChannelLock::unlock()
{
    if (!m_held)
        misuseMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule, m_kind.notHeld, nullptr);
    // Cleared before the channel is asked, so the destructor does not try a refused stop again.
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
}

void CS_ChannelLock::unlockQuietly()
{
    if (!m_held)
        return;
    // Runs from the destructors, where an escaping exception would end the process.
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
