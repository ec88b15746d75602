/*
 * Carries typed values and component addresses over a byte stream through one output and one input
 * buffer. Small writes collect in the output buffer until room runs out; reads take from the input
 * buffer, and fillOrThrow refills it once it is used up. Components travel as paths of ids below
 * the owner, so initialize must bind an owner before addressing works, and the last full address
 * is kept for short headers. Failures are recorded on the program monitor, then thrown or turned
 * into null or false. Separately, a process-wide table holds clean-ups that run on a channel's
 * values when it is destroyed.
 */
#include "cs/component/CS_Channel.h"

#include <cstring>
#include <cwchar>
#include <memory>

#include "Streams/Exception.h"
#include "Streams/InputStream.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Mutex.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

// The process-wide storage-slot table. Its mutex lives for the process: channels destroyed on
// other threads clean their values under it while the framework stops and starts again.
Mutex& storageMutex()
{
    static Mutex* const mutex = new Mutex();
    return *mutex;
}
bool g_storageStarted = false;  // between startup and shutdown; under storageMutex()
void (*g_storageCleanups[CS_Channel::StorageSlotCount])(int) = {};

}  // namespace

CS_Channel::CS_Channel() = default;

CS_Channel::~CS_Channel()
{
    runStorageCleanups();
}

bool CS_Channel::initialize(CS_RCPtr<CS_Component*> const& owner, InputStream* input)
{
    try {
        m_owner = owner;
        m_inputStream = input;
        std::memset(m_storageValues, 0, sizeof m_storageValues);
        return true;
    } catch (...) {
        // Taken before the reset below, while m_owner can still lead to the owner's own monitor;
        // afterwards getProgramMonitor would give the default one.
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        m_owner.reset();
        m_inputStream = nullptr;
        m_outputLength = m_inputSize = m_inputPosition = 0;
        m_outputMark = m_inputMark = -1;
        m_channelId = 0;
        m_bytesWritten.set(0);
        m_bytesRead.set(0);
        m_lastSerial = 0;
        m_lastAddress.count = 0;
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Channel::initialize()");
        return false;
    }
}

void CS_Channel::onRelease() {}

// Teardown runs on another thread than the one reading requests, and the last address belongs
// to the reader alone: it is not cleared here. Without the owner no address resolves, and
// without the last component no short header matches, so nothing is lost by keeping it.
bool CS_Channel::release()
{
    m_lastSerial = 0;
    m_owner.reset();
    return true;
}

bool CS_Channel::close()
{
    release();
    return true;
}

bool CS_Channel::reconnectChannel()
{
    m_lastAddress.count = 0;
    // An empty address resolves to the owner itself, so it is the cleared serial that makes a
    // short header fail until the next full one.
    m_lastSerial = 0;
    return true;
}

int CS_Channel::getId()
{
    return m_channelId;
}

CS_RCPtr<CS_Component*> CS_Channel::getOwner() const
{
    return m_owner;
}

CS_RCPtr<CS_ProgramMonitor*> CS_Channel::getProgramMonitor() const
{
    // The local copy makes the test and the call use the same component, even if m_owner is reset
    // in between.
    CS_RCPtr<CS_Component*> owner = m_owner;
    if (owner)
        return owner->getProgramMonitor();
    return CS_ProgramMonitor::getDefaultMonitor();
}

void CS_Channel::throwRecorded(wchar_t const* trace) const
{
    corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"%s", trace);
}

void CS_Channel::throwStreamFailure(::Exception const& failure) const
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    // Recording comes first because the throw below carries what the monitor has recorded. A null
    // message becomes an empty text.
    monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StreamFailure, L"%hs",
                             failure.getMessage() != nullptr ? failure.getMessage() : "");
    corvane::throwRecorded(monitor);
}

// ---- marks ----

int CS_Channel::markOutputStream()
{
    m_outputMark = m_outputLength;
    return m_outputMark;
}

void CS_Channel::resetOutputStream()
{
    // A flush sets the length back to 0, so a mark above the length belongs to bytes that have
    // left and cannot be withdrawn.
    if (m_outputMark < 0 || m_outputMark > m_outputLength)
        corvane::throwCode(corvane::msg::NoMark, getProgramMonitor());
    m_outputLength = m_outputMark;
}

int CS_Channel::markInputStream()
{
    m_inputMark = m_inputPosition;
    return m_inputMark;
}

void CS_Channel::resetInputStream()
{
    if (m_inputMark <= 0 || m_inputMark > m_inputSize)
        corvane::throwCode(corvane::msg::NoMark, getProgramMonitor());
    m_inputPosition = m_inputMark;
}

