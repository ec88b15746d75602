// The session's window mode, base window, geometry, capability record, input-method setting and
// virtual desktop.

#include "clwdll/Session_c.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>

#include "clwdll/BaseWindowRequest.h"
#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "clwdll/CommandLineOptions.h"
#include "dc/DisplayBounds.h"

namespace {

constexpr wchar_t const ClientSideIME[] = L"ClientSideIME";
constexpr size_t ClientSideIMELength = 13;

DCRect toRect(DCDisplayArea const& area)
{
    return DCRect{area.x, area.y, static_cast<long>(area.x) + area.w, static_cast<long>(area.y) + area.h};
}

void widen(DCRect& rect, DCRect const& other)
{
    rect.left = std::min(rect.left, other.left);
    rect.top = std::min(rect.top, other.top);
    rect.right = std::max(rect.right, other.right);
    rect.bottom = std::max(rect.bottom, other.bottom);
}

// Display 0's area, or an empty one when it cannot be had.
DCDisplayArea firstDisplay()
{
    DCDisplayArea area;
    if (DisplayBounds().getDisplayBounds(0, &area) != 0)
        area = DCDisplayArea{};
    return area;
}

long clampSize(long size, long limit)
{
    return std::clamp(size, 1L, std::max(1L, limit));
}

// An edge of a rectangle given by its start and size, inclusive, worked out in 32 bits; the
// result keeps the sign so that an edge left of or above the screen stays negative.
long inclusiveEdge(std::int32_t start, std::uint32_t size)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + size - 1u);
}

} // namespace

bool Session_c::CreateBaseWindow(char** arguments, int count, UTL_String title)
{
    const DCDisplayArea display = firstDisplay();
    m_rootX = 0;
    m_rootY = 0;
    m_rootWidth = static_cast<std::uint32_t>(std::max(display.w, 1));
    m_rootHeight = static_cast<std::uint32_t>(std::max(display.h, 1));
    bool geometryFound = false;
    readBaseWindowArguments(arguments, count, &geometryFound);
    if (m_looseWindows || m_rootWindow != nullptr || m_embeddingWindowHandle != 0)
        return true;
    return makeBaseWindow(title) || !m_framed;
}

void Session_c::readBaseWindowArguments(char** arguments, int count, bool* geometryFound)
{
    const DCDisplayArea display = firstDisplay();
    auto applyGeometry = [&](char const* value) {
        std::optional<GeometryValue> geometry = parseGeometry(value);
        if (!geometry)
            return;
        if (geometry->centred) {
            const long width = std::min(clampSize(geometry->width, MaxWindowSize), static_cast<long>(std::max(display.w, 1)));
            const long height = std::min(clampSize(geometry->height, MaxWindowSize), static_cast<long>(std::max(display.h, 1)));
            m_rootX = static_cast<std::int32_t>((display.w - width) / 2);
            m_rootY = static_cast<std::int32_t>((display.h - height) / 2);
            m_rootWidth = static_cast<std::uint32_t>(width);
            m_rootHeight = static_cast<std::uint32_t>(height);
        } else {
            m_rootX = static_cast<std::int32_t>(geometry->x);
            m_rootY = static_cast<std::int32_t>(geometry->y);
            m_rootWidth = static_cast<std::uint32_t>(clampSize(geometry->width, MaxWindowSize));
            m_rootHeight = static_cast<std::uint32_t>(clampSize(geometry->height, MaxWindowSize));
        }
    };
    bool valueOfLayout = false;
    for (int i = 0; i < count; ++i) {
        char const* argument = arguments[i];
        if (argument == nullptr)
            continue;
        char const* next = i + 1 < count ? arguments[i + 1] : nullptr;
        if (!*geometryFound) {
            if (char const* word = std::strstr(argument, "-geometry")) {
                char const* rest = word + std::strlen("-geometry");
                if (*rest == '\0' && next != nullptr) {
                    *geometryFound = true;
                    applyGeometry(next);
                    ++i;
                    valueOfLayout = false;
                    continue;
                }
                if (*rest != '\0') {
                    *geometryFound = true;
                    applyGeometry(rest);
                }
            }
        }
        if (valueOfLayout) {
            valueOfLayout = false;
            continue;
        }
        if (strcasecmp(argument, "-f") == 0) {
            m_framed = true;
            m_looseWindows = false;
        } else if (strcasecmp(argument, "-desktop") == 0) {
            if (!m_plugin)
                m_framed = true;
            m_looseWindows = false;
        } else if (strcasecmp(argument, "-l") == 0) {
            m_looseWindows = true;
        } else if (strcasecmp(argument, "-plugin") == 0) {
            m_plugin = true;
            if (!m_looseWindows)
                m_framed = false;
        } else if (strcasecmp(argument, "-WinHandle") == 0) {
            // The embedding host's window, kept as the number it is: it names a window of
            // another program, which is never taken for one of ours.
            if (next != nullptr) {
                m_embeddingWindowHandle = std::strtoull(next, nullptr, 0);
                m_looseWindows = false;
            }
        } else if (std::strcmp(argument, "-kb") == 0 && next != nullptr) {
            valueOfLayout = true;
            const std::wstring text = UTL_String(next).w_str();
            if (text.size() < LayoutTextLength) {
                std::lock_guard<std::mutex> lock(m_optionsLock);
                std::wmemset(m_layoutText, 0, LayoutTextLength);
                std::wmemcpy(m_layoutText, text.c_str(), text.size());
            }
        }
    }
}

