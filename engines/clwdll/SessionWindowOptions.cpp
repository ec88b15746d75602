/*
 * Turns the command line and the host's input-method flag into the window options of a session.
 * readArguments walks the argument vector once and sets the base rectangle, window mode, embedding
 * handle and layout text; readCommandLine searches the joined text for the drawing options.
 * applyClientSideIME belongs after readArguments, because it reads and may clear the layout text
 * stored there. rootWindowRect derives edges from the stored position and size.
 */
#include "clwdll/SessionWindowOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <strings.h>

#include "clwdll/CommandLineOptions.h"
#include "jutl/UTL_String.h"

namespace {

constexpr wchar_t const ClientSideIME[] = L"ClientSideIME";
constexpr size_t ClientSideIMELength = 13;

long clampSize(long size, long limit)
{
    // std::clamp needs its lower bound to be no greater than the upper one, hence the inner max.
    // With the limit 16384, 0 becomes 1 and 20000 becomes 16384.
    return std::clamp(size, 1L, std::max(1L, limit));
}

// An edge of a rectangle given by its start and size, inclusive, worked out in 32 bits; the
// result keeps the sign so that an edge left of or above the screen stays negative.
long inclusiveEdge(std::int32_t start, std::uint32_t size)
{
    // Unsigned arithmetic wraps where signed would overflow. Start -100 with size 50 gives -51.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + size - 1u);
}

} // namespace

void SessionWindowOptions::readArguments(char** arguments, int count, DCDisplayArea const& display)
{
    rootX = 0;
    rootY = 0;
    rootWidth = static_cast<std::uint32_t>(std::max(display.w, 1));
    rootHeight = static_cast<std::uint32_t>(std::max(display.h, 1));
    auto applyGeometry = [&](char const* value) {
        std::optional<GeometryValue> geometry = parseGeometry(value);
        if (!geometry)
            return;
        if (geometry->centred) {
            // On a 1920x1080 display, 800x600 is placed at 560,240; a width of 4000 is cut to 1920
            // and starts at 0.
            const long width = std::min(clampSize(geometry->width, MaxWindowSize), static_cast<long>(std::max(display.w, 1)));
            const long height = std::min(clampSize(geometry->height, MaxWindowSize), static_cast<long>(std::max(display.h, 1)));
            rootX = static_cast<std::int32_t>((display.w - width) / 2);
            rootY = static_cast<std::int32_t>((display.h - height) / 2);
            rootWidth = static_cast<std::uint32_t>(width);
            rootHeight = static_cast<std::uint32_t>(height);
        } else {
            rootX = static_cast<std::int32_t>(geometry->x);
            rootY = static_cast<std::int32_t>(geometry->y);
            rootWidth = static_cast<std::uint32_t>(clampSize(geometry->width, MaxWindowSize));
            rootHeight = static_cast<std::uint32_t>(clampSize(geometry->height, MaxWindowSize));
        }
    };
    // The first -geometry that has a value settles the matter, even if that value does not parse;
    // the rectangle then stays the display's area.
    bool geometryFound = false;
    bool valueOfLayout = false;
    for (int i = 0; i < count; ++i) {
        char const* argument = arguments[i];
        if (argument == nullptr)
            continue;
        char const* next = i + 1 < count ? arguments[i + 1] : nullptr;
        if (!geometryFound) {
            if (char const* word = std::strstr(argument, "-geometry")) {
                char const* rest = word + std::strlen("-geometry");
                if (*rest == '\0' && next != nullptr) {
                    geometryFound = true;
                    applyGeometry(next);
                    ++i;
                    valueOfLayout = false;
                    continue;
                }
                if (*rest != '\0') {
                    geometryFound = true;
                    applyGeometry(rest);
                }
            }
        }
        // The value of -kb is skipped, so a layout text such as -f does not change the window
        // mode.
        if (valueOfLayout) {
            valueOfLayout = false;
            continue;
        }
        // Switches apply from left to right, so order counts: -plugin -f ends framed, -f -plugin
        // does not.
        if (strcasecmp(argument, "-f") == 0) {
            framed = true;
            looseWindows = false;
        } else if (strcasecmp(argument, "-desktop") == 0) {
            if (!plugin)
                framed = true;
            looseWindows = false;
        } else if (strcasecmp(argument, "-l") == 0) {
            looseWindows = true;
        } else if (strcasecmp(argument, "-plugin") == 0) {
            plugin = true;
            if (!looseWindows)
                framed = false;
        } else if (strcasecmp(argument, "-WinHandle") == 0) {
            // The embedding host's window, kept as the number it is: it names a window of
            // another program, which is never taken for one of ours.
            if (next != nullptr) {
                // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal: 0x1F gives 31.
                embeddingWindowHandle = std::strtoull(next, nullptr, 0);
                looseWindows = false;
            }
        } else if (std::strcmp(argument, "-kb") == 0 && next != nullptr) {
            valueOfLayout = true;
            const std::wstring text = UTL_String(next).w_str();
            if (text.size() < LayoutTextLength) {
                std::wmemset(layoutText, 0, LayoutTextLength);
                std::wmemcpy(layoutText, text.c_str(), text.size());
            }
        }
    }
}

void SessionWindowOptions::readCommandLine(char const* text)
{
    if (std::optional<std::uint32_t> maximum = optionNumber(text, "-md5max"))
        md5CacheMaximum = *maximum;
    if (std::optional<std::uint32_t> minimum = optionNumber(text, "-md5min"))
        md5CacheMinimum = *minimum;
    // Matched anywhere in the text; this test and the next can switch an option off but not back
    // on.
    if (std::strstr(text, "-nmc") != nullptr)
        mouseMoveCompression = 0;
    if (std::strstr(text, "-noscale") != nullptr)
        scaleOnResize = 0;
}

void SessionWindowOptions::applyClientSideIME(bool enabled)
{
    wchar_t* text = layoutText;
    if (text[0] == L'\0') {
        imeSetting = enabled ? 1 : 0;
        return;
    }
    if (std::wcsncmp(text, ClientSideIME, ClientSideIMELength) != 0)
        return;
    wchar_t const* rest = text + ClientSideIMELength;
    if (rest[0] == L'\0') {
        imeSetting = 1;
        return;
    }
    // The tests stop at the first mismatch, so nothing is read beyond the terminator. Only two
    // letters after the colon are compared: :of counts as off, while :o falls to the last branch.
    const bool switched = rest[0] == L':' && (rest[1] == L'o' || rest[1] == L'O');
    if (switched && (rest[2] == L'f' || rest[2] == L'F')) {
        imeSetting = 0;
        std::wmemset(text, 0, LayoutTextLength);
    } else if (switched && (rest[2] == L'n' || rest[2] == L'N')) {
        imeSetting = 1;
        // Only the tail goes, so a later call finds plain ClientSideIME and stays on. After :off
        // the text is empty, and a later call takes the host's flag.
        std::wmemset(text + ClientSideIMELength, 0, LayoutTextLength - ClientSideIMELength);
    } else {
        imeSetting = enabled ? 1 : 0;
        std::wmemset(text, 0, LayoutTextLength);
    }
}

DCRect SessionWindowOptions::rootWindowRect() const
{
    return DCRect{rootX, rootY, inclusiveEdge(rootX, rootWidth), inclusiveEdge(rootY, rootHeight)};
}
