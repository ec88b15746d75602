// The session's base window, capability record, input-method setting and virtual desktop, kept
// in its window options.

#include "clwdll/Session_c.h"

#include <algorithm>
#include <cwchar>

#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "clwdll/CommandLineOptions.h"
#include "clwdll/MAC/BaseWindowRequest.h"
#include "dc/DisplayBounds.h"

namespace {

// Turns position and size into edges, with right and bottom just past the area: x 1920 and width
// 1280 give right 3200. The left operand is widened to long before the addition.
DCRect toRect(DCDisplayArea const& area)
{
    return DCRect{area.x, area.y, static_cast<long>(area.x) + area.w, static_cast<long>(area.y) + area.h};
}

// Display 0's area, or an empty one when it cannot be had.
DCDisplayArea firstDisplay()
{
    DCDisplayArea area;
    if (DisplayBounds().getDisplayBounds(0, &area) != 0)
        area = DCDisplayArea{};
    return area;
}

} // namespace

bool Session_c::CreateBaseWindow(char** arguments, int count, UTL_String title)
{
    {
        // The block ends the lock before makeBaseWindow(), which takes the same mutex; std::mutex
        // is not recursive, so holding it there would deadlock.
        std::lock_guard<std::mutex> lock(m_optionsLock);
        m_window.readArguments(arguments, count, firstDisplay());
    }
    // No base window is needed with loose windows, with one already made, or inside an embedding
    // window, and that counts as success.
    if (m_window.looseWindows || m_rootWindow != nullptr || m_window.embeddingWindowHandle != 0)
        return true;
    // A window that could not be made is a failure only when it was to be framed.
    return makeBaseWindow(title) || !m_window.framed;
}

bool Session_c::makeBaseWindow(UTL_String const& title)
{
    BaseWindowRequest request;
    request.x = m_window.rootX;
    request.y = m_window.rootY;
    request.width = static_cast<int>(m_window.rootWidth);
    request.height = static_cast<int>(m_window.rootHeight);
    const std::string text = title.c_str();
    request.title = text.c_str();
    SDL_Window* window = nullptr;
    // The request points at the locals text and window, and both are used straight after the post,
    // so this relies on the request having been handled when the post returns.
    request.result = &window;
    if (!PostBaseWindowRequest(request))
        return false;
    m_rootWindow = window;
    if (window == nullptr)
        return false;
    // The window may have been fitted into the desktop's work area.
    std::lock_guard<std::mutex> lock(m_optionsLock);
    m_window.rootX = request.x;
    m_window.rootY = request.y;
    // Keeps the size at 1 or more; a negative width such as -5 would otherwise become 4294967291
    // in the unsigned field.
    m_window.rootWidth = static_cast<std::uint32_t>(std::max(request.width, 1));
    m_window.rootHeight = static_cast<std::uint32_t>(std::max(request.height, 1));
    return true;
}

