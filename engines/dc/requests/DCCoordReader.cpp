/*
 * Turns the bytes of a channel into points, sizes and rectangles. The read methods go through
 * readCode, which takes the first byte, looks up the code's length, fetches the rest and passes
 * the bytes to advancedDecodePoint_fromStruct; the long form skips that step and reads two
 * integers. Decoding depends on the history left by earlier codes, so codes must be read in wire
 * order and none skipped, or later references resolve to wrong values.
 */
#include "dc/requests/DCCoordReader.h"

#include "cs/component/CS_Channel.h"
#include "dc/requests/QvgPairArray.h"

namespace {

// Adds in 32-bit two's complement, as the host's encoder does.
int add32(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b)); }

// The absolute forms: the code as a big-endian number without its tag bits; y in the low ny bits
// and x above it, both offset by half their range.
_qvg_Point decodeAbsolute(const unsigned char* code, int length)
{
    // Indexed by length - 2, so only lengths 2 to 4 may come here. The masks leave 6, 5 or 4 bits
    // of the first byte, which makes 14, 21 or 28 payload bits in all.
    static constexpr unsigned int tagMasks[3] = {0x3F, 0x1F, 0x0F};
    unsigned int v = code[0] & tagMasks[length - 2];
    for (int i = 1; i < length; ++i)
        v = (v << 8) | code[i];
    const int nx = NXspec[length - 2];
    const int ny = NYspec[length - 2];
    _qvg_Point point;
    // Subtracting half the range makes the field signed: if ny were 7, a stored 0 would give -64
    // and 127 would give 63.
    point.y = static_cast<int>(v & ((1u << ny) - 1)) - (1 << (ny - 1));
    point.x = static_cast<int>(v >> ny) - (1 << (nx - 1));
    return point;
}

} // namespace

void DCCoordReader::advancedDecodePoint_fromStruct(_qvg_Point* result, const unsigned char* code,
                                                   _CoordContext* history)
{
    const unsigned char b0 = code[0];
    // A repeat returns before the push, so the history keeps its order. Only the low 4 bits count:
    // 0xE3 and 0xF3 both mean recent 3.
    if (b0 >= 0xE0) {
        *result = history->recent(b0 & 0x0F);
        return;
    }
    if (b0 >= 0x80) {
        const _qvg_Point base = history->recent((b0 >> 2) & 7);
        // Bits 5 and 6 choose table 0 to 2, bits 2 to 4 the base among recent 0 to 7, and the last
        // 10 bits an x, y pair of shorts. For example, 0xA5 0x10 takes table 1, recent 1 and pair
        // 272, which is shorts 544 and 545.
        const short* step = _qvg_pair_array[(b0 >> 5) & 3] + 2 * (((b0 & 3) << 8) | code[1]);
        result->x = add32(base.x, step[0]);
        result->y = add32(base.y, step[1]);
    } else {
        *result = decodeAbsolute(code, length_of_advancedEncodePoint_fromFirstByte_lut[b0]);
    }
    history->push(*result);
}

_qvg_Point DCCoordReader::readCode(CS_Channel* channel, _CoordContext* history, bool oneBlock, bool* longForm)
{
    unsigned char code[4];
    code[0] = channel->read();
    const int length = length_of_advancedEncodePoint_fromFirstByte_lut[code[0]];
    *longForm = false;
    _qvg_Point point;
    if (length < 0) {
        *longForm = true;
        point.x = channel->readInt();
        point.y = channel->readInt();
        // The long form never reaches the decoder, so it must push its value itself to keep the
        // history in step with the host.
        history->push(point);
        return point;
    }
    // Both branches consume the same bytes; oneBlock changes only how the second byte of a
    // two-byte code is fetched. A length of 1 reads nothing more.
    if (length == 2 && !oneBlock)
        code[1] = channel->read();
    else if (length >= 2)
        channel->readFully(code, 1, length - 1);
    advancedDecodePoint_fromStruct(&point, code, history);
    return point;
}

void DCCoordReader::readPointInternal(long* x, long* y, CS_Channel* channel, _CoordContext* points)
{
    bool longForm;
    const _qvg_Point point = readCode(channel, points, false, &longForm);
    *x = point.x;
    *y = point.y;
}

void DCCoordReader::readPoint(CS_Channel* channel, long* x, long* y, _CoordContext* points)
{
    if (channel != nullptr)
        readPointInternal(x, y, channel, points);
}

void DCCoordReader::readSizeInternal(long* width, long* height, CS_Channel* channel, _CoordContext* sizes)
{
    bool longForm;
    const _qvg_Point size = readCode(channel, sizes, true, &longForm);
    // The split shows where long has 64 bits: a decoded -1 becomes 4294967295 from a compact form
    // but stays -1 from the long form.
    if (longForm) {
        *width = size.x;
        *height = size.y;
    } else {
        *width = static_cast<unsigned int>(size.x);
        *height = static_cast<unsigned int>(size.y);
    }
}

void DCCoordReader::readRectInternal(CS_Channel* channel, long* left, long* top, long* width, long* height,
                                     _CoordContext* points, _CoordContext* sizes)
{
    readPointInternal(left, top, channel, points);
    readSizeInternal(width, height, channel, sizes);
}

void DCCoordReader::readRect(CS_Channel* channel, long* left, long* top, long* right, long* bottom,
                             _CoordContext* points, _CoordContext* sizes)
{
    if (channel == nullptr)
        return;
    long width;
    long height;
    // left and top must be filled before the sums below, which are made in long and are not cut to
    // 32 bits here.
    readRectInternal(channel, left, top, &width, &height, points, sizes);
    *right = *left + width;
    *bottom = *top + height;
}
