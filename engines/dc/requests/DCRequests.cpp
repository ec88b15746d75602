/*
 * Runs one drawing or window request of a session: DCRunRequest looks the request id up in a table
 * of handlers, and the handler reads its fields from the context's reader, updates the session
 * state where the request calls for it, and passes the values to the target. Fields are read
 * before the target is tested, so a context without a target still consumes the same input and
 * keeps the same current objects and colour histories. Requests depend on earlier ones: many carry
 * no id and act on the graphics context, surface, window or colour map that was last made current.
 */
#include "dc/requests/DCRequests.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "dc/DCMenuItemInfo.h"
#include "dc/RIP/DCLimits.h"
#include "dc/SessionData.h"

namespace {

using Handler = void (*)(DCRequestContext&);

// The lowest and highest ids the table covers. A slot is the id less FirstId, so -63 is slot 0, 39
// is slot 102 and the table has 103 slots; a handler for an id outside the range needs these
// widened first.
constexpr int FirstId = -63;
constexpr int LastId = 39;

// Reads the state at the moment of the call, so a handler that makes a new object current must do
// so before it asks for it here.
unsigned long current(DCRequestContext& c, DCCurObject which) { return c.state.getCurObjects()[which]; }
unsigned long gc(DCRequestContext& c) { return current(c, DCCurGraphics); }
unsigned long surface(DCRequestContext& c) { return current(c, DCCurSurface); }

template <DCCurObject Which>
void setCurrent(DCRequestContext& c)
{
    // Goes through long so that a negative int is sign-extended: -1 becomes an id with every bit
    // set, whatever the width of unsigned long. hostId converts the same way, which keeps ids from
    // both paths equal.
    c.state.getCurObjects()[Which] = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
}

// A run of one row (-42) or one column (-39): a point and a length.
template <bool Horizontal>
void fillRun(DCRequestContext& c)
{
    // Each field is read in a statement of its own, here and in the other handlers, because C++
    // does not fix the order in which call arguments are evaluated and the fields must be taken in
    // the order sent.
    const DCPoint at = c.in.point();
    const long length = c.in.plus64();
    // From (10, 20) with length 5 a row gives the corners (10, 20) and (15, 20), a column (10, 20)
    // and (10, 25). One coordinate is the same in both corners.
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
    // The two ways of sending the count are not interchangeable: reading a plus64 count as a plain
    // one would be off by 64 and put every later field out of step.
    const std::vector<DCRect> rects = c.in.rects(DCFieldReader::count(Plus64 ? c.in.plus64() : c.in.integer()));
    if (!c.target)
        return;
    // An empty list still reaches the target, as a count of 0 with a null pointer.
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
    // The count is one of points in both forms, so for segments the target is also given the
    // number of points, not of segments.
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
    // The push happens with or without a target, since requests 24 to 39 and request 9 later name
    // colours by their place in this history.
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
    // Index is fixed by the request id, so this request has no fields to read. The colour starts
    // at 0 so that it has a defined value before the lookup.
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
    // The ids arrive as ints and are widened with their sign, as hostId does for a single one.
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

// Writes the low byte first whatever the byte order of the machine: 0x01020304 is stored as 04 03
// 02 01. The buffer must already hold the four bytes from at; nothing is grown here.
void storeWord(std::vector<unsigned char>& buffer, size_t at, int value)
{
    const auto v = static_cast<unsigned int>(value);
    for (int i = 0; i < 4; ++i)
        buffer[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// -17: glyph records laid out in a buffer of the declared byte count (no larger than a session's
// pixel memory may be). A record that does not fit is read and dropped with every record after
// it; the buffer grows with the rows as they arrive and is passed with the length they fill.
void fontGlyphs(DCRequestContext& c)
{
    // Six words of four bytes each, the ones collected in words below; the two must change
    // together.
    constexpr size_t Header = 24;
    // Only the low 16 bits count, which limits the loop to 65535 records. The target is given this
    // number even when records were dropped, so the buffer length is what tells how much is there.
    const unsigned long count = static_cast<unsigned short>(c.in.plus64());
    const unsigned long long declared =
        std::min<unsigned long long>(DCFieldReader::count(c.in.plus64()), DCMaxSessionPixelBytes);
    std::vector<unsigned char> buffer;
    // Once false it stays false, so a small record after one that was too large is dropped too and
    // the stored records remain an unbroken run from the first.
    bool fits = true;
    for (unsigned long i = 0; i < count; ++i) {
        const int index = c.in.plus64();
        const int width = c.in.plus64();
        const int height = c.in.plus64();
        // The ascent is sent less the height: -3 with a height of 12 gives 9. The sum is made
        // unsigned because signed overflow would be undefined for extreme values.
        const int ascent = static_cast<int>(static_cast<unsigned int>(c.in.integer()) + static_cast<unsigned int>(height));
        const int left = c.in.integer();
        const int advance = c.in.integer();
        // A negative height counts as no rows here, while the header keeps the height as it was
        // sent.
        const unsigned long long rows = height > 0 ? static_cast<unsigned long long>(height) : 0;
        // Rows arrive padded to whole bytes but are stored padded to whole 32-bit words: a width
        // of 10 is sent as 2 bytes and stored as 4, a width of 33 is sent as 5 and stored as 8.
        // The width is widened to 64 bits first so that adding the rounding term cannot wrap.
        const unsigned long long sentRow = (static_cast<unsigned long long>(static_cast<unsigned int>(width)) + 7) / 8;
        const unsigned long long storedRow = (static_cast<unsigned long long>(static_cast<unsigned int>(width)) + 31) / 32 * 4;
        const unsigned long long at = buffer.size();
        // The order of the tests matters. The buffer never exceeds declared, so the first
        // subtraction cannot wrap, and the header test protects the second; dividing by rows
        // avoids a product that could overflow, with no rows tested beforehand. With 100 bytes
        // declared, a glyph 10 wide and 12 high fits, as 76 / 12 is 6 and a row needs 4. That
        // fills 72 bytes, and a second one fails because 4 / 12 is 0.
        fits = fits && declared - at >= Header && (rows == 0 || storedRow <= (declared - at - Header) / rows);
        if (!fits) {
            // The rows of a dropped glyph are still consumed, or the next record would be read
            // from the middle of this one's pixels.
            if (sentRow != 0)
                for (unsigned long long r = 0; r < rows; ++r)
                    c.in.bytesInto(nullptr, sentRow);
            continue;
        }
        // The header space is made before the words are stored, since storeWord writes only into
        // bytes that exist.
        buffer.resize(at + Header, 0);
        const int words[6] = {index, width, height, ascent, left, advance};
        for (size_t w = 0; w < 6; ++w)
            storeWord(buffer, at + 4 * w, words[w]);
        // A glyph of width 0 has rows of no bytes on both sides, however many the height says.
        if (storedRow != 0)
            for (unsigned long long r = 0; r < rows; ++r) {
                // The row's start is noted before its bytes are appended, so the resize after them
                // adds just the zero padding that brings the row to storedRow.
                const size_t row = buffer.size();
                c.in.appendBytes(buffer, sentRow);
                buffer.resize(row + storedRow, 0);
            }
    }
    if (c.target)
        c.target->setFontGlyphs(count, buffer.size(), buffer.empty() ? nullptr : buffer.data());
}

void drawArcs(DCRequestContext& c)
{
    const unsigned int count = DCFieldReader::count(c.in.integer());
    std::vector<DCArc> arcs;
    // The count comes from the input, so no more than 4096 entries are reserved in advance. A
    // longer list still works; the vector grows as the arcs are read.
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
    // A count of 0 is passed on as an empty region and not skipped.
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
    // Starting from 64 undoes the offset of the first value, and the same addition then serves for
    // every step: -60, 3, 5 gives 4, 7, 12. The sum is unsigned so that it wraps instead of
    // overflowing, and negative steps work through the same wrap.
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
    // The flags decide which later fields are present, so they come first. With 0x18 and three
    // glyphs there are three x values and one y value, and neither count is sent.
    const unsigned char f = c.in.byte();
    const unsigned int n = DCFieldReader::count(c.in.plus64());
    const std::vector<unsigned int> glyphs = deltaList<unsigned int>(c.in, n);
    // 0x10 (one x for each glyph) takes precedence over 4 (a single x). For y below it is the
    // other way round: 8 (a single y) is tested before 0x20 (one for each glyph).
    const unsigned int xCount = (f & 0x10) ? n : (f & 4) ? 1u : DCFieldReader::count(c.in.plus64());
    const std::vector<int> xs = deltaList<int>(c.in, xCount);
    const unsigned int yCount = (f & 8) ? 1u : (f & 0x20) ? n : DCFieldReader::count(c.in.plus64());
    const std::vector<int> ys = deltaList<int>(c.in, yCount);
    const DCRect rect = c.in.rect();
    std::vector<DCRect> clips;
    // 2 means one clip without a count and wins over 1, which means no clips at all. With neither,
    // a count and the clips follow.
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
    // With flag 1 no source point is sent and the default point is used.
    const DCPoint source = (f & 1) ? DCPoint{} : c.in.point();
    const long sw = c.in.integer();
    const long sh = c.in.integer();
    DCPoint dest{};
    if (!(f & 2)) {
        const DCPoint offset = c.in.point();
        // The destination is sent as a step from the source: (10, 10) and (5, -2) give (15, 8).
        // With flag 2 it stays at the default point, wherever the source is.
        dest = DCPoint{source.x + offset.x, source.y + offset.y};
    }
    // The destination size is the source size plus a sent difference, so a width of 100 with -20
    // gives 80. Flag 4 means the sizes are equal and nothing is sent.
    long dw = sw;
    long dh = sh;
    if (!(f & 4)) {
        dw += c.in.integer();
        dh += c.in.integer();
    }
    const auto target = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
    // The second surface id is sent as its distance from the first: 100 and 5 name 100 and 105.
    // Unsigned addition wraps, so a negative distance works as well.
    const auto offset = static_cast<unsigned long>(static_cast<long>(c.in.integer()));
    const std::vector<DCRect> clips = (f & 8) ? std::vector<DCRect>{} : c.in.rects(DCFieldReader::count(c.in.plus64()));
    // Two common colours have a flag and need no field; 0x80 wins if both are set. The code below
    // follows the same pattern, with 0x10 tested before 0x20.
    const unsigned int color = (f & 0x80) ? 0u : (f & 0x40) ? 0xFFFFFFu : static_cast<unsigned int>(c.in.integer());
    const unsigned int code = (f & 0x10) ? 0xCC0020u : (f & 0x20) ? 0xFFFFFFFFu : static_cast<unsigned int>(c.in.integer());
    if (c.target)
        c.target->drawSurface(gc(c), target, source.x, source.y, sw, sh, dest.x, dest.y, dw, dh, target + offset,
                              static_cast<unsigned int>(clips.size()), clips.data(), color, code);
}

// Sign-extends the sent int, as setCurrent does, so that an id given when an object is created
// matches the one sent when it is later made current.
unsigned long hostId(DCFieldReader& in) { return static_cast<unsigned long>(static_cast<long>(in.integer())); }

// -56: a surface from the host's image or from the cache.
void definedSurface(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    const unsigned char f = c.in.byte();
    unsigned long key = 0;
    // 0x20 sends a key and no image; 0x40 sends a key, a list of keys to evict and, unless 0x20 is
    // set too, the image. If both flags are set, two keys are read and the second one stands.
    if (f & 0x20)
        key = hostId(c.in);
    std::vector<unsigned long> evictions;
    if (f & 0x40) {
        key = hostId(c.in);
        for (int k : c.in.integers(DCFieldReader::count(c.in.integer())))
            evictions.push_back(static_cast<unsigned long>(static_cast<long>(k)));
    }
    // These values go to the target as they are when no image was sent, together with a null data
    // pointer and a length of 0.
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
        // The low three bits pick the depth from the table, and 5 to 7 mean that it is sent. Flags
        // 0x03 give 16 bits and compression 0, 0x0B gives 16 bits and compression 4, and 0x1B
        // reads the compression from the input.
        bits = (f & 7) < 5 ? Bits[f & 7] : c.in.integer();
        const int packing = f & 0x18;
        compression = packing == 0 ? 0 : packing == 0x18 ? c.in.integer() : 4;
        data = c.in.bytes(byteCount);
    }
    // Set with or without a target, since later requests draw on the current surface without
    // naming it.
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
    // The value is consumed before it is judged, so a refused index does not disturb the fields
    // after it. As unsigned, a negative index becomes a large one and is refused like any other
    // outside the range.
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
    // The fields follow in rising order of their flags, except that 0x800 and 0x1000 have none:
    // they only say that the foreground or background is an index. The reads below must keep this
    // order.
    auto flags = static_cast<unsigned int>(c.in.integer());
    unsigned int foreground = 0;
    unsigned int background = 0;
    // Clearing the flag makes the colour look absent to the target. Flags 0x801 with index 9
    // become 0x800, and the rest of the request still applies.
    if ((flags & 0x1) && !changeColor(c.in, c.state.getForegroundHistory(), flags & 0x800, &foreground))
        flags &= ~0x1u;
    if ((flags & 0x2) && !changeColor(c.in, c.state.getBackgroundHistory(), flags & 0x1000, &background))
        flags &= ~0x2u;
    const int mode = (flags & 0x4) ? c.in.integer() : 0;
    const unsigned long pattern = (flags & 0x8) ? hostId(c.in) : 0;
    const DCPoint origin = (flags & 0x10) ? c.in.point() : DCPoint{};
    // Absent attributes get a filler value, 2 here and 0 or empty elsewhere; the flags passed
    // along tell the target which ones were sent.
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
        // Each monitor is sent as eight ints, of which the first four are its bounds. The other
        // four must still be read to reach the next monitor.
        const std::vector<int> v = c.in.integers(8);
        list.push_back(Bounds{v[0], v[1], v[2], v[3]});
    }
    const int index = c.in.integer();
    // The sign is tested before the cast, and an empty list refuses every index.
    if (index < 0 || static_cast<unsigned int>(index) >= list.size())
        return;
    const Bounds& m = list[static_cast<size_t>(index)];
    // Only the size matters, not the position: a monitor from 1920 to 3840 gives a width of 1920.
    // This request changes the session state and does not involve the target.
    c.state.setIsScale(true, static_cast<unsigned int>(m.right - m.left), static_cast<unsigned int>(m.bottom - m.top));
}

unsigned long window(DCRequestContext& c) { return current(c, DCCurWindow); }

// A request that names its object by an id sent less 64 (carets and cursors) or as sent.
template <bool Plus64>
unsigned long objectId(DCFieldReader& in)
{
    return Plus64 ? static_cast<unsigned long>(static_cast<long>(in.plus64())) : hostId(in);
}

// Requests on the current window with no fields.
template <void (DCRequestTarget::*Call)(unsigned long)>
void onWindow(DCRequestContext& c)
{
    // Call is a template argument and not a parameter, so each target method gets a function of
    // its own with the plain signature the table needs.
    if (c.target)
        (c.target->*Call)(window(c));
}

// Requests with one id and no other field.
template <bool Plus64, void (DCRequestTarget::*Call)(unsigned long)>
void byId(DCRequestContext& c)
{
    // The current objects are not touched here, even when this id is one of them.
    const unsigned long id = objectId<Plus64>(c.in);
    if (c.target)
        (c.target->*Call)(id);
}

// Create requests that make the new object current.
template <DCCurObject Which, void (DCRequestTarget::*Call)(unsigned long)>
void createCurrent(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    // Done before the call to the target and also without one, so requests that follow apply to
    // the new object.
    c.state.getCurObjects()[Which] = id;
    if (c.target)
        (c.target->*Call)(id);
}

// Graphics-context modes: one int.
template <void (DCRequestTarget::*Call)(unsigned long, int)>
void gcMode(DCRequestContext& c)
{
    const int mode = c.in.integer();
    if (c.target)
        (c.target->*Call)(gc(c), mode);
}

void changeOwnership(DCRequestContext& c)
{
    const unsigned long owner = hostId(c.in);
    if (c.target)
        c.target->changeOwnership(window(c), owner);
}

void clipCursor(DCRequestContext& c)
{
    const bool clip = c.in.boolean();
    DCRect r;
    // The rectangle is present only when clipping is turned on, and as four plain ints, not in the
    // code that rect() reads. Turning it off is passed on as a null pointer.
    if (clip) {
        r.left = c.in.integer();
        r.top = c.in.integer();
        r.right = c.in.integer();
        r.bottom = c.in.integer();
    }
    if (c.target)
        c.target->clipCursor(clip ? &r : nullptr);
}

void createCaret(DCRequestContext& c)
{
    const unsigned long id = objectId<true>(c.in);
    const DCRect r = c.in.rect();
    const DCPoint at = c.in.point();
    if (c.target)
        c.target->createCaret(id, window(c), r.left, r.top, r.right, r.bottom, at.x, at.y);
}

void createCursor(DCRequestContext& c)
{
    const unsigned long id = objectId<true>(c.in);
    const unsigned long surfaceId = hostId(c.in);
    const unsigned long maskOffset = hostId(c.in);
    const DCPoint hot = c.in.point();
    const int kind = c.in.integer();
    // The mask is named by its distance from the surface id: 50 and 1 name 50 and 51. The hot spot
    // is narrowed to 16 bits for the target.
    if (c.target)
        c.target->createCursor(id, surfaceId, surfaceId + maskOffset, static_cast<short>(hot.x),
                               static_cast<short>(hot.y), kind);
}

void createSurface(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    const long width = c.in.plus64();
    const long height = c.in.plus64();
    long depth = c.in.integer();
    // Peers below revision 3 describe only monochrome surfaces by their depth.
    if (c.peerRevision >= 0 && c.peerRevision < 3 && depth != 1)
        depth = 0;
    c.state.getCurObjects()[DCCurSurface] = id;
    if (c.target)
        c.target->createSurface(id, width, height, depth);
}

void createWindow(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    const unsigned long owner = hostId(c.in);
    const long style = c.in.integer();
    const long flags = c.in.integer();
    // The new window becomes current, not its owner, so the window requests that follow need no
    // id.
    c.state.getCurObjects()[DCCurWindow] = id;
    if (c.target)
        c.target->createWindow(id, owner, style, flags);
}

void destroyColorMap(DCRequestContext& c)
{
    // Takes the colour map from the session state, unlike the other destroy requests, which carry
    // an id.
    if (c.target)
        c.target->destroyColorMap(current(c, DCCurColorMap));
}

void messageBeep(DCRequestContext& c)
{
    if (c.target)
        c.target->messageBeep();
}

void caretPosition(DCRequestContext& c)
{
    const unsigned long id = objectId<true>(c.in);
    const DCPoint at = c.in.point();
    if (c.target)
        c.target->setCaretPosition(id, at.x, at.y);
}

void caretVisible(DCRequestContext& c)
{
    const unsigned long id = objectId<true>(c.in);
    const bool visible = c.in.boolean();
    if (c.target)
        c.target->setCaretVisible(id, visible);
}

void setColormap(DCRequestContext& c)
{
    // Nothing is read: both ids come from the state, so the surface and the colour map must have
    // been made current before.
    if (c.target)
        c.target->setColormap(surface(c), current(c, DCCurColorMap));
}

void colorMasks(DCRequestContext& c)
{
    const auto red = static_cast<unsigned int>(c.in.integer());
    const auto green = static_cast<unsigned int>(c.in.integer());
    const auto blue = static_cast<unsigned int>(c.in.integer());
    if (c.target)
        c.target->setColorMasks(current(c, DCCurColorMap), red, green, blue);
}

void cursorPos(DCRequestContext& c)
{
    const unsigned long id = objectId<true>(c.in);
    const DCPoint at = c.in.point();
    if (c.target)
        c.target->setCursorPos(id, at.x, at.y);
}

void setPattern(DCRequestContext& c)
{
    const unsigned long id = hostId(c.in);
    if (c.target)
        c.target->setPattern(gc(c), id);
}

void patternOrg(DCRequestContext& c)
{
    const DCPoint at = c.in.point();
    if (c.target)
        c.target->setPatternOrg(gc(c), at.x, at.y);
}

void screenBltState(DCRequestContext& c)
{
    const bool allowed = c.in.boolean();
    if (c.target)
        c.target->setScreenBltState(surface(c), allowed);
}

void shadowed(DCRequestContext& c) { c.state.setShadowed(c.in.boolean()); }

void surfaceOfWindow(DCRequestContext& c)
{
    if (c.target)
        c.target->setSurfaceId(window(c), surface(c));
}

// -7: the rect code carries the window's x, y, width and height.
void windowBounds(DCRequestContext& c)
{
    const DCRect r = c.in.windowBounds();
    if (c.target)
        c.target->setWindowBounds(window(c), r.left, r.top, r.right, r.bottom);
}

void windowLong(DCRequestContext& c)
{
    const int index = c.in.integer();
    const long value = c.in.integer();
    if (c.target)
        c.target->setWindowLong(window(c), index, value);
}

void placeWindow(DCRequestContext& c)
{
    const unsigned long after = hostId(c.in);
    const auto order = static_cast<short>(c.in.integer());
    const bool flag = c.in.boolean();
    if (c.target)
        c.target->placeWindow(window(c), after, order, flag);
}

void windowVisible(DCRequestContext& c)
{
    const bool first = c.in.boolean();
    const bool second = c.in.boolean();
    if (c.target)
        c.target->setWindowVisible(window(c), first, second);
}

void showCursor(DCRequestContext& c)
{
    const bool show = c.in.boolean();
    // The second argument is true from revision 5 on and false for anything below it, negative
    // values included.
    if (c.target)
        c.target->showCursor(show, c.peerRevision > 4);
}

void pushPixels(DCRequestContext& c)
{
    const int flag = c.in.integer();
    const DCRect r = c.in.rect();
    if (c.target)
        c.target->PushPixels(gc(c), surface(c), flag, &r);
}

// -18: the current window's title, icon, state and region.
void desktopAttributes(DCRequestContext& c)
{
    // The parts do not follow in the order of their flag values: 1, then 4, then 2, then 8.
    const int flags = c.in.integer();
    unsigned long mask = 0;
    unsigned long image = 0;
    if (flags & 1) {
        mask = hostId(c.in);
        // Only the mask's id is sent; the image is whatever surface is current when the request
        // runs.
        image = surface(c);
    }
    std::wstring title;
    unsigned int titleLength = 0;
    if (flags & 4) {
        titleLength = DCFieldReader::count(c.in.plus64());
        // The length only tells whether a string follows. The target is given the size of the
        // string actually read.
        if (titleLength > 0)
            title = c.in.string();
    }
    const int state = (flags & 2) ? c.in.byte() : 0;
    const std::vector<DCRect> region =
        (flags & 8) ? c.in.rects(DCFieldReader::count(c.in.integer())) : std::vector<DCRect>{};
    if (c.target)
        c.target->setDesktopAttributes(window(c), static_cast<unsigned short>(flags), mask, image,
                                       static_cast<unsigned int>(title.size()), title.empty() ? nullptr : title.c_str(),
                                       state, static_cast<unsigned int>(region.size()), region.data());
}

// 5: an operation on the current window's system menu: the item and a flag; for an insert (7)
// or a change (8) of an item, its description and bitmaps too.
void systemMenu(DCRequestContext& c)
{
    const auto operation = static_cast<unsigned int>(c.in.integer());
    // Ints go in through unsigned int, so they are zero-extended: -1 becomes 4294967295. The
    // bitmap ids in the last two places use hostId and are sign-extended instead.
    unsigned long values[4] = {};
    tagMENUITEMINFOW item;
    // Must outlive the call to the target, because the item keeps a pointer into it.
    std::wstring text;
    switch (operation) {
    case 3: case 4: case 5: case 9: case 11:
        values[0] = static_cast<unsigned int>(c.in.integer());
        values[1] = static_cast<unsigned int>(c.in.integer());
        if (c.target)
            c.target->updateSystemMenu(window(c), operation, nullptr, values);
        return;
    case 7: case 8: {
        values[0] = static_cast<unsigned int>(c.in.integer());
        values[1] = static_cast<unsigned int>(c.in.integer());
        item.cbSize = 80;
        item.fMask = static_cast<unsigned int>(c.in.integer());
        item.fType = static_cast<unsigned int>(c.in.integer());
        item.fState = static_cast<unsigned int>(c.in.integer());
        item.wID = static_cast<unsigned int>(c.in.integer());
        item.dwItemData = static_cast<unsigned int>(c.in.integer());
        item.cch = static_cast<unsigned int>(c.in.integer());
        // Sent whatever the mask says, ahead of the bitmaps, so it is read before the mask is
        // tested.
        const int hasText = c.in.integer();
        if (item.fMask & 0x8) {
            values[2] = hostId(c.in);
            // The second bitmap is sent as its distance from the first.
            values[3] = values[2] + hostId(c.in);
        }
        // The string is read only when all three conditions hold. In any other case the item's
        // text pointer is not set here.
        if (hasText != 0 && (item.fMask & 0x10) && item.fType == 0) {
            text = c.in.string();
            item.dwTypeData = text.c_str();
        }
        if (c.target)
            c.target->updateSystemMenu(window(c), operation, &item, values);
        return;
    }
    default:
        return;
    }
}

void resetHistories(DCRequestContext& c) { c.state.resetHistories(); }

// 23: a count of ints, read and dropped.
void dropIntegers(DCRequestContext& c)
{
    // The count is read once, when the loop starts; the ints after it are consumed so that the
    // next request begins at the right place.
    for (unsigned int n = DCFieldReader::count(c.in.integer()); n > 0; --n)
        c.in.integer();
}

// A marker more than a handler: DCRunRequest recognises its address and returns before calling it.
void ignored(DCRequestContext&) {}

// Fills sixteen slots from the indices 0 to 7. Index 3 sets id 27 to entry 3 of the background
// history and id 35 to entry 3 of the foreground history.
template <int... Index>
constexpr void setHistoryHandlers(std::array<Handler, LastId - FirstId + 1>& t, std::integer_sequence<int, Index...>)
{
    ((t[24 + Index - FirstId] = historyColor<false, Index>), ...);
    ((t[32 + Index - FirstId] = historyColor<true, Index>), ...);
}

std::array<Handler, LastId - FirstId + 1> makeTable()
{
    // Every slot starts null, and an id given no handler below, such as -60 or 0, stays null and
    // is reported as Invalid.
    std::array<Handler, LastId - FirstId + 1> t{};
    // Id 5 lands in slot 68. The range is not checked, so the ids used here must lie between
    // FirstId and LastId.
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
    at(-63) = onWindow<&DCRequestTarget::activateWindow>;
    at(-62) = changeOwnership;
    at(-61) = clipCursor;
    at(-59) = createCaret;
    at(-58) = createCurrent<DCCurColorMap, &DCRequestTarget::createColormap>;
    at(-57) = createCursor;
    at(-55) = createCurrent<DCCurGraphics, &DCRequestTarget::createGraphics>;
    at(-54) = createSurface;
    at(-53) = createWindow;
    at(-52) = byId<true, &DCRequestTarget::destroyCaret>;
    at(-51) = destroyColorMap;
    at(-50) = byId<true, &DCRequestTarget::destroyCursor>;
    at(-49) = byId<false, &DCRequestTarget::destroyGraphics>;
    at(-48) = byId<false, &DCRequestTarget::destroySurface>;
    at(-47) = byId<false, &DCRequestTarget::destroyWindow>;
    at(-35) = messageBeep;
    at(-31) = gcMode<&DCRequestTarget::setBackgroundMode>;
    at(-30) = caretPosition;
    at(-29) = caretVisible;
    at(-28) = onWindow<&DCRequestTarget::setCapture>;
    at(-27) = setColormap;
    at(-26) = colorMasks;
    at(-20) = byId<true, &DCRequestTarget::setCursor>;
    at(-19) = cursorPos;
    at(-18) = desktopAttributes;
    at(-15) = setPattern;
    at(-14) = patternOrg;
    at(-13) = gcMode<&DCRequestTarget::setRasterMode>;
    at(-12) = screenBltState;
    at(-10) = shadowed;
    at(-9) = surfaceOfWindow;
    at(-7) = windowBounds;
    at(-6) = windowLong;
    at(-5) = placeWindow;
    at(-4) = windowVisible;
    at(-3) = showCursor;
    at(5) = systemMenu;
    at(17) = pushPixels;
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

// Filled when the program initialises its statics, and never changed afterwards. A request run
// from another static's constructor before that would find only null slots.
const std::array<Handler, LastId - FirstId + 1> Table = makeTable();

}  // namespace

DCRequestResult DCRunRequest(int requestId, DCRequestContext& context)
{
    // Must come before the lookup: an id below FirstId would turn into a huge index once cast to
    // size_t.
    if (requestId < FirstId || requestId > LastId)
        return DCRequestResult::Invalid;
    const Handler handler = Table[static_cast<size_t>(requestId - FirstId)];
    if (!handler)
        return DCRequestResult::Invalid;
    // Tells a known id that needs no work from an unknown one; no field is read for it.
    if (handler == ignored)
        return DCRequestResult::Ignored;
    handler(context);
    // Says that the handler ran, not that something was drawn: the result is the same when the
    // context has no target.
    return DCRequestResult::Handled;
}
