// The outbound half of the bridge: the outbound lock, the dedicated outbound channel and the
// batches that the lock guards.

#include "cs/CS_Bridge.h"
#include "cs/CS_ConnectionChannel.h"
#include "cs/CS_Exception.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_MessageCodes.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/DuplicatedSocketOutputStream.h"

using corvane::FrameworkModule;

namespace {

// The bridge's own traffic, which never takes the dedicated channel.
bool isOwnTraffic(int dataType)
{
    return dataType == 5 || dataType == 6;
}

}  // namespace

// ---- the outbound lock ----

CS_RCPtr<CS_Channel*> CS_Bridge::outboundChannelFor(int dataType)
{
    if (isOwnTraffic(dataType) || !m_dedicatedChannel)
        return CS_Component::getChannel(true);
    return CS_RCPtr<CS_Channel*>(m_dedicatedChannel.get());
}

bool CS_Bridge::lockOutboundResources(int dataType)
{
    bool dedicatedHeld = false;
    CS_RCPtr<CS_ConnectionChannel*> dedicated;
    try {
        if (isOutboundOwner()) {
            ++m_outboundDepth;
            return !m_outboundChannel.isNull();
        }
        if (m_savedChannel)
            corvane::throwCode(corvane::msg::ChannelReleased, getProgramMonitor());
        dedicated = m_dedicatedChannel;
        CS_RCPtr<CS_Channel*> channel = outboundChannelFor(dataType);
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        // The dedicated channel's lock comes first, always, so that two writers never hold one
        // lock each while waiting for the other's.
        if (dedicated) {
            if (!dedicated->startWriting(OutboundLockWait))
                corvane::throwRecorded(dedicated->getProgramMonitor());
            dedicatedHeld = true;
        }
        if (!(channel == dedicated.get()) && !channel->startWriting(OutboundLockWait))
            corvane::throwRecorded(channel->getProgramMonitor());
        m_outboundChannel = channel;
        m_outboundOwner = std::this_thread::get_id();
        m_outboundDepth = 1;
        return true;
    } catch (...) {
        if (dedicatedHeld)
            dedicated->stopWriting();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::lockOutboundResources ()");
        return false;
    }
}

bool CS_Bridge::unlockOutboundResources()
{
    wchar_t const* const trace = L"Stack Trace: CS_Bridge::unlockOutboundResources ()";
    CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
    if (!channel) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::MissingArgument, nullptr);
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
        return false;
    }
    if (!isOutboundOwner()) {
        getProgramMonitor()->respondToSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::NotTheOutboundOwner, nullptr);
        return false;
    }
    // A nested hold (a request written while another of the same thread is under way) ends
    // here; the outer one keeps the lock until its own end.
    if (--m_outboundDepth > 0)
        return true;
    bool ok = true;
    if (m_batchWritten)
        ok = flushBuffer(true);
    m_batchWritten = false;
    m_outboundOwner = std::thread::id();
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicatedChannel;
    if (!(channel == dedicated.get()))
        channel->stopWriting();
    if (dedicated)
        dedicated->stopWriting();
    if (!ok)
        getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, trace);
    return ok;
}

// ---- the dedicated outbound channel ----

bool CS_Bridge::setOutboundSocket(DuplicatedSocketInfo const* info, unsigned int number)
{
    try {
        if (info == nullptr) {
            if (m_savedChannel) {
                m_dedicatedChannel = m_savedChannel;
                m_savedChannel.reset();
            }
            return true;
        }
        m_dedicatedChannel.reset();
        m_savedChannel.reset();
        m_dedicatedStream.reset();
        m_reader.forgetLastChannel();
        m_dedicatedStream.reset(new (std::nothrow) DuplicatedSocketOutputStream(info));
        CS_RCPtr<CS_ConnectionChannel*> channel(new (std::nothrow) CS_ConnectionChannel());
        if (!m_dedicatedStream || !channel)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        if (!channel->initialize(getOwner(), nullptr, m_dedicatedStream.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(number))))
            corvane::throwCode(corvane::msg::ChannelRefused, getProgramMonitor());
        m_dedicatedChannel = channel;
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::initializeRequestRouting()")
            ->respondToSituation(true);
        return false;
    }
}

bool CS_Bridge::enableDefaultRouting()
{
    CS_RCPtr<CS_ConnectionChannel*> dedicated = m_dedicatedChannel;
    if (dedicated && dedicated->startWriting(OutboundLockWait)) {
        m_savedChannel = dedicated;
        m_dedicatedChannel.reset();
        dedicated->stopWriting();
    }
    return !m_dedicatedChannel;
}

// ---- batches ----

bool CS_Bridge::initializeBufferingStreams()
{
    wchar_t const* failure = m_writer.initialize() ? nullptr : L"Failed to create batching output stream";
    if (failure == nullptr && m_reader.initialize(failure))
        return true;
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, failure);
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::OutOfMemory, nullptr);
    monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::initializeBufferingStreams");
    return false;
}

void CS_Bridge::writeHeader(CS_BridgeChannel* channel)
{
    m_writer.writeHeader(*channel);
}

bool CS_Bridge::sendOversizedMessage(CS_BridgeChannel* channel, unsigned char const* bytes, int length)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordWarning, FrameworkModule, L"CS_Bridge::enqueue () - Obsolete condition encountered.");
    monitor->respondToSituation(true);
    m_writer.sendOversized(*this, *m_outboundChannel, *channel, bytes, length);
    m_batchWritten = true;
    return true;
}

bool CS_Bridge::enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush)
{
    try {
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (!m_writer.isReady()) {
            getProgramMonitor()->respondToSituation(0xC, FrameworkModule, corvane::msg::MissingArgument, nullptr);
            return false;
        }
        CS_BridgeChannel* writer = dynamic_cast<CS_BridgeChannel*>(channel);
        if (writer == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (m_writer.size() == 0 && length == 0)
            return flush ? flushBuffer(true) : true;
        if (!m_outboundChannel)
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        if (!m_writer.fits(length)) {
            if (!flushBuffer(false))
                return false;
            // A message larger than a batch goes alone; the flush asked for still ends the run.
            if (length > BatchPayloadLimit)
                return sendOversizedMessage(writer, bytes, length) && (!flush || flushBuffer(true));
        }
        m_writer.append(*writer, bytes, length);
        return flush ? flushBuffer(true) : true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::enqueue ()");
        return false;
    }
}

bool CS_Bridge::flushBuffer(bool final)
{
    try {
        if (!m_writer.isReady())
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        CS_RCPtr<CS_Channel*> channel = m_outboundChannel;
        if (!channel) {
            if (m_writer.size() == 0)
                return true;
            corvane::throwCode(corvane::msg::NoChannel, getProgramMonitor());
        }
        if (m_writer.send(*this, *channel, final))
            m_batchWritten = true;
        return true;
    } catch (...) {
        m_writer.drop();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::flushBuffer()")
            ->respondToSituation(true);
        return false;
    }
}
