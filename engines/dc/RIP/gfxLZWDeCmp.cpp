/*
 * Turns a stream of LZW codes into bytes. decompress binds the input and output and resets the
 * table, then _giDecode takes codes from nextCode, writes their strings through emitString and
 * adds table entries until the table is full. Code width, bit position and table are members that
 * these steps share, so an object decodes one stream at a time but can be used again.
 * giBitmapDecompressLZW1 runs the same path and copies the result to a plain buffer.
 */
#include "dc/RIP/gfxLZWDeCmp.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int WidenCode = 256;
constexpr int ResetCode = 257;
constexpr int EndCode = 258;
constexpr int FirstFreeCode = 259;
constexpr int StartWidth = 9;
constexpr int MaxWidth = 16;
// All sixteen bits set, which the encoder may also use to end the data.
constexpr int EndMarker16 = 0xFFFF;
// Longest string of a code: one character per table entry at most.
constexpr int WorkAreaSize = 6000;

} // namespace

gfxLZWDeCmp::gfxLZWDeCmp() { _giDResetTable(); }

void gfxLZWDeCmp::_giDResetTable()
{
    for (int code = 0; code < TableSize; ++code) {
        // A literal keeps its own byte in m_prefix (m_prefix[65] is 65), because emitString ends
        // every chain by reading the prefix of a code below 256.
        m_prefix[code] = static_cast<int16_t>(code < 256 ? code : 0);
        m_suffix[code] = -1;
    }
    m_width = StartWidth;
    m_nextFree = FirstFreeCode;
}

bool gfxLZWDeCmp::nextCode(int* code)
{
    if (m_bitPosition + static_cast<size_t>(m_width) > m_inputLength * 8)
        return false;
    // Three bytes always suffice: an offset of at most 7 plus a width of at most 16 is 23 bits. At
    // bit 9 with width 9, the code starts at bit 1 of byte 1.
    const size_t byte = m_bitPosition / 8;
    const int offset = static_cast<int>(m_bitPosition % 8);
    uint32_t bits = 0;
    for (int i = 0; i < 3 && byte + static_cast<size_t>(i) < m_inputLength; ++i)
        bits |= static_cast<uint32_t>(m_input[byte + static_cast<size_t>(i)]) << (8 * i);
    *code = static_cast<int>((bits >> offset) & ((1u << m_width) - 1));
    m_bitPosition += static_cast<size_t>(m_width);
    return true;
}

void gfxLZWDeCmp::emit(unsigned char byte) { emitBytes(&byte, 1); }

void gfxLZWDeCmp::emitBytes(const unsigned char* bytes, size_t count)
{
    const size_t kept = m_output->size();
    // Decoding goes on when the output is full, so the result still tells whether an end code was
    // reached.
    if (kept >= m_outputCapacity)
        return;
    const size_t added = std::min(count, m_outputCapacity - kept);
    // Doubling, but never past the capacity.
    if (m_output->capacity() < kept + added)
        m_output->reserve(std::min(std::max(2 * m_output->capacity(), kept + added), m_outputCapacity));
    m_output->insert(m_output->end(), bytes, bytes + added);
}

void gfxLZWDeCmp::emitString(int code, int* firstChar)
{
    unsigned char work[WorkAreaSize];
    int start = WorkAreaSize;
    const int16_t* prefix = m_prefix;
    const int16_t* suffix = m_suffix;
    // A chain yields its characters last to first, hence the filling from the back. Each entry's
    // prefix is a lower code, so the walk ends, and 4096 entries cannot make a string that fills
    // the work area.
    while (code >= 256 && start > 1) {
        work[--start] = static_cast<unsigned char>(suffix[code]);
        code = prefix[code];
    }
    work[--start] = static_cast<unsigned char>(prefix[code]);
    *firstChar = work[start];
    emitBytes(work + start, static_cast<size_t>(WorkAreaSize - start));
}

bool gfxLZWDeCmp::_giDecode()
{
    bool first = true;
    int previous = 0;
    int previousFirst = 0;
    int code;
    while (nextCode(&code)) {
        if (code == WidenCode) {
            // Only this code widens; a growing table does not. Seven of them lead from 9 to 16
            // bits, an eighth fails.
            if (++m_width > MaxWidth)
                return false;
            continue;
        }
        if (code == ResetCode) {
            _giDResetTable();
            first = true;
            continue;
        }
        if (code == EndCode || (m_width == MaxWidth && code == EndMarker16))
            return true;
        if (first) {
            if (code > 255)
                return false;
            emit(static_cast<unsigned char>(code));
            previous = code;
            previousFirst = code;
            first = false;
            continue;
        }
        int currentFirst;
        // The new entry is the previous string plus the first character of this one: 65 then 66
        // defines 259 as "AB".
        if (code < m_nextFree) {
            emitString(code, &currentFirst);
            if (m_nextFree < TableSize) {
                m_prefix[m_nextFree] = static_cast<int16_t>(previous);
                m_suffix[m_nextFree] = static_cast<int16_t>(currentFirst);
                ++m_nextFree;
            }
        } else if (code == m_nextFree && m_nextFree < TableSize) {
            // The code names the entry about to be made, so it must be stored before emitString
            // follows it: 65 then 259 gives "A" and "AA".
            m_prefix[m_nextFree] = static_cast<int16_t>(previous);
            m_suffix[m_nextFree] = static_cast<int16_t>(previousFirst);
            ++m_nextFree;
            emitString(code, &currentFirst);
        } else {
            return false;
        }
        previous = code;
        previousFirst = currentFirst;
    }
    return false;
}

bool gfxLZWDeCmp::giBitmapDecompressLZW1(const unsigned char* data, size_t length, unsigned char* output,
                                          size_t capacity)
{
    std::vector<unsigned char> decoded;
    const bool ended = decompress(data, length, output != nullptr ? capacity : 0, decoded);
    if (!decoded.empty())
        std::memcpy(output, decoded.data(), decoded.size());
    return ended;
}

bool gfxLZWDeCmp::decompress(const unsigned char* data, size_t length, size_t capacity, std::vector<unsigned char>& output)
{
    _giDResetTable();
    m_input = data;
    m_inputLength = data != nullptr ? length : 0;
    m_bitPosition = 0;
    output.clear();
    m_output = &output;
    m_outputCapacity = capacity;
    const bool ended = _giDecode();
    m_output = nullptr;
    return ended;
}