bool Session_c::makeBaseWindow(UTL_String const& title)
{
    BaseWindowRequest request;
    request.x = m_rootX;
    request.y = m_rootY;
    request.width = static_cast<int>(m_rootWidth);
    request.height = static_cast<int>(m_rootHeight);
    const std::string text = title.c_str();
    request.title = text.c_str();
    SDL_Window* window = nullptr;
    request.result = &window;
    if (!PostBaseWindowRequest(request))
        return false;
    m_rootWindow = window;
    return window != nullptr;
}

void Session_c::determineClientCapabilities(char const* text, tagClientCapabilities* c)
{
    IDisplayBounds& displays = DisplayBounds();
    if (m_looseWindows) {
        const DCDisplayArea first = firstDisplay();
        c->screenWidth = first.w;
        c->screenHeight = first.h;
        DCRect work{0, 0, first.w, first.h};
        DCFirstWorkArea(displays, toRect(first), true, &work);
        c->workArea[0] = work.left;
        c->workArea[1] = work.top;
        c->workArea[2] = work.right;
        c->workArea[3] = work.bottom;
        m_multiMonitor = optionValue(text, "-mm") == OptionValue::NotFound || optionValue(text, "-mm") == OptionValue::One;
        if (m_multiMonitor) {
            m_displayCount = std::max(displays.getNumVideoDisplays(), 1);
            m_desktop = DCRect{};
            for (int i = 0; i < m_displayCount; ++i) {
                DCDisplayArea area;
                if (displays.getDisplayBounds(i, &area) == 0)
                    widen(m_desktop, toRect(area));
            }
        } else {
            m_desktop = DCRect{0, 0, first.w, first.h};
        }
    } else {
        int width = static_cast<int>(m_rootWidth);
        int height = static_cast<int>(m_rootHeight);
        if (m_framed && m_rootWindow != nullptr)
            SDL_GetWindowSize(m_rootWindow, &width, &height);
        c->screenWidth = width;
        c->screenHeight = height;
        c->workArea[0] = 0;
        c->workArea[1] = 0;
        c->workArea[2] = width;
        c->workArea[3] = height;
        m_desktop = DCRect{0, 0, width, height};
    }
    c->leadingValue = 24;
    c->modeFlags = 0x234 + (m_looseWindows ? 3 : 0);
    c->fixedValue = 2;
    c->clientFlags = 0x240;
    if (m_cachedPassword != nullptr) {
        if (m_cachedPassword->supportsEncryption())
            c->clientFlags |= 0x800;
        if (m_cachedPassword->hasCachedPassword(this))
            c->clientFlags |= 0x400;
    }
    c->optionFlags = optionFlagsOf(text, m_looseWindows);
    if (optionValue(text, "-cw") != OptionValue::Zero)
        c->modeFlags |= 0x80;
    if (optionValue(text, "-dfw") != OptionValue::Zero)
        c->modeFlags |= 0x40;
    if (optionValue(text, "-st") == OptionValue::One)
        c->clientFlags |= 0x1000;
    if (optionValue(text, "-st") == OptionValue::Zero)
        c->clientFlags |= 0x2000;
    if (std::optional<std::uint32_t> maximum = optionNumber(text, "-md5max"))
        m_md5CacheMaximum = *maximum;
    if (std::optional<std::uint32_t> minimum = optionNumber(text, "-md5min"))
        m_md5CacheMinimum = *minimum;
    c->md5CacheMaximum = m_md5CacheMaximum;
    c->md5CacheMinimum = m_md5CacheMinimum;
    m_screenOnly = (c->optionFlags & 0x2) == 0;
}

