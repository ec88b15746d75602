#include "dc/requests/DCRequests.h"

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
    at(-17) = fontGlyphs;
    at(-16) = setColor<true>;
    at(-8) = ignored;
    at(3) = ignored;
    for (int id = 18; id <= 21; ++id)
        at(id) = ignored;
    at(11) = drawLine;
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