// Loose windows report the real displays; otherwise the base window plays the part of the screen,
// with its origin at 0,0. Also updates m_window, so it has effects beyond filling the record.
void Session_c::determineClientCapabilities(char const* text, tagClientCapabilities* c)
{
    IDisplayBounds& displays = DisplayBounds();
    if (m_window.looseWindows) {
        const DCDisplayArea first = firstDisplay();
        c->screenWidth = first.w;
        c->screenHeight = first.h;
        // Starts as the whole first display, which stands if the call below leaves it untouched.
        DCRect work{0, 0, first.w, first.h};
        DCFirstWorkArea(displays, toRect(first), true, &work);
        c->workArea[0] = work.left;
        c->workArea[1] = work.top;
        c->workArea[2] = work.right;
        c->workArea[3] = work.bottom;
        // On when -mm is missing or One; any other value limits the desktop to the first display.
        m_window.multiMonitor = optionValue(text, "-mm") == OptionValue::NotFound || optionValue(text, "-mm") == OptionValue::One;
        if (m_window.multiMonitor) {
            m_window.displayCount = std::max(displays.getNumVideoDisplays(), 1);
            m_window.desktop = DCRect{};
            for (int i = 0; i < m_window.displayCount; ++i) {
                DCDisplayArea area;
                // A display whose bounds cannot be had is left out. Two of 1920x1080 side by side
                // from 0,0 give 0,0,3840,1080.
                if (displays.getDisplayBounds(i, &area) == 0)
                    m_window.desktop = DCUnionRect(m_window.desktop, toRect(area));
            }
        } else {
            m_window.desktop = DCRect{0, 0, first.w, first.h};
        }
    } else {
        int width = static_cast<int>(m_window.rootWidth);
        int height = static_cast<int>(m_window.rootHeight);
        // A framed window is asked for its present size; otherwise the stored one is used.
        if (m_window.framed && m_rootWindow != nullptr)
            GetBaseWindowSize(m_rootWindow, &width, &height);
        c->screenWidth = width;
        c->screenHeight = height;
        c->workArea[0] = 0;
        c->workArea[1] = 0;
        c->workArea[2] = width;
        c->workArea[3] = height;
        m_window.desktop = DCRect{0, 0, width, height};
    }
    c->leadingValue = 24;
    // The two low bits of 0x234 are clear, so adding 3 sets just those: 0x237. With -cw and -dfw
    // both missing, the tests below raise it to 0x2f7.
    c->modeFlags = 0x234 + (m_window.looseWindows ? 3 : 0);
    c->fixedValue = 2;
    c->clientFlags = 0x240;
    // Both bits together turn 0x240 into 0xe40; without a store neither is set.
    if (m_cachedPassword != nullptr) {
        if (m_cachedPassword->supportsEncryption())
            c->clientFlags |= 0x800;
        if (m_cachedPassword->hasCachedPassword(this))
            c->clientFlags |= 0x400;
    }
    c->optionFlags = optionFlagsOf(text, m_window.looseWindows);
    if (optionValue(text, "-cw") != OptionValue::Zero)
        c->modeFlags |= 0x80;
    if (optionValue(text, "-dfw") != OptionValue::Zero)
        c->modeFlags |= 0x40;
    // Unlike -cw and -dfw, which count as on when missing, -st has three outcomes: One and Zero
    // set a bit each, and a missing option sets neither.
    if (optionValue(text, "-st") == OptionValue::One)
        c->clientFlags |= 0x1000;
    if (optionValue(text, "-st") == OptionValue::Zero)
        c->clientFlags |= 0x2000;
    // Must come before the two cache limits are copied, so that the record gets the values after
    // the command line was read.
    m_window.readCommandLine(text);
    c->md5CacheMaximum = m_window.md5CacheMaximum;
    c->md5CacheMinimum = m_window.md5CacheMinimum;
    m_window.screenOnly = (c->optionFlags & 0x2) == 0;
}

void Session_c::SetClientSideIMESetting(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    m_window.applyClientSideIME(enabled);
}

int Session_c::GetIMESetting() const
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    return m_window.imeSetting;
}

void Session_c::GetKeyboardLayoutText(wchar_t* text) const
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    // Copies a fixed LayoutTextLength wide characters whatever the text's length, so the caller's
    // buffer must have room for that many.
    std::wmemcpy(text, m_window.layoutText, LayoutTextLength);
}

void Session_c::ResetScreenData()
{
    // Without loose windows the desktop is the base window's area, which a change of displays does
    // not alter.
    if (!m_window.looseWindows)
        return;
    IDisplayBounds& displays = DisplayBounds();
    const int count = m_window.multiMonitor ? std::max(displays.getNumVideoDisplays(), 1) : 1;
    m_window.displayCount = count;
    m_window.desktop = toRect(firstDisplay());
    // Starts at 1 because display 0 is already in the desktop.
    for (int i = 1; i < count; ++i) {
        DCDisplayArea area;
        if (displays.getDisplayBounds(i, &area) == 0)
            m_window.desktop = DCUnionRect(m_window.desktop, toRect(area));
    }
}

void Session_c::SetRootWindowRect(int x, int y, unsigned int width, unsigned int height)
{
    // Only an unframed plugin window takes its place from outside; in the other modes the call is
    // ignored.
    if (!m_window.plugin || m_window.looseWindows || m_window.framed)
        return;
    m_window.rootX = x;
    m_window.rootY = y;
    m_window.rootWidth = width;
    m_window.rootHeight = height;
    // The desktop starts at 0,0 whatever x and y are, since it is measured from the window's own
    // corner.
    m_window.desktop = DCRect{0, 0, static_cast<long>(width), static_cast<long>(height)};
}

void Session_c::GetRootWindowRect(DCRect* rect) const
{
    *rect = m_window.rootWindowRect();
}
