/*
 * Fills rectangles of a surface with a colour or a repeating pattern, combined with the old pixels
 * by a raster operation or copied through a mask. The public entry points pass through fillFrame,
 * which cuts each request by the context's clip rectangles and moves the pieces into the buffer.
 * fillRectROP2OrMask then clips to the buffer, chooses between colour and pattern and packs the
 * result into a FillJob. run picks the row loop for that job by pixel size and operation. The row
 * loops do no bounds checks on the destination, so they depend on the clipping done before them.
 */
#include "dc/RIP/DCFill.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>

#include "dc/AbstractgfxGraphics.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCPixelOps.h"

namespace {

constexpr DCBinaryRasterMode NoDrawingMode = 15;
// Leaves out the top byte of a 32-bit mask word, so a word such as 0xFF000000 counts as unset in
// IsBitSet.
constexpr unsigned int SurfaceColorBits = 0x00FFFFFF;

// Copying the bytes avoids any alignment or aliasing demand on p, which must have four readable
// bytes.
uint32_t load32(const unsigned char* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The pattern as the fill reads it: pw x ph words of a buffer, each turned into a pixel of the
// target's format.
struct PatternSource {
    const unsigned char* bits = nullptr;
    long stride = 0;
    long width = 0;
    long height = 0;
    bool mono = false;
    bool sameFormat = false;
    unsigned int colorBits = 0;  // the pattern format's bits outside its alpha bits
    uint32_t fore = 0;
    uint32_t back = 0;
    DCFormatLayout from{0};
    DCFormatLayout to{0};

    uint32_t pixel(uint32_t word) const
    {
        // The alpha bits are ignored here: a word with nothing but alpha set still selects the
        // foreground colour.
        if (mono)
            return (word & colorBits) == 0 ? fore : back;
        if (sameFormat)
            return word | to.alpha;
        uint32_t result = to.alpha;
        // Each component is moved down by the pattern's shift, reduced when going from 32 to 16
        // bits, then moved up and masked so that it cannot spill into its neighbours.
        for (int i = 0; i < 3; ++i) {
            unsigned int component = (word & from.mask[i]) >> from.shift[i];
            if (to.bitsPerPixel == 16 && from.bitsPerPixel == 32)
                component = Color32To16(component);
            result |= (component << to.shift[i]) & to.mask[i];
        }
        return result;
    }
};

// A pattern with pixels that its buffer holds, or none.
bool readPattern(AbstractgfxSurface* pattern, PatternSource* source)
{
    DCSurfaceTarget buffer;
    if (!DCReadPattern(pattern, &buffer))
        return false;
    source->bits = buffer.bits;
    source->stride = buffer.stride;
    source->width = buffer.width;
    source->height = buffer.height;
    source->mono = pattern->isMono();
    source->from = DCFormatLayout(buffer.format);
    source->colorBits = ~source->from.alpha;
    return true;
}

// (value - origin) mod size, in 0 .. size - 1.
long wrap(long value, long origin, long size)
{
    // The C++ remainder takes the sign of the dividend, so negative results are lifted by size:
    // wrap(-3, 0, 8) gets -3 and returns 5. The size must not be zero.
    const long r = (value - origin) % size;
    return r < 0 ? r + size : r;
}

// One clipped rectangle as the row loops need it: position and size in pixels, strides in bytes. A
// null mask or pattern means there is none, and value is the colour to use without a pattern. The
// mask and pattern pointers are borrowed from the caller, so a job must not outlive the call that
// built it.
struct FillJob {
    unsigned char* bits;
    long stride;
    long left;
    long top;
    long columns;
    long rows;
    uint32_t value;
    uint32_t alpha;
    const DCSurfaceTarget* mask;
    long maskX;
    long maskY;
    unsigned int maskColorBits;
    const PatternSource* pattern;
    long patternColumn;
    long patternRow;
};

template <typename Word>
Word* rowOf(const FillJob& job, long r)
{
    return reinterpret_cast<Word*>(job.bits + (job.top + r) * job.stride) + job.left;
}

// The mask's verdict on pixel (c, r) of the job's rectangle.
bool maskAllows(const FillJob& job, long c, long r)
{
    const DCSurfaceTarget& mask = *job.mask;
    const long x = job.maskX + c;
    const long y = job.maskY + r;
    // A pixel that falls outside the mask is left undrawn. The stride is tested apart from the
    // width: with a stride of 40 bytes, x = 10 needs 44 and is refused even if the width is 12.
    if (mask.bits == nullptr || x < 0 || y < 0 || x >= mask.width || y >= mask.height || (x + 1) * 4 > mask.stride)
        return false;
    return (load32(mask.bits + y * mask.stride + x * 4) & job.maskColorBits) != 0;
}

// A solid copy of 32-bit pixels fills whole rows with the C library's 32-bit fill (wchar_t is
// 32 bits here), which writes large areas as fast as memset does.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));

template <int Op, typename Word>
void solidRows(const FillJob& job)
{
    if constexpr (Op == DCOpCopy && sizeof(Word) == sizeof(uint32_t)) {
        // This path bypasses DCApplyOp, so the alpha bits have to be added to the value here.
        const auto value = static_cast<wchar_t>(job.value | job.alpha);
        for (long r = 0; r < job.rows; ++r)
            std::wmemset(reinterpret_cast<wchar_t*>(rowOf<Word>(job, r)), value, static_cast<size_t>(job.columns));
    } else {
        // Locals, so that the stores cannot be taken to change them.
        const uint32_t value = job.value;
        const uint32_t alpha = job.alpha;
        const long columns = job.columns;
        for (long r = 0; r < job.rows; ++r) {
            Word* d = rowOf<Word>(job, r);
            for (long c = 0; c < columns; ++c)
                d[c] = static_cast<Word>(DCApplyOp(Op, value, d[c], alpha));
        }
    }
}

template <int Op, typename Word>
void patternRows(const FillJob& job)
{
    // A local copy serves the same purpose as the locals in solidRows. The start row and column
    // must already lie inside the pattern, because the loops wrap by comparing for equality: from
    // column 6 of a width of 8 they read 6, 7, 0, 1.
    const PatternSource p = *job.pattern;
    const uint32_t alpha = job.alpha;
    const long columns = job.columns;
    long patternRow = job.patternRow;
    for (long r = 0; r < job.rows; ++r) {
        Word* d = rowOf<Word>(job, r);
        const unsigned char* source = p.bits + patternRow * p.stride;
        long column = job.patternColumn;
        for (long c = 0; c < columns; ++c) {
            d[c] = static_cast<Word>(DCApplyOp(Op, p.pixel(load32(source + 4 * column)), d[c], alpha));
            if (++column == p.width)
                column = 0;
        }
        if (++patternRow == p.height)
            patternRow = 0;
    }
}

// With a mask every drawn pixel is a copy of the colour or the pattern's pixel.
template <typename Word>
void maskedRows(const FillJob& job)
{
    const PatternSource* p = job.pattern;
    long patternRow = job.patternRow;
    for (long r = 0; r < job.rows; ++r) {
        Word* d = rowOf<Word>(job, r);
        long column = job.patternColumn;
        for (long c = 0; c < job.columns; ++c) {
            if (maskAllows(job, c, r)) {
                const uint32_t s = p != nullptr ? p->pixel(load32(p->bits + patternRow * p->stride + 4 * column))
                                                : job.value;
                d[c] = static_cast<Word>(s | job.alpha);
            }
            // The pattern advances over masked-out pixels too; otherwise its tiles would shift
            // wherever the mask leaves a gap.
            if (p != nullptr && ++column == p->width)
                column = 0;
        }
        if (p != nullptr && ++patternRow == p->height)
            patternRow = 0;
    }
}

using RowsFunction = void (*)(const FillJob&);

// The index sequence puts the loop for operation i at entry i, so the operation is a compile-time
// constant inside each loop. An index must lie in 0 to 15.
template <typename Word, size_t... Op>
constexpr std::array<RowsFunction, 16> solidTable(std::index_sequence<Op...>)
{
    return {solidRows<static_cast<int>(Op), Word>...};
}

template <typename Word, size_t... Op>
constexpr std::array<RowsFunction, 16> patternTable(std::index_sequence<Op...>)
{
    return {patternRows<static_cast<int>(Op), Word>...};
}

template <typename Word>
void run(const FillJob& job, int op)
{
    static constexpr auto solid = solidTable<Word>(std::make_index_sequence<16>());
    static constexpr auto patterned = patternTable<Word>(std::make_index_sequence<16>());
    // The mask is tested first because maskedRows handles both colour and pattern and does not
    // look at op.
    if (job.mask != nullptr)
        maskedRows<Word>(job);
    else if (job.pattern != nullptr)
        patterned[static_cast<size_t>(op)](job);
    else
        solid[static_cast<size_t>(op)](job);
}

} // namespace

void fillRectROP2OrMask(const DCRect* rect, const DCSurfaceTarget& target, const DCSurfaceTarget* mask, long maskX,
                        long maskY, AbstractgfxSurface* pattern, long patternX, long patternY, DCBinaryRasterMode mode,
                        unsigned int foreColor, unsigned int backColor)
{
    if (mode == NoDrawingMode || target.bits == nullptr)
        return;
    // The caller's rectangle stays unchanged, since the mask position below is derived from how
    // far clipping moved the top-left corner.
    DCRect part = *rect;
    if (!ClipRectToRect(&part, 0, 0, target.width, target.height))
        return;
    const DCFormatLayout layout(target.format);
    const int bitsPerPixel = getBPPfromFormat(target.format);
    // The last pixel of a row must end within the stride: at 32 bits, a right edge of 99 needs 400
    // bytes. If it does not fit, nothing is filled.
    if ((part.right + 1) * (bitsPerPixel / 8) > target.stride)
        return;

    PatternSource source;
    // readPattern runs first and fills source when it succeeds; modes 0 and 1 without a mask then
    // disregard the pattern, as their result is plain black or white.
    const bool solid = !readPattern(pattern, &source) || (mask == nullptr && (mode == 0 || mode == 1));
    FillJob job{};
    job.bits = target.bits;
    job.stride = target.stride;
    job.left = part.left;
    job.top = part.top;
    job.columns = part.right - part.left + 1;
    job.rows = part.bottom - part.top + 1;
    job.alpha = layout.alpha;
    job.mask = mask;
    // Keeps the mask aligned after clipping: with maskX 0, a rectangle starting at -5 and cut to 0
    // reads the mask from column 5.
    job.maskX = maskX + (part.left - rect->left);
    job.maskY = maskY + (part.top - rect->top);
    if (mask != nullptr)
        job.maskColorBits = ~DCFormatLayout(mask->format).alpha;
    if (solid) {
        unsigned int color = foreColor;
        if (mask == nullptr && mode == 0)
            color = 0;
        else if (mask == nullptr && mode == 1)
            color = 0xFFFFFF;
        job.value = layout.pixelOf(color);
    } else {
        source.to = layout;
        // Equal component masks in two 32-bit formats let pixel() pass the word through with just
        // the alpha bits added.
        source.sameFormat = pattern != nullptr && source.from.bitsPerPixel == 32 && source.from.mask[0] != 0 &&
                            std::memcmp(source.from.mask, layout.mask, sizeof layout.mask) == 0 &&
                            layout.bitsPerPixel == 32;
        source.fore = layout.pixelOf(foreColor);
        source.back = layout.pixelOf(backColor);
        job.pattern = &source;
        // The phase comes from the clipped corner, so pieces of one fill show matching tiles. A
        // part starting at 13 with patternX 0 and width 8 begins at pattern column 5.
        job.patternColumn = wrap(part.left, patternX, source.width);
        job.patternRow = wrap(part.top, patternY, source.height);
    }
    const int op = mask != nullptr ? DCOpCopy : DCOpIndexOfMode(mode);
    if (bitsPerPixel == 16)
        run<uint16_t>(job, op);
    else
        run<uint32_t>(job, op);
}

bool IsBitSet(unsigned char column, unsigned char row, const unsigned char* mask, unsigned char maskStride,
              unsigned char maskX, unsigned char maskY)
{
    // The row is scaled by the stride in bytes and the column by 4: row 2, maskY 1, stride 32,
    // column 3 and maskX 0 give 3 * 32 + 12 = 108. No bounds are checked, so the caller must know
    // that the word lies in the mask.
    const long offset = (static_cast<long>(maskY) + row) * maskStride + (static_cast<long>(maskX) + column) * 4;
    return (load32(mask + offset) & SurfaceColorBits) != 0;
}

namespace {

// The frame of the fills: each request rectangle is filled once per clip rectangle it meets (or
// once without clips), moved into the buffer and clipped to it, then reported drawn.
bool fillFrame(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, unsigned long count, const DCRect* rects,
               AbstractgfxSurface* mask)
{
    if (surface == nullptr || graphics == nullptr)
        return false;
    const bool withOffset = mask != nullptr ? surface->IsWindow() : surface->IsWindow() || surface->IsScreen();
    const DCSurfaceTarget target = DCSurfaceTarget::of(surface, withOffset);
    DCSurfaceTarget maskTarget;
    if (mask != nullptr)
        maskTarget = DCSurfaceTarget::of(mask, false);
    // A null clip list counts as zero clips, which fills the request whole and keeps the clip loop
    // from reading it.
    const unsigned int clipCount = graphics->getClipRects() != nullptr ? graphics->getNumClipRects() : 0;
    const DCRect* clips = graphics->getClipRects();

    for (unsigned long i = 0; rects != nullptr && i < count; ++i) {
        const DCRect& request = rects[i];
        auto fill = [&](DCRect part) {
            if (!target.place(&part))
                return;
            // Taking away the request's corner and the offset gives the distance into the request,
            // which is also the mask position. A request at 10 clipped to 15, under an offset of
            // 100, has part.left 115 and reads the mask from column 5.
            fillRectROP2OrMask(&part, target, mask != nullptr ? &maskTarget : nullptr,
                               part.left - request.left - target.offsetX, part.top - request.top - target.offsetY,
                               graphics->getPattern(), graphics->getPatternX(), graphics->getPatternY(),
                               graphics->getRop2(), graphics->getForeColor(), graphics->getBackColor());
        };
        if (clipCount == 0) {
            fill(request);
        } else {
            for (unsigned int c = 0; c < clipCount; ++c) {
                DCRect part = request;
                // Clips and request are both in surface coordinates here, so this cut has to come
                // before place moves the part into the buffer.
                if (ClipRectToBounds(&part, &clips[c]))
                    fill(part);
            }
        }
        // The full request is reported, including areas that the clips left untouched.
        surface->addInvalidRect(request.left, request.top, request.right + 1, request.bottom + 1);
    }
    surface->releaseBits();
    if (mask != nullptr)
        mask->releaseBits();
    return true;
}

} // namespace

bool DCRIP_FillRectangle(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, long left, long top, long right,
                         long bottom)
{
    const DCRect rect{left, top, right, bottom};
    return fillFrame(surface, graphics, 1, &rect, nullptr);
}

bool DCRIP_FillRectangles(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, unsigned long count,
                          const DCRect* rects)
{
    return fillFrame(surface, graphics, count, rects, nullptr);
}

bool DCRIP_pushPixels(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, AbstractgfxSurface* mask,
                      const DCRect* rect)
{
    if (mask == nullptr || rect == nullptr)
        return false;
    // With the mask given, the context's raster mode is replaced by a copy, though mode 15 still
    // draws nothing.
    return fillFrame(surface, graphics, 1, rect, mask);
}
