/*
 * Each override puts its name and arguments into one shared stream, and flushLine moves the
 * finished text to the public list, so the list keeps the order of the calls. Plain values go
 * through record, rectangles and points through rectLine and pointLine, number arrays through
 * list, and the other overrides write to the stream themselves. Arrays are turned into text before
 * the call returns, so no pointer is kept. The list is not emptied here and grows until its user
 * clears it.
 */
#pragma once
// A request target that writes each call of the display requests as one line of text, for the
// tests of the requests and the component, and the benchmark's decode-only run.

#include <sstream>
#include <string>
#include <vector>

#include "dc/DCMenuItemInfo.h"
#include "dc/requests/DCRequestTarget.h"

class RecordingTarget : public DCRequestTarget {
public:
    // One entry per finished call, without a line break. Tests compare these strings exactly, so a
    // change in spacing or number base changes what they must expect.
    std::vector<std::string> calls;

    void fillRectangle(unsigned long gc, unsigned long s, long l, long t, long r, long b) override
    {
        // log leaves a trailing space, so the first coordinate follows directly. Unlike the
        // rectLine requests, this one has no count and no brackets: "fillRectangle 1 2 0 0 10 5".
        log("fillRectangle", gc, s) << l << ' ' << t << ' ' << r << ' ' << b;
        flushLine();
    }
    void fillRectangles(unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects) override
    {
        rectLine("fillRectangles", gc, s, n, rects);
    }
    void DrawRectangle(unsigned long gc, unsigned long s, DCRect r) override { rectLine("DrawRectangle", gc, s, 1, &r); }
    void DrawRectangles(unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects) override
    {
        rectLine("DrawRectangles", gc, s, n, rects);
    }
    void DrawPolyline(unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p) override
    {
        pointLine("DrawPolyline", gc, s, n, p);
    }
    void DrawSegments(unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p) override
    {
        pointLine("DrawSegments", gc, s, n, p);
    }
    void DrawLine(unsigned long gc, unsigned long s, DCPoint from, DCPoint to) override
    {
        // Both ends go into an array so that the line has the form of the other point requests,
        // for example "DrawLine 1 2 2 (0 0) (5 5)", where the third number is the point count.
        const DCPoint p[2] = {from, to};
        pointLine("DrawLine", gc, s, 2, p);
    }
    void setForegroundColor(unsigned long gc, unsigned int color) override
    {
        // The gc is written before the switch to hex and so stays decimal: gc 10 with color 0xff
        // gives "setForegroundColor 10 0xff".
        line << "setForegroundColor " << gc << std::hex << " 0x" << color;
        flushLine();
    }
    void setBackgroundColor(unsigned long gc, unsigned int color) override
    {
        line << "setBackgroundColor " << gc << std::hex << " 0x" << color;
        flushLine();
    }
    void setWindowStackOrder(const unsigned long* ids, int count) override
    {
        line << "setWindowStackOrder " << count;
        for (int i = 0; i < count; ++i)
            line << ' ' << ids[i];
        flushLine();
    }
    void setColors(unsigned long map, unsigned long first, unsigned long count, const unsigned int* colors) override
    {
        // Map, first index and count are decimal; std::hex comes last and affects only the colors.
        // The array must hold count entries.
        line << "setColors " << map << ' ' << first << ' ' << count << std::hex;
        for (unsigned long i = 0; i < count; ++i)
            line << " 0x" << colors[i];
        flushLine();
    }
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) override
    {
        line << "setFontGlyphs " << count << ' ' << byteCount << std::hex;
        // Without the cast an unsigned char would be written as a character. Bytes appear in hex
        // with no prefix or padding, so 0x0a is "a".
        for (unsigned long i = 0; i < byteCount; ++i)
            line << ' ' << int(data[i]);
        flushLine();
    }

    // The overrides from here to setDesktopAttributes write their values in parameter order,
    // separated by single spaces, in decimal and with bools as 0 or 1.
    void activateWindow(unsigned long window) override { record("activateWindow", window); }
    void changeOwnership(unsigned long window, unsigned long owner) override { record("changeOwnership", window, owner); }
    // A null rectangle is written as "-1 -1". Otherwise just the left and bottom edges appear, so
    // two rectangles that differ in top or right give the same line.
    void clipCursor(const DCRect* rect) override { record("clipCursor", rect ? rect->left : -1, rect ? rect->bottom : -1); }
    void createCaret(unsigned long id, unsigned long window, long left, long top, long right, long bottom, long x, long y) override { record("createCaret", id, window, left, top, right, bottom, x, y); }
    void createColormap(unsigned long id) override { record("createColormap", id); }
    void createCursor(unsigned long id, unsigned long surface, unsigned long mask, short hotX, short hotY, int kind) override { record("createCursor", id, surface, mask, hotX, hotY, kind); }
    void createGraphics(unsigned long id) override { record("createGraphics", id); }
    void createSurface(unsigned long id, long width, long height, long depth) override { record("createSurface", id, width, height, depth); }
    void createWindow(unsigned long id, unsigned long owner, long style, long flags) override { record("createWindow", id, owner, style, flags); }
    void destroyCaret(unsigned long id) override { record("destroyCaret", id); }
    void destroyColorMap(unsigned long id) override { record("destroyColorMap", id); }
    void destroyCursor(unsigned long id) override { record("destroyCursor", id); }
    void destroyGraphics(unsigned long id) override { record("destroyGraphics", id); }
    void destroySurface(unsigned long id) override { record("destroySurface", id); }
    void destroyWindow(unsigned long id) override { record("destroyWindow", id); }
    void messageBeep() override { record("messageBeep"); }
    void setBackgroundMode(unsigned long gc, int mode) override { record("setBackgroundMode", gc, mode); }
    void setCaretPosition(unsigned long id, long x, long y) override { record("setCaretPosition", id, x, y); }
    void setCaretVisible(unsigned long id, bool visible) override { record("setCaretVisible", id, visible); }
    void setCapture(unsigned long window) override { record("setCapture", window); }
    void setColormap(unsigned long surface, unsigned long colorMap) override { record("setColormap", surface, colorMap); }
    void setColorMasks(unsigned long colorMap, unsigned long red, unsigned long green, unsigned long blue) override { record("setColorMasks", colorMap, red, green, blue); }
    void setCursor(unsigned long id) override { record("setCursor", id); }
    void setCursorPos(unsigned long id, long x, long y) override { record("setCursorPos", id, x, y); }
    void setPattern(unsigned long gc, unsigned long surface) override { record("setPattern", gc, surface); }
    void setPatternOrg(unsigned long gc, long x, long y) override { record("setPatternOrg", gc, x, y); }
    void setRasterMode(unsigned long gc, int mode) override { record("setRasterMode", gc, mode); }
    void setScreenBltState(unsigned long surface, bool allowed) override { record("setScreenBltState", surface, allowed); }
    void setSurfaceId(unsigned long window, unsigned long surface) override { record("setSurfaceId", window, surface); }
    void setWindowBounds(unsigned long window, long x, long y, long width, long height) override { record("setWindowBounds", window, x, y, width, height); }
    void setWindowLong(unsigned long window, int index, long value) override { record("setWindowLong", window, index, value); }
    void placeWindow(unsigned long window, unsigned long after, short order, bool flag) override { record("placeWindow", window, after, order, flag); }
    void setWindowVisible(unsigned long window, bool visible, bool second) override { record("setWindowVisible", window, visible, second); }
    void showCursor(bool show, bool absolute) override { record("showCursor", show, absolute); }
    // The rectangle is read without a null check, so the caller must pass one.
    void PushPixels(unsigned long gc, unsigned long surface, int maskFlag, const DCRect* rect) override { record("PushPixels", gc, surface, maskFlag, rect->left, rect->top, rect->right, rect->bottom); }
    // Only the number of rectangles is recorded, not their edges. The title is written up to its
    // terminating zero, whatever titleLength says, and both appear in the line.
    void setDesktopAttributes(unsigned long window, unsigned short flags, unsigned long mask, unsigned long image, unsigned int titleLength, const wchar_t* title, int state, unsigned int count, const DCRect*) override { record("setDesktopAttributes", window, flags, mask, image, titleLength, narrow(title), state, count); }
    void updateSystemMenu(unsigned long window, unsigned int operation, tagMENUITEMINFOW* item, const unsigned long* values) override
    {
        // Two values are read on each call and two more only with an item, so the array must hold
        // two or four entries accordingly.
        line << "updateSystemMenu " << window << ' ' << operation << ' ' << values[0] << ' ' << values[1];
        if (item != nullptr)
            line << ' ' << values[2] << ' ' << values[3] << std::hex << " mask 0x" << item->fMask << " type 0x"
                 << item->fType << " state 0x" << item->fState << " id 0x" << item->wID << std::dec << " data "
                 << item->dwItemData << " length " << item->cch << " text " << narrow(item->dwTypeData);
        flushLine();
    }
    void DrawArcs(unsigned long gc, unsigned long s, unsigned long n, const DCArc* arcs) override
    {
        // Each arc is one bracket of six numbers: the rectangle's left, top, right and bottom,
        // then the two angles.
        log("DrawArcs", gc, s) << n;
        for (unsigned long i = 0; i < n; ++i)
            line << " [" << arcs[i].rect.left << ' ' << arcs[i].rect.top << ' ' << arcs[i].rect.right << ' '
                 << arcs[i].rect.bottom << ' ' << arcs[i].angle1 << ' ' << arcs[i].angle2 << ']';
        flushLine();
    }
    void SetClipRegion(unsigned long gc, unsigned int n, const DCRect* rects) override
    {
        // This request names no surface, so 0 fills that place: gc 3 with one rectangle gives
        // "SetClipRegion 3 0 1 [0 0 10 5]". With n at 0 the line ends after the count.
        rectLine("SetClipRegion", gc, 0, n, rects);
    }
    void drawText(unsigned long gc, unsigned long s, unsigned long n, const unsigned int* glyphs, unsigned long xn,
                  const int* xs, unsigned long yn, const int* ys, const DCRect* r, unsigned int cn,
                  const DCRect* clips) override
    {
        // The three lists have separate lengths, and the words between them show where each ends.
        // An empty list leaves just its label, as in "glyphs 7 8 x y" when both position lists are
        // empty.
        log("drawText", gc, s) << "glyphs";
        list(n, glyphs);
        line << " x";
        list(xn, xs);
        line << " y";
        list(yn, ys);
        line << " [" << r->left << ' ' << r->top << ' ' << r->right << ' ' << r->bottom << "] clips " << cn;
        for (unsigned int i = 0; i < cn; ++i)
            line << " [" << clips[i].left << ' ' << clips[i].top << ' ' << clips[i].right << ' ' << clips[i].bottom
                 << ']';
        flushLine();
    }
    void drawSurface(unsigned long gc, unsigned long s, long sx, long sy, long sw, long sh, long dx, long dy, long dw,
                     long dh, unsigned long source, unsigned int cn, const DCRect*, unsigned int color,
                     unsigned int code) override
    {
        // The source rectangle comes before "to" and the destination after it, each as x, y, width
        // and height. Clips are given by count alone; color and code come last, in hex.
        log("drawSurface", gc, s) << sx << ' ' << sy << ' ' << sw << ' ' << sh << " to " << dx << ' ' << dy << ' '
                                  << dw << ' ' << dh << " from " << source << " clips " << cn << std::hex << " 0x"
                                  << color << " 0x" << code;
        flushLine();
    }
    void createDefinedSurface(unsigned long id, long w, long h, unsigned long bytes, long bits, int compression,
                              unsigned long map, const unsigned char* data, unsigned long key, unsigned long en,
                              const unsigned long* keys) override
    {
        // The byte count is not written as a number; it shows only in how many values follow
        // "data". The same holds for the keys after "evict".
        line << "createDefinedSurface " << id << ' ' << w << 'x' << h << ' ' << bits << " bits " << compression
             << " map " << map << " key " << key << " data";
        list(bytes, data);
        line << " evict";
        list(en, keys);
        flushLine();
    }
    void ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int fg, unsigned int bg, int mode,
                        unsigned long pattern, DCPoint origin, int raster, unsigned char created, long style,
                        int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                        unsigned int planeMask) override
    {
        // Flags and both colors are in hex. std::dec must follow them, or the mode, pattern,
        // origin and dashes would be in hex as well.
        line << "ChangeGraphics " << gc << std::hex << " 0x" << flags << " 0x" << fg << " 0x" << bg << std::dec << ' '
             << mode << ' ' << pattern << " (" << origin.x << ' ' << origin.y << ") " << raster << ' ' << int(created)
             << ' ' << style << ' ' << dashOffset << " dashes";
        // The dashes are listed after their label without a count; the plane mask ends the list
        // and is told apart by its 0x prefix.
        list(dashCount, dashes);
        line << " 0x" << std::hex << planeMask;
        flushLine();
    }