void Session_c::SetClientSideIMESetting(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    wchar_t* text = m_layoutText;
    if (text[0] == L'\0') {
        m_imeSetting = enabled ? 1 : 0;
        return;
    }
    if (std::wcsncmp(text, ClientSideIME, ClientSideIMELength) != 0)
        return;
    wchar_t const* rest = text + ClientSideIMELength;
    if (rest[0] == L'\0') {
        m_imeSetting = 1;
        return;
    }
    const bool switched = rest[0] == L':' && (rest[1] == L'o' || rest[1] == L'O');
    if (switched && (rest[2] == L'f' || rest[2] == L'F')) {
        m_imeSetting = 0;
        std::wmemset(text, 0, LayoutTextLength);
    } else if (switched && (rest[2] == L'n' || rest[2] == L'N')) {
        m_imeSetting = 1;
        std::wmemset(text + ClientSideIMELength, 0, LayoutTextLength - ClientSideIMELength);
    } else {
        m_imeSetting = enabled ? 1 : 0;
        std::wmemset(text, 0, LayoutTextLength);
    }
}

int Session_c::GetIMESetting() const
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    return m_imeSetting;
}

void Session_c::GetKeyboardLayoutText(wchar_t* text) const
{
    std::lock_guard<std::mutex> lock(m_optionsLock);
    std::wmemcpy(text, m_layoutText, LayoutTextLength);
}

void Session_c::ResetScreenData()
{
    if (!m_looseWindows)
        return;
    IDisplayBounds& displays = DisplayBounds();
    const int count = m_multiMonitor ? std::max(displays.getNumVideoDisplays(), 1) : 1;
    m_displayCount = count;
    m_desktop = toRect(firstDisplay());
    for (int i = 1; i < count; ++i) {
        DCDisplayArea area;
        if (displays.getDisplayBounds(i, &area) == 0)
            widen(m_desktop, toRect(area));
    }
}

void Session_c::SetRootWindowRect(int x, int y, unsigned int width, unsigned int height)
{
    if (!m_plugin || m_looseWindows || m_framed)
        return;
    m_rootX = x;
    m_rootY = y;
    m_rootWidth = width;
    m_rootHeight = height;
    m_desktop = DCRect{0, 0, static_cast<long>(width), static_cast<long>(height)};
}

void Session_c::GetRootWindowRect(DCRect* rect) const
{
    rect->left = m_rootX;
    rect->top = m_rootY;
    rect->right = inclusiveEdge(m_rootX, m_rootWidth);
    rect->bottom = inclusiveEdge(m_rootY, m_rootHeight);
}
