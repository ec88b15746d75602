#include "dc/requests/DCRequests.h"

#include <algorithm>
#include <array>
#include <utility>

#include "dc/SessionData.h"

namespace {

using Handler = void (*)(DCRequestContext&);

constexpr int FirstId = -63;
constexpr int LastId = 39;

unsigned long current(DCRequestContext& c, DCCurObject which) { return c.state.getCurObjects()[which]; }
unsigned long gc(DCRequestContext& c) { return current(c, DCCurGraphics); }
unsigned long surface(DCRequestContext& c) { return current(c, DCCurSurface); }

template <DCCurObject Which>
void setCurrent(DCRequestContext& c)
{
    c.state.getCurObjects()[Which] = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
}

// A run of one row (-42) or one column (-39): a point and a length.
template <bool Horizontal>
void fillRun(DCRequestContext& c)
{
    const DCPoint at = c.in.point();
    const long length = c.in.plus64();
    if (c.target)
        c.target->fillRectangle(gc(c), surface(c), at.x, at.y, Horizontal ? at.x + length : at.x,
                                Horizontal ? at.y : at.y + length);
}

void fillRect(DCRequestContext& c)
{
    const DCRect r = c.in.rect();
    if (c.target)
        c.target->fillRectangle(gc(c), surface(c), r.left, r.top, r.right, r.bottom);
}

// A count of rectangles (plus64 for -40, a plain int for 16) and the rectangles.
template <bool Plus64, bool Fill>
void rectList(DCRequestContext& c)
{
    const std::vector<DCRect> rects = c.in.rects(DCFieldReader::count(Plus64 ? c.in.plus64() : c.in.integer()));
    if (!c.target)
        return;
    const DCRect* data = rects.empty() ? nullptr : rects.data();
    if (Fill)
        c.target->fillRectangles(gc(c), surface(c), rects.size(), data);
    else
        c.target->DrawRectangles(gc(c), surface(c), rects.size(), data);
}

void drawRect(DCRequestContext& c)
{
    const DCRect r = c.in.rect();
    if (c.target)
        c.target->DrawRectangle(gc(c), surface(c), r);
}

void drawLine(DCRequestContext& c)
{
    const DCPoint from = c.in.point();
    const DCPoint to = c.in.point();
    if (c.target)
        c.target->DrawLine(gc(c), surface(c), from, to);
}

template <bool Segments>
void pointList(DCRequestContext& c)
{
    const std::vector<DCPoint> points = c.in.points(DCFieldReader::count(c.in.integer()));
    if (!c.target)
        return;
    if (Segments)
        c.target->DrawSegments(gc(c), surface(c), points.size(), points.data());
    else
        c.target->DrawPolyline(gc(c), surface(c), points.size(), points.data());
}

// -16 and -32: a colour, pushed on its history, then set.
template <bool Foreground>
void setColor(DCRequestContext& c)
{
    const auto color = static_cast<unsigned int>(c.in.integer());
    (Foreground ? c.state.getForegroundHistory() : c.state.getBackgroundHistory()).push(color);
    if (!c.target)
        return;
    if (Foreground)
        c.target->setForegroundColor(gc(c), color);
    else
        c.target->setBackgroundColor(gc(c), color);
}

// 24-31 and 32-39: a colour of a history by its index, the history unchanged.
template <bool Foreground, int Index>
void historyColor(DCRequestContext& c)
{
    unsigned int color = 0;
    (Foreground ? c.state.getForegroundHistory() : c.state.getBackgroundHistory()).get(Index, &color);
    if (!c.target)
        return;
    if (Foreground)
        c.target->setForegroundColor(gc(c), color);
    else
        c.target->setBackgroundColor(gc(c), color);
}

void stackOrder(DCRequestContext& c)
{
    const std::vector<int> sent = c.in.integers(DCFieldReader::count(c.in.integer()));
    std::vector<unsigned long> ids(sent.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<unsigned long>(static_cast<long>(sent[i]));
    if (c.target)
        c.target->setWindowStackOrder(ids.data(), static_cast<int>(ids.size()));
}

void setColors(DCRequestContext& c)
{
    const std::vector<int> sent = c.in.integers(DCFieldReader::count(c.in.plus64()));
    std::vector<unsigned int> colors(sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        colors[i] = static_cast<unsigned int>(sent[i]);
    if (c.target)
        c.target->setColors(current(c, DCCurColorMap), 0, colors.size(), colors.data());
}

void storeWord(std::vector<unsigned char>& buffer, size_t at, int value)
{
    const auto v = static_cast<unsigned int>(value);
    for (int i = 0; i < 4; ++i)
        buffer[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// -17: glyph records laid out in a buffer of the declared byte count. A record that does not fit
// is read and dropped with every record after it; the buffer grows with the records that fit
// and is passed with the length they fill.
void fontGlyphs(DCRequestContext& c)
{
    constexpr size_t Header = 24;
    const unsigned long count = static_cast<unsigned short>(c.in.plus64());
    const unsigned long long declared = DCFieldReader::count(c.in.plus64());
    std::vector<unsigned char> buffer;
    bool fits = true;
    for (unsigned long i = 0; i < count; ++i) {
        const int index = c.in.plus64();
        const int width = c.in.plus64();
        const int height = c.in.plus64();
        const int ascent = static_cast<int>(static_cast<unsigned int>(c.in.integer()) + static_cast<unsigned int>(height));
        const int left = c.in.integer();
        const int advance = c.in.integer();
        const unsigned long long rows = height > 0 ? static_cast<unsigned long long>(height) : 0;
        const unsigned long long sentRow = (static_cast<unsigned long long>(static_cast<unsigned int>(width)) + 7) / 8;
        const unsigned long long storedRow = (static_cast<unsigned long long>(static_cast<unsigned int>(width)) + 31) / 32 * 4;
        const unsigned long long at = buffer.size();
        fits = fits && declared - at >= Header && (rows == 0 || storedRow <= (declared - at - Header) / rows);
        if (!fits) {
            if (sentRow != 0)
                for (unsigned long long r = 0; r < rows; ++r)
                    c.in.bytesInto(nullptr, sentRow);
            continue;
        }
        buffer.resize(at + Header, 0);
        const int words[6] = {index, width, height, ascent, left, advance};
        for (size_t w = 0; w < 6; ++w)
            storeWord(buffer, at + 4 * w, words[w]);
        for (unsigned long long r = 0; r < rows; ++r) {
            const size_t row = buffer.size();
            buffer.resize(row + storedRow, 0);
            c.in.bytesInto(buffer.data() + row, sentRow);
        }
    }
    if (c.target)
        c.target->setFontGlyphs(count, buffer.size(), buffer.empty() ? nullptr : buffer.data());
}

void drawArcs(DCRequestContext& c)
{
    const unsigned int count = DCFieldReader::count(c.in.integer());
    std::vector<DCArc> arcs;
    arcs.reserve(std::min(count, 4096u));
    for (unsigned int i = 0; i < count; ++i) {
        DCArc arc;
        arc.rect = c.in.rect();
        arc.angle1 = c.in.integer();
        arc.angle2 = c.in.integer();
        arcs.push_back(arc);
    }
    if (c.target)
        c.target->DrawArcs(gc(c), surface(c), arcs.size(), arcs.data());
}

void clipRegion(DCRequestContext& c)
{
    const std::vector<DCRect> rects = c.in.rects(DCFieldReader::count(c.in.integer()));
    if (c.target)
        c.target->SetClipRegion(gc(c), static_cast<unsigned int>(rects.size()), rects.data());
}

// A delta-coded list: the first value is sent less 64, each further one as its step from the one
// before it.
template <class T>
std::vector<T> deltaList(DCFieldReader& in, unsigned int count)
{
    std::vector<T> out;
    out.reserve(std::min(count, 4096u));
    unsigned int value = 64;
    for (unsigned int i = 0; i < count; ++i) {
        value += static_cast<unsigned int>(in.integer());
        out.push_back(static_cast<T>(value));
    }
    return out;
}

// -45: glyphs, their positions and clips.
void drawText(DCRequestContext& c)
{
    const unsigned char f = c.in.byte();
    const unsigned int n = DCFieldReader::count(c.in.plus64());
    const std::vector<unsigned int> glyphs = deltaList<unsigned int>(c.in, n);
    const unsigned int xCount = (f & 0x10) ? n : (f & 4) ? 1u : DCFieldReader::count(c.in.plus64());
    const std::vector<int> xs = deltaList<int>(c.in, xCount);
    const unsigned int yCount = (f & 8) ? 1u : (f & 0x20) ? n : DCFieldReader::count(c.in.plus64());
    const std::vector<int> ys = deltaList<int>(c.in, yCount);
    const DCRect rect = c.in.rect();
    std::vector<DCRect> clips;
    if (f & 2)
        clips.push_back(c.in.rect());
    else if (!(f & 1))
        clips = c.in.rects(DCFieldReader::count(c.in.plus64()));
    if (c.target)
        c.target->drawText(gc(c), surface(c), glyphs.size(), glyphs.data(), xs.size(), xs.data(), ys.size(), ys.data(),
                           &rect, static_cast<unsigned int>(clips.size()), clips.data());
}

// -46: a copy from a source surface into a target surface.
void drawSurfaceCopy(DCRequestContext& c)
{
    const unsigned char f = c.in.byte();
    const DCPoint source = (f & 1) ? DCPoint{} : c.in.point();
    const long sw = c.in.integer();
    const long sh = c.in.integer();
    DCPoint dest{};
    if (!(f & 2)) {
        const DCPoint offset = c.in.point();
        dest = DCPoint{source.x + offset.x, source.y + offset.y};
    }
    long dw = sw;
    long dh = sh;
    if (!(f & 4)) {
        dw += c.in.integer();
        dh += c.in.integer();
    }
    const auto target = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
    const auto offset = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
    const std::vector<DCRect> clips = (f & 8) ? std::vector<DCRect>{} : c.in.rects(DCFieldReader::count(c.in.plus64()));
    const unsigned int color = (f & 0x80) ? 0u : (f & 0x40) ? 0xFFFFFFu : static_cast<unsigned int>(c.in.integer());
    const unsigned int code = (f & 0x10) ? 0xCC0020u : (f & 0x20) ? 0xFFFFFFFFu : static_cast<unsigned int>(c.in.integer());
    if (c.target)
        c.target->drawSurface(gc(c), target, source.x, source.y, sw, sh, dest.x, dest.y, dw, dh, target + offset,
                              static_cast<unsigned int>(clips.size()), clips.data(), color, code);
}

unsigned long hostId(DCFieldReader& in) { return static_cast<unsigned long>(static_cast<long>(in.integer())); }

// -56: a surface from the host's image or from the cache.
void definedSurface(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    const unsigned char f = c.in.byte();
    unsigned long key = 0;
    if (f & 0x20)
        key = hostId(c.in);
    std::vector<unsigned long> evictions;
    if (f & 0x40) {
        key = hostId(c.in);
        for (int k : c.in.integers(DCFieldReader::count(c.in.integer())))
            evictions.push_back(static_cast<unsigned long>(static_cast<long>(k)));
    }
    long width = 0;
    long height = 0;
    long bits = 1;
    int compression = 4;
    std::vector<unsigned char> data;
    if (!(f & 0x20)) {
        static constexpr long Bits[] = {1, 4, 8, 16, 24};
        width = c.in.plus64();
        height = c.in.integer();
        const unsigned int byteCount = DCFieldReader::count(c.in.plus64());
        bits = (f & 7) < 5 ? Bits[f & 7] : c.in.integer();
        const int packing = f & 0x18;
        compression = packing == 0 ? 0 : packing == 0x18 ? c.in.integer() : 4;
        data = c.in.bytes(byteCount);
    }
    c.state.getCurObjects()[DCCurSurface] = id;
    if (c.target)
        c.target->createDefinedSurface(id, width, height, data.size(), bits, compression, current(c, DCCurColorMap),
                                       data.empty() ? nullptr : data.data(), key, evictions.size(),
                                       evictions.empty() ? nullptr : evictions.data());
}

// A colour of request 9: an index into the history (outside 0-7: the part is not applied), or
// a colour pushed on it.
bool changeColor(DCFieldReader& in, DCColorHistory& history, bool byIndex, unsigned int* color)
{
    const int value = in.integer();
    if (byIndex)
        return history.get(static_cast<unsigned int>(value), color);
    *color = static_cast<unsigned int>(value);
    history.push(*color);
    return true;
}

// 9: several attributes of the current graphics context, each present with its flag.
void changeGraphics(DCRequestContext& c)
{
    auto flags = static_cast<unsigned int>(c.in.integer());
    unsigned int foreground = 0;
    unsigned int background = 0;
    if ((flags & 0x1) && !changeColor(c.in, c.state.getForegroundHistory(), flags & 0x800, &foreground))
        flags &= ~0x1u;
    if ((flags & 0x2) && !changeColor(c.in, c.state.getBackgroundHistory(), flags & 0x1000, &background))
        flags &= ~0x2u;
    const int mode = (flags & 0x4) ? c.in.integer() : 0;
    const unsigned long pattern = (flags & 0x8) ? hostId(c.in) : 0;
    const DCPoint origin = (flags & 0x10) ? c.in.point() : DCPoint{};
    const int raster = (flags & 0x20) ? c.in.integer() : 2;
    const auto created = static_cast<unsigned char>((flags & 0x40) ? c.in.integer() : 0);
    const long lineStyle = (flags & 0x80) ? c.in.integer() : 0;
    const int dashOffset = (flags & 0x100) ? c.in.integer() : 0;
    std::vector<unsigned char> dashes;
    if (flags & 0x200)
        dashes = c.in.bytes(DCFieldReader::count(c.in.integer()));
    const auto planeMask = static_cast<unsigned int>((flags & 0x400) ? c.in.integer() : 0);
    if (c.target)
        c.target->ChangeGraphics(gc(c), flags, foreground, background, mode, pattern, origin, raster, created,
                                 lineStyle, dashOffset, static_cast<unsigned int>(dashes.size()),
                                 dashes.empty() ? nullptr : dashes.data(), planeMask);
}

// 8: the monitors of the host's display and the one whose size the session draws at. An index
// outside the list leaves the scale alone.
void monitors(DCRequestContext& c)
{
    struct Bounds {
        long left, top, right, bottom;
    };
    const unsigned int count = DCFieldReader::count(c.in.integer());
    std::vector<Bounds> list;
    list.reserve(std::min(count, 64u));
    for (unsigned int i = 0; i < count; ++i) {
        const std::vector<int> v = c.in.integers(8);
        list.push_back(Bounds{v[0], v[1], v[2], v[3]});
    }
    const int index = c.in.integer();
    if (index < 0 || static_cast<unsigned int>(index) >= list.size())
        return;
    const Bounds& m = list[static_cast<size_t>(index)];
    c.state.setIsScale(true, static_cast<unsigned int>(m.right - m.left), static_cast<unsigned int>(m.bottom - m.top));
}

void resetHistories(DCRequestContext& c) { c.state.resetHistories(); }

// 23: a count of ints, read and dropped.
void dropIntegers(DCRequestContext& c)
{
    for (unsigned int n = DCFieldReader::count(c.in.integer()); n > 0; --n)
        c.in.integer();
}

void ignored(DCRequestContext&) {}

template <int... Index>
constexpr void setHistoryHandlers(std::array<Handler, LastId - FirstId + 1>& t, std::integer_sequence<int, Index...>)
{
    ((t[24 + Index - FirstId] = historyColor<false, Index>), ...);
    ((t[32 + Index - FirstId] = historyColor<true, Index>), ...);
}

std::array<Handler, LastId - FirstId + 1> makeTable()
{
    std::array<Handler, LastId - FirstId + 1> t{};
    auto at = [&t](int id) -> Handler& { return t[static_cast<size_t>(id - FirstId)]; };
    at(-42) = fillRun<true>;
    at(-41) = fillRect;
    at(-40) = rectList<true, true>;
    at(-39) = fillRun<false>;
    at(-33) = stackOrder;
    at(-32) = setColor<false>;
    at(-25) = setColors;
    at(-24) = setCurrent<DCCurColorMap>;
    at(-23) = setCurrent<DCCurGraphics>;
    at(-22) = setCurrent<DCCurSurface>;
    at(-21) = setCurrent<DCCurWindow>;
    at(-56) = definedSurface;
    at(-46) = drawSurfaceCopy;
    at(-45) = drawText;
    at(-17) = fontGlyphs;
    at(-16) = setColor<true>;
    at(-8) = ignored;
    at(3) = ignored;
    for (int id = 18; id <= 21; ++id)
        at(id) = ignored;
    at(8) = monitors;
    at(9) = changeGraphics;
    at(10) = clipRegion;
    at(11) = drawLine;
    at(14) = drawArcs;
    at(12) = pointList<false>;
    at(13) = pointList<true>;
    at(15) = drawRect;
    at(16) = rectList<false, false>;
    at(22) = resetHistories;
    at(23) = dropIntegers;
    setHistoryHandlers(t, std::make_integer_sequence<int, 8>{});
    return t;
}

const std::array<Handler, LastId - FirstId + 1> Table = makeTable();

}  // namespace

DCRequestResult DCRunRequest(int requestId, DCRequestContext& context)
{
    if (requestId < FirstId || requestId > LastId)
        return DCRequestResult::Invalid;
    const Handler handler = Table[static_cast<size_t>(requestId - FirstId)];
    if (!handler)
        return DCRequestResult::Invalid;
    if (handler == ignored)
        return DCRequestResult::Ignored;
    handler(context);
    return DCRequestResult::Handled;
}
