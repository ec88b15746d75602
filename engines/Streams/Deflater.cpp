/*
 * Drives zlib's deflate over caller-owned buffers. The input position lives in m_input,
 * m_inputOffset and m_inputLength; each deflate call loads it into the zlib stream and stores back
 * what is left. Level and strategy changes are only noted by their setters and applied by the next
 * deflate call. Once end() has freed the zlib state, m_stream is null and state() refuses further
 * work.
 */
#include "Streams/Deflater.h"

#include "Streams/Exception.h"
#include "Streams/ZlibMessage.h"

#include <zlib.h>

namespace {

// A window of 2 to the power 15, or 32768 bytes, zlib's largest. Negated, it tells zlib to write
// raw deflate data.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// Tests only the signs: no buffer size is known here, so the caller answers for off + len staying
// inside the array.
bool validRange(int off, int len)
{
    return off >= 0 && len >= 0;
}

} // namespace

Deflater::Deflater() : Deflater(Z_DEFAULT_COMPRESSION, false) {}

Deflater::Deflater(int level) : Deflater(level, false) {}

// make_unique zeroes the z_stream_s, which zlib relies on: null zalloc and zfree select its
// default allocators. If set-up raises, the destructor does not run, and the unique_ptr frees the
// structure.
Deflater::Deflater(int level, bool nowrap) : m_stream(std::make_unique<z_stream_s>()), m_level(level)
{
    const int result = deflateInit2(m_stream.get(), level, Z_DEFLATED, nowrap ? -kWindowBits : kWindowBits,
                                    kMemoryLevel, Z_DEFAULT_STRATEGY);
    switch (result) {
    case Z_OK:
        return;
    case Z_MEM_ERROR:
        throw OutOfMemoryError("Deflater::init () Z_MEM_ERROR");
    case Z_STREAM_ERROR:
        throw IllegalArgumentException("Deflater::init () Z_STREAM_ERROR");
    default:
        throw Exception(zlibMessage("Deflater::init () internal error [%s]", m_stream->msg, result).c_str());
    }
}

Deflater::~Deflater()
{
    releaseState();
}

// The gate to the zlib state: after end() it raises NullPointerException with the name of the
// calling operation.
z_stream_s& Deflater::state(const char* operation) const
{
    if (m_stream == nullptr)
        throw NullPointerException(operation);
    return *m_stream;
}

// Replaces the current input, so anything not yet consumed from the previous buffer is dropped.
// zlib sees the new bytes only at the next deflate call.
void Deflater::setInput(const unsigned char* b, int off, int len)
{
    if (b == nullptr)
        throw NullPointerException("Deflater::setInput ()");
    if (!validRange(off, len))
        throw ArrayIndexOutOfBoundsException("Deflater::setInput ()");
    m_input = b;
    m_inputOffset = off;
    m_inputLength = len;
}

void Deflater::setDictionary(const unsigned char* b, int off, int len, int total)
{
    if (b == nullptr)
        throw NullPointerException("Deflater::setDictionary ()");
    // The sum is taken in long long because it can exceed an int: off 2147483647 with len 1 gives
    // 2147483648 and is refused, where an int sum would overflow.
    if (!validRange(off, len) || static_cast<long long>(off) + len > total)
        throw ArrayIndexOutOfBoundsException("Deflater::setDictionary ()");
    z_stream_s& stream = state("Deflater::setDictionary ()");
    const int result = deflateSetDictionary(&stream, b + off, static_cast<uInt>(len));
    // zlib also answers this way when the dictionary comes too late, for example after compression
    // with a zlib header has begun.
    if (result == Z_STREAM_ERROR)
        throw IllegalArgumentException("Deflater::setDictionary ()");
    if (result != Z_OK)
        throw Exception("Deflater::setDictionary () internal error");
}

void Deflater::setStrategy(int strategy)
{
    if (strategy < 0 || strategy > 2)
        throw IllegalArgumentException("Deflater::setStrategy ()");
    // Only a real change sets the flag, because applying it makes deflate() spend a call on
    // deflateParams.
    if (strategy != m_strategy) {
        m_strategy = strategy;
        m_paramsChanged = true;
    }
}

void Deflater::setLevel(int level)
{
    if (level < -1 || level > 9)
        throw IllegalArgumentException("invalid compression level");
    if (level != m_level) {
        m_level = level;
        m_paramsChanged = true;
    }
}

