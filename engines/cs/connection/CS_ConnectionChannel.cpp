#include "cs/connection/CS_ConnectionChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ReplyQueue.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/CS_Mutex.h"
#include "jutl/TimedMutex.h"
#include "jutl/UTL_String.h"

using corvane::FrameworkModule;

static_assert(CS_FrameWriter::PacketLimit == CS_Channel::BufferSize);
static_assert(CS_FrameWriter::FrameContinues == CS_ConnectionChannel::FrameContinues);
static_assert(CS_FrameWriter::FrameEnds == CS_ConnectionChannel::FrameEnds);

namespace {

constexpr int HeaderRetries = 1001;
constexpr unsigned int ReportedWarning = 0x4000000C;
constexpr unsigned int PipeReport = 0x40000020;
// How long a release waits for a writer on another thread to finish its packet.
constexpr unsigned int WriterFinishMs = 5000;

bool messageIs(::Exception const& e, char const* text)
{
    return e.getMessage() != nullptr && std::strcmp(e.getMessage(), text) == 0;
}

char const* messageOf(::Exception const& e)
{
    return e.getMessage() != nullptr ? e.getMessage() : "";
}

}  // namespace

CS_ConnectionChannel::CS_ConnectionChannel() = default;

CS_ConnectionChannel::~CS_ConnectionChannel()
{
    m_lastComponent.reset();
    m_lastRequestId = -1;
    m_packetLength = m_packetPosition = 0;
    // The queue cancels its waiters before the locks go.
    m_replyQueue.reset();
}

bool CS_ConnectionChannel::initialize(CS_RCPtr<CS_Component*> const& owner, InputStream* input, OutputStream* output,
                                      void*)
{
    try {
        m_outputStream = output;
        m_inputStream = input;
        // Read ahead from another stream: dropped here, not at the release, which the reading
        // thread may still be reading through.
        m_aheadStart = m_aheadEnd = 0;
        m_lastComponent.reset();
        m_lastRequestId = -1;
        m_writeLock.reset(new (std::nothrow) CS_Mutex());
        m_readLock.reset(new (std::nothrow) TimedMutex());
        m_replyQueue.reset(new (std::nothrow) CS_ReplyQueue(this));
        if (!m_writeLock || !m_readLock || !m_replyQueue)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        return false;
    }
    m_ownerConnection = dynamic_cast<CS_Connection*>(owner.get());
    return CS_Channel::initialize(owner, input);
}

bool CS_ConnectionChannel::release()
{
    forgetOutputStream();
    m_lastComponent.reset();
    m_lastRequestId = -1;
    m_pendingComponent.reset();
    return CS_Channel::release();
}

// The output streams belong to the protocol handler, which deletes them right after this
// release, while a writer on another thread (a bridge channel's dispatcher sending an answer)
// may be in the middle of a packet. Writers hold the write lock for their writing only, never
// through a wait for a reply, and a send blocked on the peer ends when the connection's socket
// closes, which comes first; so the stream is forgotten once that writer is done, and the
// writers after it find none. The wait has a bound all the same: it cannot hang a teardown.
void CS_ConnectionChannel::forgetOutputStream()
{
    bool const held = m_writeLock && m_writeLock->lock(WriterFinishMs) == 0;
    m_outputStream = nullptr;
    m_frames.forget();
    if (held)
        m_writeLock->unlock();
}

OutputStream& CS_ConnectionChannel::outputStream() const
{
    OutputStream* const out = m_outputStream.load();
    if (out == nullptr)
        throw IOException("No output stream");
    return *out;
}

void CS_ConnectionChannel::startFraming()
{
    m_frames.startFraming();
    m_framed = true;
}

// The reading thread asks for the connection several times a request: the owner found to be a
// connection at the initialisation is recognised without a dynamic cast.
CS_RCPtr<CS_Connection*> CS_ConnectionChannel::connection() const
{
    CS_RCPtr<CS_Component*> owner = getOwner();
    CS_Connection* const known = m_ownerConnection.load(std::memory_order_acquire);
    if (known != nullptr && static_cast<CS_Component*>(known) == owner.get())
        return CS_RCPtr<CS_Connection*>(known);
    return CS_RCPtr<CS_Connection*>(dynamic_cast<CS_Connection*>(owner.get()));
}

// ---- write side ----

// Once a payload has been taken the output buffer starts empty again.
void CS_ConnectionChannel::payloadTaken()
{
    m_outputMark = -1;
    m_outputLength = 0;
}