// ---- output ----

void CS_Channel::ensureOutputRoom(int needed)
{
    flushOutputBuffer();
    // Room is tested again because the flush belongs to the channel kind: if it left bytes behind,
    // the caller's copy could run past the end of the buffer.
    if (BufferSize - m_outputLength < needed)
        corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
}

void CS_Channel::write(unsigned char byte)
{
    if (m_outputLength >= BufferSize)
        ensureOutputRoom(1);
    m_outputBuffer[m_outputLength++] = byte;
    m_bytesWritten.add(1);
}

void CS_Channel::write(unsigned char const* data, int n)
{
    if (n <= 0)
        return;
    if (n >= BufferSize) {
        writeLargeByteArray(data, n);
        m_bytesWritten.add(static_cast<unsigned int>(n));
        return;
    }
    // Here n is at most 4095, which an emptied buffer can hold. An exact fit also flushes first:
    // with 4000 bytes pending, 95 more are appended, while 96 cause a flush.
    if (BufferSize - m_outputLength <= n)
        ensureOutputRoom(n);
    std::memcpy(m_outputBuffer + m_outputLength, data, static_cast<size_t>(n));
    m_outputLength += n;
    m_bytesWritten.add(static_cast<unsigned int>(n));
}

void CS_Channel::writeAndFlush(unsigned char const* data, int n)
{
    write(data, n);
    flush();
}

void CS_Channel::writeBoolean(bool value)
{
    write(static_cast<unsigned char>(value ? 1 : 0));
}

void CS_Channel::writeUnsignedShort(unsigned short value)
{
    if (BufferSize - m_outputLength <= 2)
        ensureOutputRoom(2);
    m_outputBuffer[m_outputLength++] = static_cast<unsigned char>(value >> 8);
    m_outputBuffer[m_outputLength++] = static_cast<unsigned char>(value);
    m_bytesWritten.add(2);
}

void CS_Channel::writeShort(short value)
{
    writeUnsignedShort(static_cast<unsigned short>(value));
}

void CS_Channel::writeInt(int value)
{
    unsigned char bytes[wire::kMaxIntBytes];
    int n = wire::encodeInt(value, bytes);
    for (int i = 0; i < n; ++i)
        write(bytes[i]);
}

void CS_Channel::writeUnsignedInt(unsigned int value)
{
    unsigned char bytes[wire::kMaxUnsignedIntBytes];
    int n = wire::encodeUnsignedInt(value, bytes);
    for (int i = 0; i < n; ++i)
        write(bytes[i]);
}

void CS_Channel::writeUTF(wchar_t const* text)
{
    if (text == nullptr)
        text = L"";
    // The prefix holds the encoded byte count, not the character count, so the whole text is
    // measured before its first byte is written.
    size_t length = wire::utfLength(text, std::wcslen(text));
    if (length > static_cast<size_t>(wire::kMaxUTFBytes))
        corvane::throwCode(corvane::msg::StringTooLong, getProgramMonitor());
    writeUnsignedShort(static_cast<unsigned short>(length));
    for (wchar_t const* p = text; *p != 0; ++p) {
        unsigned char bytes[wire::kMaxUTFCharBytes];
        int n = wire::encodeUTFChar(*p, bytes);
        for (int i = 0; i < n; ++i)
            write(bytes[i]);
    }
}

// ---- input ----

// A mark at the position stays where it is until the buffer is full: moving it to 0 would make it
// count as no mark, and resetInputStream would then refuse it.
void CS_Channel::compactInput()
{
    // Expects the buffered bytes to be used up: any between position and size would be lost, since
    // the size ends up at the position.
    m_inputSize = 0;
    if (m_inputMark < 0) {
        m_inputPosition = 0;
    } else if (m_inputPosition >= BufferSize) {
        if (m_inputMark <= 0) {
            m_inputPosition = 0;
            m_inputMark = -1;
        } else {
            // With position 4096 and mark 4000, 96 bytes move to the front and new data goes in at
            // 96. The mark is at least 1 here, so at least one place comes free.
            int kept = m_inputPosition - m_inputMark;
            std::memmove(m_inputBuffer, m_inputBuffer + m_inputMark, static_cast<size_t>(kept));
            m_inputPosition = kept;
            m_inputMark = 0;
        }
    }
    m_inputSize = m_inputPosition;
}

