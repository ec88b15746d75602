/*
 * Drives zlib's inflate over caller-owned buffers, decoding a stream piece by piece. setInput
 * records where the compressed bytes are, and each inflate call hands them to zlib and stores back
 * how far it got. When the stream asks for a preset dictionary, inflate returns 0 with
 * m_needsDictionary set, and setDictionary must succeed before decoding can go on. reset() and
 * twiddle() begin a new stream, while end() frees the zlib state for good.
 */
#include "Streams/Inflater.h"

#include "Streams/Exception.h"
#include "Streams/ZlibMessage.h"

#include <zlib.h>

namespace {

// The largest window zlib has, so streams made with a smaller one can be read too. Negated, it
// means raw deflate data without header or checksum.
constexpr int kWindowBits = 15;

// The widened sum cannot overflow. A range may end exactly at the array's end: off 10 and len 5
// fit a total of 15 but not 14.
bool validRange(int off, int len, int total)
{
    return off >= 0 && len >= 0 && static_cast<long long>(off) + len <= total;
}

} // namespace

Inflater::Inflater() : Inflater(false) {}

// The structure must start zeroed: inflateInit2 reads its allocator and input fields, and null
// allocators select zlib's own.
Inflater::Inflater(bool nowrap) : m_stream(std::make_unique<z_stream_s>())
{
    const int result = inflateInit2(m_stream.get(), nowrap ? -kWindowBits : kWindowBits);
    if (result == Z_MEM_ERROR)
        throw OutOfMemoryError("Inflater::init () Z_MEM_ERROR");
    if (result != Z_OK)
        throw Exception(zlibMessage("Inflater::init () internal error [%s]", m_stream->msg, result).c_str());
}

Inflater::~Inflater()
{
    releaseState();
}

z_stream_s& Inflater::state(const char* operation) const
{
    if (m_stream == nullptr)
        throw NullPointerException(operation);
    return *m_stream;
}

// Replaces the old input together with any unread rest, so callers normally wait until m_remaining
// is 0.
void Inflater::setInput(const unsigned char* b, int off, int len, int total)
{
    if (b == nullptr)
        throw NullPointerException("Inflater::setInput ()");
    if (!validRange(off, len, total))
        throw ArrayIndexOutOfBoundsException("Inflater::setInput ()");
    m_input = b;
    m_inputOffset = off;
    m_remaining = len;
}

void Inflater::setDictionary(const unsigned char* b, int off, int len, int total)
{
    if (b == nullptr)
        throw NullPointerException("Inflater::setDictionary ()");
    if (!validRange(off, len, total))
        throw ArrayIndexOutOfBoundsException("Inflater::setDictionary ()");
    z_stream_s& stream = state("Inflater::setDictionary ()");
    // zlib compares the dictionary's checksum with the one the stream names; a mismatch gives
    // Z_DATA_ERROR. The flag is cleared only on success, so the caller may try another dictionary.
    const int result = inflateSetDictionary(&stream, b + off, static_cast<uInt>(len));
    if (result == Z_STREAM_ERROR || result == Z_DATA_ERROR)
        throw IllegalArgumentException("Inflater::setDictionary ()");
    if (result != Z_OK)
        throw Exception("Inflater::setDictionary () internal error");
    m_needsDictionary = false;
}

int Inflater::inflate(unsigned char* b, int off, int len)
{
    if (b == nullptr)
        throw NullPointerException("Inflater::inflate ()");
    if (off < 0 || len < 0)
        throw ArrayIndexOutOfBoundsException("Inflater::inflate ()");
    z_stream_s& stream = state("Inflater::inflate ()");
    // zlib reads the input without changing it.
    stream.next_in = const_cast<Bytef*>(m_input != nullptr ? m_input + m_inputOffset : nullptr);
    stream.avail_in = static_cast<uInt>(m_remaining);
    stream.next_out = b + off;
    stream.avail_out = static_cast<uInt>(len);

    const int result = ::inflate(&stream, Z_PARTIAL_FLUSH);
    switch (result) {
    // The last call may also have consumed and produced bytes, so the end of the stream shares the
    // accounting below. Input after the end is left unread and counted in m_remaining.
    case Z_STREAM_END:
        m_finished = true;
        [[fallthrough]];
    case Z_OK:
    case Z_NEED_DICT:
        m_inputOffset += m_remaining - static_cast<int>(stream.avail_in);
        m_remaining = static_cast<int>(stream.avail_in);
        // The position is saved first because zlib has already consumed the header that names the
        // dictionary; feeding those bytes again would corrupt the decoding.
        if (result == Z_NEED_DICT) {
            m_needsDictionary = true;
            return 0;
        }
        return len - static_cast<int>(stream.avail_out);
    // zlib could not move without more input or more room. This is no failure: the stream can
    // continue, and the stored position still holds.
    case Z_BUF_ERROR:
        return 0;
    case Z_MEM_ERROR:
        throw OutOfMemoryError("Inflater::inflate ()");
    case Z_DATA_ERROR:
        throw DataFormatException(zlibMessage("Inflater::inflate () Z_DATA_ERROR [%s]", stream.msg, result).c_str());
    default:
        throw Exception(zlibMessage("%s", stream.msg, result).c_str());
    }
}

// While a dictionary is awaited, this is the checksum of the dictionary wanted, by which the
// caller can choose it.
int Inflater::getAdler() const
{
    return static_cast<int>(state("Inflater::getAdler ()").adler);
}

int Inflater::getTotalIn() const
{
    return static_cast<int>(state("Inflater::getTotalIn ()").total_in);
}

int Inflater::getTotalOut() const
{
    return static_cast<int>(state("Inflater::getTotalOut ()").total_out);
}

// Keeps the allocated state and the raw or zlib format, and leaves the input position to the
// caller; that is the one difference between reset() and twiddle().
void Inflater::restart(const char* operation, const char* failureFormat)
{
    z_stream_s& stream = state(operation);
    const int result = inflateReset(&stream);
    if (result != Z_OK)
        throw Exception(zlibMessage(failureFormat, stream.msg, result).c_str());
    m_finished = false;
    m_needsDictionary = false;
}

void Inflater::reset()
{
    restart("Inflater::reset ()", "Inflater::reset () internal error [%s]");
    m_input = nullptr;
    m_inputOffset = 0;
    m_remaining = 0;
}

// Keeps the unread input, for streams that follow each other in one buffer: if the first ends with
// 20 of 100 bytes unread, the next inflate call starts at those 20.
void Inflater::twiddle()
{
    restart("Inflater::twiddle ()", "Inflater::twiddle () internal error [%s]");
}

// Null marks a state already freed, so end() and then the destructor release it just once.
// inflateEnd needs the structure and so comes before reset().
int Inflater::releaseState()
{
    if (m_stream == nullptr)
        return Z_OK;
    const int result = inflateEnd(m_stream.get());
    m_stream.reset();
    return result;
}

void Inflater::end()
{
    if (m_stream == nullptr)
        return;
    // zlib's messages are static texts, still valid once the state is freed.
    const char* message = m_stream->msg;
    const int result = releaseState();
    if (result == Z_STREAM_ERROR)
        throw Exception(zlibMessage("Inflater::end () internal error [%s]", message, result).c_str());
}