// Hands the output buffer's bytes, and the block when there is one, to the framing writer, which
// sends what is ready in one gathered write; the block goes from the caller's memory straight into
// its packets (or onto the stream, unframed) without passing through the output buffer. Stream
// failures are recorded and thrown as CS_Exception.
void CS_ConnectionChannel::sendPending(unsigned char const* block, int n, bool endsFrame)
{
    try {
        int const pending = m_outputLength;
        m_frames.write(outputStream(), m_outputBuffer, pending, block, n, endsFrame);
        if (pending > 0)
            payloadTaken();
    } catch (::Exception& e) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        if (messageIs(e, "Pipe was closed")) {
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::PipeClosed, L"%hs",
                                     messageOf(e));
            monitor->respondToSituation(true);
        } else {
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StreamFailure, L"%hs",
                                     messageOf(e));
        }
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule,
                                 L"Stack Trace: CS_ConnectionChannel::flushOutputBuffer ()");
        corvane::throwRecorded(monitor);
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_ConnectionChannel::flushOutputBuffer ()");
    }
}

void CS_ConnectionChannel::flushOutputBuffer()
{
    sendPending(nullptr, 0, false);
}

void CS_ConnectionChannel::flush()
{
    try {
        sendPending(nullptr, 0, true);
        outputStream().flush();
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionChannel::flush()");
    }
}

// The bytes are counted by the channel's inline block write, which is how every block reaches
// this operation; counting them here as well would count them twice.
void CS_ConnectionChannel::writeLargeByteArray(unsigned char const* data, int n)
{
    try {
        sendPending(data, n, false);
        m_outputMark = -1;
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_ConnectionChannel::writeLargeByteArray (bytes = 0x%x, count = %d)",
                                  static_cast<unsigned int>(reinterpret_cast<uintptr_t>(data)), n);
    }
}

// A block that goes past the output buffer, framed, leaves with the frame's end in the same
// gathered write: the packets the block makes and the empty frame-end packet that the flush adds
// are the same as write and flush make one after the other.
void CS_ConnectionChannel::writeAndFlush(unsigned char const* data, int n)
{
    if (!m_frames.isFramed() || n < BufferSize) {
        CS_Channel::writeAndFlush(data, n);
        return;
    }
    try {
        sendPending(data, n, true);
        m_outputMark = -1;
        m_bytesWritten.add(static_cast<unsigned int>(n));
        outputStream().flush();
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionChannel::flush()");
    }
}

// ---- read side ----

// Framed input is taken from the stream in reads of ReadAheadSize, whatever the packet needs:
// the stream's own buffer is passed by, it is never asked what it holds, and one read brings as
// many packets with their headers as the stream has, up to 32 of them. What lies past the
// current packet waits in the read-ahead buffer for the next headers and packets.
int CS_ConnectionChannel::readAhead()
{
    if (!m_ahead) {
        m_ahead.reset(new (std::nothrow) unsigned char[ReadAheadSize]);
        if (!m_ahead)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
    }
    int const got = m_inputStream->read(m_ahead.get(), 0, ReadAheadSize);
    if (got > ReadAheadSize)
        corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
    m_aheadStart = 0;
    m_aheadEnd = got > 0 ? got : 0;
    return got;
}

int CS_ConnectionChannel::takeAhead(unsigned char* bytes, int n)
{
    int const count = std::min(n, m_aheadEnd - m_aheadStart);
    if (count > 0) {
        std::memcpy(bytes, m_ahead.get() + m_aheadStart, static_cast<size_t>(count));
        m_aheadStart += count;
    }
    return count;
}

int CS_ConnectionChannel::readFramed(unsigned char* bytes, int n)
{
    if (m_aheadStart == m_aheadEnd) {
        int const got = readAhead();
        if (got <= 0)
            return got;
    }
    return takeAhead(bytes, n);
}

// Takes count header bytes from what was read ahead, reading the stream when that runs out. A
// read that leaves the header short is noted once and retried at once, up to HeaderRetries more
// reads; the end of the stream, or no progress through all the retries, is NoMoreData.
void CS_ConnectionChannel::readHeaderBytes(unsigned char* bytes, int count)
{
    int got = takeAhead(bytes, count);
    if (got >= count)
        return;
    if (readAhead() < 0)
        corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
    got += takeAhead(bytes + got, count - got);
    if (got >= count)
        return;
    getProgramMonitor()
        ->recordSituation(ReportedWarning, FrameworkModule,
                          count == 1 ? L"CS_ConnectionChannel::fill (): There is no available data (1)."
                                     : L"CS_ConnectionChannel::fill (): There is no available data. (2)")
        ->respondToSituation(true);
    for (int retry = 0; retry < HeaderRetries && got < count; ++retry) {
        if (readAhead() < 0)
            corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
        got += takeAhead(bytes + got, count - got);
    }
    if (got < count)
        corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
}