void CS_Channel::fill(int)
{
    compactInput();
    if (m_inputStream == nullptr)
        return;
    int room = BufferSize - m_inputPosition;
    int count;
    try {
        count = m_inputStream->read(m_inputBuffer, m_inputPosition, room);
    } catch (::Exception& e) {
        throwStreamFailure(e);
    }
    if (count > room)
        corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
    // Otherwise size and position stay equal, which is how fillOrThrow recognises the end of the
    // data.
    if (count > 0)
        m_inputSize = m_inputPosition + count;
}

int CS_Channel::available()
{
    int held = m_inputSize - m_inputPosition;
    if (held < 0)
        held = 0;
    if (m_inputStream == nullptr)
        return held;
    try {
        int more = m_inputStream->available();
        return more > 0 ? held + more : held;
    } catch (::Exception& e) {
        throwStreamFailure(e);
    }
}

// A stream failure is the channel's failure, as in fill: a large read of a channel whose input
// has been closed (released in the middle of a reply) must not throw the stream's own exception
// past callers that handle the channel's.
int CS_Channel::readLargeByteArray(unsigned char* buffer, int offset, int n)
{
    if (m_inputStream == nullptr)
        return 0;
    try {
        return m_inputStream->read(buffer, offset, n);
    } catch (::Exception& e) {
        throwStreamFailure(e);
    }
}

void CS_Channel::fillOrThrow(int requested)
{
    fill(requested);
    if (m_inputPosition >= m_inputSize)
        corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
}

unsigned char CS_Channel::read()
{
    if (m_inputPosition >= m_inputSize)
        fillOrThrow(1);
    m_bytesRead.add(1);
    return m_inputBuffer[m_inputPosition++];
}

int CS_Channel::readSome(unsigned char* buffer, int offset, int n)
{
    if (n < 0)
        n = 0;
    int placed = 0;
    // The body runs at least once, so an n of 0 on an empty buffer still refills it and can throw
    // NoMoreData; readFully does not call in that case.
    do {
        if (m_inputPosition >= m_inputSize) {
            int missing = n - placed;
            // A remainder of 4096 bytes or more goes around the input buffer, but not while a mark
            // is set, since resetInputStream can only return to bytes the buffer holds.
            if (missing > BufferSize - 1 && m_inputMark < 0) {
                int count = readLargeByteArray(buffer, offset + placed, missing);
                if (count > missing)
                    corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
                if (count > 0) {
                    m_bytesRead.add(static_cast<unsigned int>(count));
                    // May be less than n: with 100 bytes buffered and 10000 wanted, a direct read
                    // of 5000 returns 5100, and readFully asks again for the other 4900.
                    return placed + count;
                }
            }
            fillOrThrow(missing);
        }
        int count = m_inputSize - m_inputPosition;
        if (count > n - placed)
            count = n - placed;
        std::memcpy(buffer + offset + placed, m_inputBuffer + m_inputPosition, static_cast<size_t>(count));
        m_inputPosition += count;
        placed += count;
        m_bytesRead.add(static_cast<unsigned int>(count));
    } while (placed < n);
    return placed;
}

int CS_Channel::readSome(unsigned char* buffer, int n)
{
    return readSome(buffer, 0, n);
}

void CS_Channel::readFully(unsigned char* buffer, int offset, int n)
{
    int placed = 0;
    while (placed < n) {
        int count = readSome(buffer, offset + placed, n - placed);
        if (count < 0)
            corvane::throwCode(corvane::msg::NoMoreData, getProgramMonitor());
        placed += count;
    }
}

bool CS_Channel::readBoolean()
{
    // Only the byte 1 is true; 2 or 255 reads as false.
    return read() == 1;
}

unsigned short CS_Channel::readUnsignedShort()
{
    // Separate statements fix the order of the two reads; within one expression C++ would leave it
    // open.
    unsigned int high = read();
    unsigned int low = read();
    return static_cast<unsigned short>((high << 8) | low);
}

short CS_Channel::readShort()
{
    return static_cast<short>(readUnsignedShort());
}

wchar_t CS_Channel::readChar()
{
    return static_cast<wchar_t>(readUnsignedShort());
}

int CS_Channel::readBufferedInt(int& value)
{
    // The decoder below takes bytes without a bounds test, so this test for the longest form is
    // what keeps it inside the filled part.
    if (m_inputSize - m_inputPosition < wire::kMaxIntBytes)
        return 0;
    unsigned char const* const start = m_inputBuffer + m_inputPosition;
    unsigned char const* next = start;
    value = wire::decodeInt([&next] { return *next++; });
    int const used = static_cast<int>(next - start);
    m_inputPosition += used;
    m_bytesRead.add(static_cast<unsigned int>(used));
    return used;
}