private:
    // Keeps the low byte of each character, which is exact for ASCII text. A null pointer gives an
    // empty string, and reading stops at the first zero, so the text must be terminated.
    static std::string narrow(const wchar_t* text)
    {
        std::string out;
        for (; text && *text; ++text)
            out += static_cast<char>(*text);
        return out;
    }
    // Writes the name and then each value with a space before it; the comma fold keeps them in
    // argument order. record("setCaretPosition", 5, 10, 20) gives "setCaretPosition 5 10 20", and
    // with no values the name stands alone.
    template <class... A>
    void record(const char* name, A const&... values)
    {
        line << name;
        ((line << ' ' << values), ...);
        flushLine();
    }
    // The cast makes bytes print as numbers, not characters, and keeps the sign of int positions.
    // A count of 0 writes nothing and leaves the pointer unread.
    template <class T>
    void list(unsigned long n, const T* values)
    {
        for (unsigned long i = 0; i < n; ++i)
            line << ' ' << static_cast<long long>(values[i]);
    }
    // Starts a line and returns the shared stream for the caller to continue. It does not finish
    // the line: the caller must still call flushLine.
    std::ostringstream& log(const char* name, unsigned long gc, unsigned long s)
    {
        line << name << ' ' << gc << ' ' << s << ' ';
        return line;
    }
    // The count comes before the rectangles, so an empty list reads as "0" and the pointer is then
    // not used. Edges are written as given, without sorting or clipping.
    void rectLine(const char* name, unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects)
    {
        log(name, gc, s) << n;
        for (unsigned long i = 0; i < n; ++i)
            line << " [" << rects[i].left << ' ' << rects[i].top << ' ' << rects[i].right << ' ' << rects[i].bottom
                 << ']';
        flushLine();
    }
    // Same layout as rectLine, but with round brackets and two numbers for each point.
    void pointLine(const char* name, unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p)
    {
        log(name, gc, s) << n;
        for (unsigned long i = 0; i < n; ++i)
            line << " (" << p[i].x << ' ' << p[i].y << ')';
        flushLine();
    }
    // Must end each override, or the next call's text would join this one. A new stream replaces
    // the old one because emptying the text alone would keep std::hex set, and the following
    // line's decimal numbers would come out in hex.
    void flushLine()
    {
        calls.push_back(line.str());
        line = std::ostringstream{};
    }
    // The line being built; it is empty and in decimal between calls.
    std::ostringstream line;
};
