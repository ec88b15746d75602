#include "platform/pasteboard/Pasteboard.h"

#include <SDL2/SDL.h>

Pasteboard& Pasteboard::general()
{
    // Never destroyed: threads may still look at it while the program exits.
    static Pasteboard* pasteboard = new Pasteboard();
    return *pasteboard;
}

std::string Pasteboard::systemText()
{
    if (!SDL_HasClipboardText())
        return std::string();
    char* text = SDL_GetClipboardText();
    std::string copy(text != nullptr ? text : "");
    SDL_free(text);
    return copy;
}

void Pasteboard::noticeOutsideChange()
{
    std::string text = systemText();
    if (text == m_knownText)
        return;
    m_knownText = std::move(text);
    m_image.reset();
    ++m_changeCount;
}

long long Pasteboard::changeCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange();
    return m_changeCount;
}

long long Pasteboard::clearContents()
{
    std::lock_guard<std::mutex> guard(m_lock);
    SDL_SetClipboardText("");
    m_knownText.clear();
    m_image.reset();
    return ++m_changeCount;
}

std::optional<std::string> Pasteboard::readString()
{
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange();
    if (m_knownText.empty())
        return std::nullopt;
    return m_knownText;
}

std::optional<PasteboardImage> Pasteboard::readImage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange();
    return m_image;
}

void Pasteboard::writeString(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SDL_SetClipboardText(text.c_str());
    m_knownText = systemText();
}

void Pasteboard::writeImage(PasteboardImage const& image)
{
    std::lock_guard<std::mutex> guard(m_lock);
    noticeOutsideChange();
    m_image = image;
}
