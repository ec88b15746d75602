/*
 * Stacks optional zlib and buffering streams on the connection's socket streams, puts a channel on
 * top, and gives derived handlers the shared pieces of a handshake. Building moves m_inputStream
 * and m_outputStream up to the outermost wrapper as it goes; releaseStreamStack undoes this and
 * puts the original pointers back. After set-up the reading loop reaches the channel through
 * processData. A failed set-up ends in failHandshake, which must be called from a catch block and
 * leaves by throwing.
 */
#include "cs/connection/QVPHandler.h"

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/InflaterInputStream.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <new>

namespace corvane {

namespace {

constexpr int Refused = 23;

// A wrapper stream, or CS_Exception code when it cannot be made.
template <class T, class... Args>
std::unique_ptr<T> createWrapper(int code, Args&&... args)
{
    // Only an allocation failure is turned into the caller's code; whatever else a stream's
    // constructor throws passes through unchanged.
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (std::bad_alloc const&) {
        throw CS_Exception(code);
    }
}

} // namespace

QVPHandler::QVPHandler() = default;

QVPHandler::QVPHandler(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                       short version)
    : ProtocolHandler(connection, input, output, options), m_version(version)
{
}

QVPHandler::~QVPHandler()
{
    releaseImpl();
}

CS_RCPtr<CS_Channel*> QVPHandler::getChannel()
{
    return m_channel;
}

CS_ConnectionChannel* QVPHandler::connectionChannel() const
{
    return dynamic_cast<CS_ConnectionChannel*>(m_channel.get());
}

void QVPHandler::processData()
{
    // Holds the channel for the whole call, so that a release() meanwhile, which resets m_channel,
    // does not free it under processData. After release() there is no channel and the call throws.
    CS_RCPtr<CS_Channel*> channel = m_channel;
    auto* connection = dynamic_cast<CS_ConnectionChannel*>(channel.get());
    if (connection == nullptr)
        throw Exception();
    connection->processData();
}

void QVPHandler::release()
{
    // The wrapper streams stay until releaseStreamStack or the destructor; a second call finds no
    // channel and changes nothing.
    CS_RCPtr<CS_Channel*> channel = m_channel;
    if (channel) {
        channel->release();
        m_channel.reset();
    }
    ProtocolHandler::release();
}

bool QVPHandler::releaseChannel(CS_Channel* channel)
{
    CS_RCPtr<CS_Channel*> own = m_channel;
    if (channel == nullptr || own.get() != channel)
        return false;
    channel->stopReading();
    channel->stopWriting();
    return true;
}

CS_RCPtr<CS_ProgramMonitor*> QVPHandler::programMonitor() const
{
    return m_connection != nullptr ? m_connection->getProgramMonitor() : CS_ProgramMonitor::getDefaultMonitor();
}

void QVPHandler::buildStreamStack(StackCodes const& codes)
{
    // The originals and m_stackBuilt are set before the first wrapper is made, so that
    // releaseStreamStack can also undo a stack that failed halfway. With options 0x801 a write
    // passes from the channel through the 4096-byte buffer, then the deflater, to the original
    // output; with 0x800 the buffer sits directly on the original.
    m_stackBaseInput = m_inputStream;
    m_stackBaseOutput = m_outputStream;
    m_stackBuilt = true;
    if ((m_options & ProtocolNegotiator::kCompression) != 0) {
        m_deflater = createWrapper<DeflaterOutputStream>(codes.deflater, m_outputStream, CompressionBufferSize);
        m_outputStream = m_deflater.get();
        m_inflater = createWrapper<InflaterInputStream>(codes.inflater, m_inputStream, CompressionBufferSize);
        m_inputStream = m_inflater.get();
    }
    if ((m_options & ProtocolNegotiator::kBuffered) != 0) {
        m_bufferedOutput = createWrapper<BufferedOutputStream>(codes.bufferedOutput, m_outputStream, StreamBufferSize);
        m_outputStream = m_bufferedOutput.get();
        m_bufferedInput = createWrapper<BufferedInputStream>(codes.bufferedInput, m_inputStream, StreamBufferSize);
        m_inputStream = m_bufferedInput.get();
    }
    createChannel();
}

void QVPHandler::createChannel()
{
    const CS_RCPtr<CS_ProgramMonitor*> monitor = programMonitor();
    try {
        if (m_inputStream == nullptr || m_outputStream == nullptr)
            throw CS_Exception(msg::MissingArgument, &monitor);
        CS_RCPtr<CS_Channel*> previous = m_channel;
        if (previous) {
            previous->release();
            m_channel.reset();
        }
        CS_RCPtr<CS_ConnectionChannel*> channel(new CS_ConnectionChannel());
        const CS_RCPtr<CS_Component*> owner(m_connection);
        if (!channel->initialize(owner, m_inputStream, m_outputStream, nullptr))
            throw CS_Exception(monitor);
        // Stored only once initialize has succeeded, so a failed initialize leaves m_channel empty
        // rather than half set up.
        m_channel = channel.get();
    } catch (...) {
        rethrowWithTrace(monitor, TraceDetail, L"Failed to create ProtocolHandler's channel.");
    }
}

void QVPHandler::releaseStreamStack()
{
    // The order matters: the channel uses the outermost streams, and the buffers rest on the zlib
    // streams when both exist, so each goes before what lies beneath it.
    CS_RCPtr<CS_Channel*> channel = m_channel;
    if (channel) {
        channel->release();
        m_channel.reset();
    }
    m_bufferedOutput.reset();
    m_bufferedInput.reset();
    m_deflater.reset();
    m_inflater.reset();
    // Without this flag a call before the stack was built would overwrite the socket streams with
    // base pointers that were never taken.
    if (m_stackBuilt) {
        m_inputStream = m_stackBaseInput;
        m_outputStream = m_stackBaseOutput;
        m_stackBuilt = false;
    }
}

void QVPHandler::releaseImpl()
{
    releaseStreamStack();
    m_version = 0;
}

CS_RCPtr<CS_Channel*> QVPHandler::requireChannel() const
{
    CS_RCPtr<CS_Channel*> channel = m_channel;
    if (!channel || m_connection == nullptr)
        throw CS_Exception(msg::MissingObject);
    return channel;
}

void QVPHandler::readPeerVersions(CS_Channel& channel)
{
    CS_ClassVersionMap map;
    // Here << fills the map from the channel; writeOwnVersions uses >> to send one.
    map << &channel;
    if (m_connection == nullptr)
        throw CS_Exception(msg::MissingObject);
    if (!m_connection->setVersionsOfClassesInPeerProcess(map, CS_Component::ExecuteLocally))
        throwRecorded(programMonitor());
}

void QVPHandler::writeOwnVersions(CS_Channel& channel)
{
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    if (server == nullptr)
        throw CS_Exception(msg::MissingObject);
    CS_ClassVersionMap map;
    server->copyRegisteredClassVersionMap(map);
    map >> &channel;
}

bool QVPHandler::connectionSchema()
{
    // QVPClient asks this only after readPeerVersions has given the connection the peer's
    // versions.
    return CS_Class::getSchema(CS_Connection::m_className, m_connection);
}

void QVPHandler::startFramingIfBuffered()
{
    CS_ConnectionChannel* channel = connectionChannel();
    if ((m_options & ProtocolNegotiator::kBuffered) != 0 && channel != nullptr && !channel->isFramed())
        channel->startFraming();
}

void QVPHandler::failHandshake(wchar_t const* trace, bool setLastErrors)
{
    const CaughtFailure failure = CaughtFailure::current();
    // The bare throw needs the exception still being handled, and it comes before the recording,
    // since a would-block only means that the call is to be repeated.
    if (failure.isWouldBlock())
        throw;
    CS_RCPtr<CS_ProgramMonitor*> monitor = programMonitor();
    // With setLastErrors false, codes 25 and 26 are held back, but an incompatible peer still sets
    // 23.
    auto setLastError = [setLastErrors](int code) {
        if (setLastErrors)
            CS_ComponentServer::setLastError(code);
    };
    switch (failure.kind()) {
    case CaughtFailure::ConnectionReset:
        setLastError(26);
        monitor->recordSituation(RecordError, FrameworkModule, msg::ConnectionReset, nullptr);
        break;
    case CaughtFailure::SocketFailure:
        setLastError(25);
        monitor->recordSituation(RecordError, FrameworkModule, msg::SocketFailure, L"%hs", failure.message());
        break;
    case CaughtFailure::IOFailure:
        setLastError(25);
        monitor->recordSituation(RecordError, FrameworkModule, msg::StreamFailure, L"%hs", failure.message());
        break;
    case CaughtFailure::Recorded:
        monitor = failure.record(RecordError, monitor);
        if (Exception::getLastError() == msg::PeerIncompatible)
            CS_ComponentServer::setLastError(Refused);
        // The channel reports the stream's input/output failures as its own situation; for the
        // session they are still a host that does not respond.
        else if (Exception::getLastError() == msg::StreamFailure)
            setLastError(25);
        break;
    case CaughtFailure::Coded:
        // No situation is recorded for the code here; the trace and the throw below move to the
        // default monitor.
        monitor = CS_ProgramMonitor::getDefaultMonitor();
        break;
    case CaughtFailure::StreamFailure:
    case CaughtFailure::Unexpected:
        monitor->recordSituation(RecordUnexpected, FrameworkModule, msg::UnexpectedFailure, nullptr);
        break;
    }
    monitor->recordSituation(TraceDetail, FrameworkModule, L"%s", trace);
    throwRecorded(monitor);
}

} // namespace corvane