bool CS_ConnectionChannel::readPacketHeader(bool blocking)
{
    if (!isFramed())
        return true;
    try {
        for (;;) {
            if (m_packetPosition < m_packetLength)
                return true;
            if (m_packetPosition > m_packetLength)
                corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
            unsigned char header[HeaderSize];
            readHeaderBytes(header, 1);
            m_inputPacketType = header[0];
            readHeaderBytes(header + 1, 4);
            m_packetLength = static_cast<int>((static_cast<unsigned int>(header[1]) << 24) |
                                              (static_cast<unsigned int>(header[2]) << 16) |
                                              (static_cast<unsigned int>(header[3]) << 8) | header[4]);
            m_packetPosition = 0;
            if (m_packetLength > 0)
                return true;
            if (m_packetLength < 0)
                corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
            if (!blocking)
                return true;
        }
    } catch (...) {
        m_inputPacketType = ErrorState;
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                 L"Stack Trace: CS_ConnectionChannel::readPacketHeader ()")
            ->respondToSituation(true);
        return false;
    }
}

void CS_ConnectionChannel::fill(int requested)
{
    wchar_t const* trace = L"Stack Trace: CS_ConnectionChannel::fill (bytesRequested = %d)";
    try {
        if (!readPacketHeader(true))
            corvane::throwRecorded(getProgramMonitor());
        compactInput();
        int room = BufferSize - m_inputPosition;
        bool const framed = isFramed();
        if (framed)
            room = std::min(room, m_packetLength - m_packetPosition);
        int count = framed ? readFramed(m_inputBuffer + m_inputPosition, room)
                           : m_inputStream->read(m_inputBuffer, m_inputPosition, room);
        if (count > room)
            corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
        if (count >= 1) {
            m_inputSize = m_inputPosition + count;
            if (framed)
                m_packetPosition += count;
        }
    } catch (::Exception& e) {
        if (messageIs(e, "Resource temporarily unavailable"))
            throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        if (messageIs(e, "Pipe was closed")) {
            monitor->recordSituation(PipeReport, FrameworkModule, corvane::msg::PipeClosed, L"%hs", messageOf(e));
            monitor->respondToSituation(true);
        } else {
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StreamFailure, L"%s",
                                     UTL_String(messageOf(e)).w_str());
        }
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, trace, requested);
        corvane::throwRecorded(monitor);
    } catch (corvane::Exception& e) {
        if (e.getMessageCode() == corvane::msg::WouldBlock)
            throw;
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, trace, requested);
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, trace, requested);
    }
}

int CS_ConnectionChannel::readLargeByteArray(unsigned char*, int, int)
{
    return 0;
}

int CS_ConnectionChannel::heldInputBytes() const
{
    return bufferedInputBytes() + (m_aheadEnd - m_aheadStart);
}

// Bytes in hand (the buffer's and those read ahead) are counted without asking the stream; only
// a channel with none asks it.
int CS_ConnectionChannel::heldOrAvailable()
{
    int const held = heldInputBytes();
    return held > 0 ? held : CS_Channel::available();
}

// Only the bytes in hand count: asking the stream would cost a system call per pass, and bytes
// still in the stream are read by the next pass's header just as well. A framed channel whose
// packet is used up takes the next header from what it holds, so that an empty packet closing
// a frame counts as nothing.
bool CS_ConnectionChannel::requestInHand()
{
    if (heldInputBytes() == 0)
        return false;
    if (m_inputPosition >= m_inputSize && isFramed() && !readPacketHeader(false))
        corvane::throwRecorded(getProgramMonitor());
    return heldInputBytes() > 0;
}

int CS_ConnectionChannel::available()
{
    if (!startReading(60000))
        corvane::throwRecorded(getProgramMonitor());
    try {
        int count = heldOrAvailable();
        if (count > 0 && m_inputPosition >= m_inputSize && isFramed()) {
            if (!readPacketHeader(false))
                corvane::throwRecorded(getProgramMonitor());
            count = heldOrAvailable();
        }
        stopReading();
        return count;
    } catch (...) {
        stopReading();
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionChannel::available ()");
    }
}

int CS_ConnectionChannel::skipInput(int n)
{
    if (m_inputPacketType == ErrorState)
        corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
    if (n < 1)
        return 0;
    int skipped = 0;
    for (;;) {
        int take = std::min(n - skipped, m_inputSize - m_inputPosition);
        if (take > 0) {
            m_inputPosition += take;
            m_bytesRead.add(static_cast<unsigned int>(take));
            skipped += take;
        }
        if (skipped >= n)
            return skipped;
        fill(1);
        // A stream that ends, or brings nothing, would otherwise be asked for ever.
        if (m_inputPosition >= m_inputSize)
            corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
    }
}

int CS_ConnectionChannel::skipCurrentInputPacket()
{
    if (m_inputPacketType == ErrorState)
        corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
    return skipInput((m_packetLength - m_packetPosition) + (m_inputSize - m_inputPosition));
}

// The next header of the frame is read without skipping empty packets: an empty packet may be
// the one that ends the frame, and skipping it would take the next frame's first packet for
// part of this one.
int CS_ConnectionChannel::skipCurrentInputFrame()
{
    int total = skipCurrentInputPacket();
    while (m_inputPacketType == FrameContinues) {
        if (!readPacketHeader(false))
            corvane::throwRecorded(getProgramMonitor());
        total += skipCurrentInputPacket();
    }
    return total;
}