int CS_Channel::readInt()
{
    int value = 0;
    if (readBufferedInt(value) > 0)
        return value;
    // Byte by byte, the int may span a refill, and a short one that ends the data is read without
    // waiting for bytes it does not need.
    return wire::decodeInt([this] { return read(); });
}

long long CS_Channel::readLong()
{
    long long high = readInt();
    // Made unsigned so that the sign bit of the low half does not spread into the high half: the
    // ints 1 and -1 give 0x1FFFFFFFF.
    unsigned int low = static_cast<unsigned int>(readInt());
    return static_cast<long long>(static_cast<unsigned long long>(high) << 32) | low;
}

wchar_t* CS_Channel::readUTF()
{
    unsigned int length = readUnsignedShort();
    // The length counts encoded bytes and a character takes at least one, so length + 1 elements
    // hold the text and its zero. The unique_ptr frees the array if a read throws.
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[length + 1]);
    if (!text)
        corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
    int units = 0;
    if (wire::decodeUTF(static_cast<int>(length), [this] { return read(); }, text.get(), &units) ==
        wire::UTFResult::Malformed)
        corvane::throwCode(corvane::msg::BadString, getProgramMonitor());
    text[units] = 0;
    return text.release();
}

bool CS_Channel::releaseUTF(wchar_t* text)
{
    if (text == nullptr)
        return false;
    delete[] text;
    return true;
}

// ---- component addressing ----

CS_RCPtr<CS_Component*> CS_Channel::stepToChild(CS_RCPtr<CS_Component*> const& current, unsigned int id)
{
    if (!current)
        corvane::throwCode(corvane::msg::NoSuchId, getProgramMonitor());
    // A null result is passed on as it is; the next step or the caller turns it into NoSuchId.
    return current->getChild(id);
}

void CS_Channel::writeComponent(CS_RCPtr<CS_Component*> const& target, int requestId)
{
    try {
        if (!target)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (!m_owner)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // For a target with id 9 under the owner's child 5 and request 12, the ints are -64, 2, 5,
        // 9, 12. If the argument fails, the marker is already written; an output mark set
        // beforehand lets the caller withdraw it while it is still buffered.
        writeInt(FullHeaderMarker);
        writeComponentArgument(target);
        writeInt(requestId);
    } catch (...) {
        throwRecorded(L"Stack Trace: CS_Channel::writeComponent()");
    }
}

CS_RCPtr<CS_Component*> CS_Channel::readComponent(int* requestId)
{
    int ignored = 0;
    if (requestId == nullptr)
        requestId = &ignored;
    try {
        int first = readInt();
        // The first int decides the form: any value but the marker is the request id of a short
        // header, so -64 cannot serve as a request id there.
        if (first == FullHeaderMarker) {
            m_lastAddress.count = 0;
            CS_RCPtr<CS_Component*> target = readComponentArgument(&m_lastAddress);
            m_lastSerial = target ? target->getSerial() : 0;
            *requestId = readInt();
            return target;
        }
        *requestId = first;
        // The request id is already stored at this point, so the caller has it even when the
        // lookup fails and null is returned.
        CS_RCPtr<CS_Component*> target = findComponent(m_lastAddress);
        // The serial tells the last component from one made later under its path.
        if (!target || target->getSerial() != m_lastSerial)
            corvane::throwCode(corvane::msg::NoSuchId, getProgramMonitor());
        return target;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Channel::readComponent()");
        return CS_RCPtr<CS_Component*>();
    }
}

void CS_Channel::writeComponentArgument(CS_RCPtr<CS_Component*> const& component)
{
    try {
        if (!component)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        CS_RCPtr<CS_Component*> owner = m_owner;
        if (!owner)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        unsigned int path[CS_ComponentAddress::MaxDepth];
        int depth = 0;
        // Climbs from the component to the owner, collecting ids from the bottom up. Running out
        // of owners means the component is not in this channel's tree; the owner itself gives
        // depth 0.
        for (CS_RCPtr<CS_Component*> current = component; !(current == owner); current = current->getOwner()) {
            if (!current)
                corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
            if (depth == CS_ComponentAddress::MaxDepth)
                corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
            path[depth++] = current->getId();
        }
        // Nothing is written until the whole path is known. The ids go out in reverse, so the
        // reader can step down from the owner.
        writeInt(depth);
        while (depth > 0)
            writeInt(static_cast<int>(path[--depth]));
    } catch (...) {
        throwRecorded(L"Stack Trace: CS_Channel::writeComponentArgument()");
    }
}