void Deflater::setFlush(bool sync)
{
    m_syncFlush = sync;
}

int Deflater::deflate(unsigned char* b, int off, int len)
{
    if (b == nullptr)
        throw NullPointerException("Deflater::deflate ()");
    if (!validRange(off, len))
        throw ArrayIndexOutOfBoundsException("Deflater::deflate ()");
    // The stream pointers are set anew on each call, since the caller may pass a different output
    // buffer or have given new input in between.
    z_stream_s& stream = state("Deflater::deflate ()");
    // zlib reads the input without changing it.
    stream.next_in = const_cast<Bytef*>(m_input != nullptr ? m_input + m_inputOffset : nullptr);
    stream.avail_in = static_cast<uInt>(m_inputLength);
    stream.next_out = b + off;
    stream.avail_out = static_cast<uInt>(len);

    // A call that takes this branch passes on neither the finish request nor the sync flush; both
    // wait for a later call, so callers must loop on finished() rather than count calls.
    if (m_paramsChanged) {
        // zlib compresses what it holds with the old parameters first. A buffer error means it
        // ran out of room before it could switch: the change stays pending, and what it did
        // consume and produce still counts.
        const int result = deflateParams(&stream, m_level, m_strategy);
        if (result == Z_OK)
            m_paramsChanged = false;
        else if (result != Z_BUF_ERROR)
            throw Exception(zlibMessage("Deflater::deflate () internal error [%s]", stream.msg, result).c_str());
    } else {
        // Finish takes precedence over sync flush when both are set.
        const int mode = m_finishRequested ? Z_FINISH : (m_syncFlush ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        const int result = ::deflate(&stream, mode);
        // No progress was possible, for example with no input and nothing pending. zlib moved
        // nothing, so the stored input position is still right.
        if (result == Z_BUF_ERROR)
            return 0;
        if (result == Z_STREAM_END)
            m_finished = true;
        else if (result != Z_OK)
            throw Exception(zlibMessage("Deflater::deflate () internal error [%s]", stream.msg, result).c_str());
    }
    // With 100 bytes of input and avail_in 30 afterwards, the offset moves on by 70 and 30 bytes
    // remain. With len 4096 and avail_out 4000, 96 bytes were produced.
    m_inputOffset += m_inputLength - static_cast<int>(stream.avail_in);
    m_inputLength = static_cast<int>(stream.avail_in);
    return len - static_cast<int>(stream.avail_out);
}

// The checksum is an unsigned 32-bit value, so one with its top bit set comes back as a negative
// int.
int Deflater::getAdler() const
{
    return static_cast<int>(state("Deflater::getAdler ()").adler);
}

int Deflater::getTotalIn() const
{
    return static_cast<int>(state("Deflater::getTotalIn ()").total_in);
}

int Deflater::getTotalOut() const
{
    return static_cast<int>(state("Deflater::getTotalOut ()").total_out);
}

// Level, strategy, sync flush and a pending parameter change are kept, so such a change still
// takes effect at the first deflate call of the new stream.
void Deflater::reset()
{
    z_stream_s& stream = state("Deflater::reset ()");
    const int result = deflateReset(&stream);
    if (result != Z_OK)
        throw Exception(zlibMessage("Deflater::reset () internal error [%s]", stream.msg, result).c_str());
    m_input = nullptr;
    m_inputOffset = 0;
    m_inputLength = 0;
    m_finishRequested = false;
    m_finished = false;
}

// deflateEnd must run before the structure is freed, as it reads it. A second call finds null and
// does nothing, so the destructor may follow end(); the destructor ignores the result because it
// must not throw.
int Deflater::releaseState()
{
    if (m_stream == nullptr)
        return Z_OK;
    const int result = deflateEnd(m_stream.get());
    m_stream.reset();
    return result;
}

void Deflater::end()
{
    if (m_stream == nullptr)
        return;
    // zlib's messages are static texts, still valid once the state is freed.
    const char* message = m_stream->msg;
    const int result = releaseState();
    // A stream ended before its end was written reports Z_DATA_ERROR; that is normal here.
    if (result == Z_STREAM_ERROR)
        throw Exception(zlibMessage("Deflater::end () internal error [%s]", message, result).c_str());
}