CS_RCPtr<CS_Component*> CS_Channel::readComponentArgument(CS_ComponentAddress* address)
{
    try {
        CS_RCPtr<CS_Component*> current = m_owner;
        if (!current)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        int count = readInt();
        if (address != nullptr)
            address->count = 0;
        if (count <= 0)
            return current;
        if (count > CS_ComponentAddress::MaxDepth)
            corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
        for (int i = 0; i < count; ++i) {
            // A child missing in the middle of the path ends the read before the next id is taken;
            // one missing at the end is caught after the loop.
            if (!current)
                corvane::throwCode(corvane::msg::NoSuchId, getProgramMonitor());
            unsigned int id = static_cast<unsigned int>(readInt());
            if (address != nullptr) {
                address->ids[i] = id;
                // The count grows with the ids, so it covers just the ids stored, even when a
                // later read or step throws.
                address->count = i + 1;
            }
            current = stepToChild(current, id);
        }
        if (!current)
            corvane::throwCode(corvane::msg::NoSuchId, getProgramMonitor());
        return current;
    } catch (...) {
        throwRecorded(L"CS_Channel::readComponentArgument()");
    }
}

CS_RCPtr<CS_Component*> CS_Channel::findComponent(CS_ComponentAddress const& address)
{
    try {
        if (address.count > CS_ComponentAddress::MaxDepth)
            corvane::throwCode(corvane::msg::BadInput, getProgramMonitor());
        CS_RCPtr<CS_Component*> current = m_owner;
        for (int i = 0; i < address.count; ++i)
            current = stepToChild(current, address.ids[i]);
        return current;
    } catch (...) {
        // The failure ends here as null; readComponent then raises its own NoSuchId.
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        monitor->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::StepFailed, L"%s",
                                 L"CS_Channel::findComponent()");
        return CS_RCPtr<CS_Component*>();
    }
}

// ---- storage slots ----

bool CS_Channel::startup()
{
    try {
        Synchronized lock(storageMutex());
        // Reservations do not outlive a restart: an index handed out earlier must be reserved
        // again after this.
        for (auto& cleanup : g_storageCleanups)
            cleanup = nullptr;
        g_storageStarted = true;
        return true;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        CS_RCPtr<CS_ProgramMonitor*> none;
        CS_Exception allocation(corvane::msg::OutOfMemory, &none);
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StepFailed, L"%s",
                                 L"CS_Channel::startup()");
        return false;
    }
}

void CS_Channel::shutdown()
{
    Synchronized lock(storageMutex());
    // The clean-up pointers stay in the table but are no longer run, because runStorageCleanups
    // tests the flag; the next startup clears them.
    g_storageStarted = false;
}

int CS_Channel::reserveStorage(void (*cleanup)(int))
{
    if (cleanup == nullptr)
        return -1;
    Synchronized lock(storageMutex());
    if (!g_storageStarted)
        return -1;
    // Takes the lowest free slot. A non-null pointer is what marks a slot as taken, hence the
    // refusal of a null clean-up above.
    for (int i = 0; i < StorageSlotCount; ++i) {
        if (g_storageCleanups[i] == nullptr) {
            g_storageCleanups[i] = cleanup;
            return i;
        }
    }
    return -1;
}

void CS_Channel::freeStorage(int index)
{
    if (index < 0 || index >= StorageSlotCount)
        return;
    Synchronized lock(storageMutex());
    if (!g_storageStarted)
        return;
    // Values that channels hold under this index are neither cleaned nor cleared, so the next
    // reserver can find them there.
    g_storageCleanups[index] = nullptr;
}

void CS_Channel::setStorageValue(int index, int value)
{
    if (index >= 0 && index < StorageSlotCount)
        m_storageValues[index] = value;
}

int CS_Channel::getStorageValue(int index) const
{
    if (index >= 0 && index < StorageSlotCount)
        return m_storageValues[index];
    return 0;
}

// Each reserved slot's clean-up runs on this channel's value. The slot itself stays
// reserved: other channels still keep values under it, and only its reserver frees it.
void CS_Channel::runStorageCleanups()
{
    Synchronized lock(storageMutex());
    if (!g_storageStarted)
        return;
    // Clean-ups run with the mutex held, so other threads that reserve, free or destroy a channel
    // wait for them. A slot this channel never set is passed as 0, which a clean-up must accept.
    for (int i = 0; i < StorageSlotCount; ++i) {
        if (g_storageCleanups[i] != nullptr)
            g_storageCleanups[i](m_storageValues[i]);
    }
}
