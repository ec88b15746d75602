// The input method's text: what the host has been sent of the composition, and the UTF-8
// decoding of the texts that SDL reports.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "dc/SDL/EventHandlerSDL.h"
#include "dc/SDL/HostKeyTables.h"
#include "dc/SDL/InputTarget.h"

namespace {

constexpr long kBackspaceCharacter = 8;
constexpr unsigned long kLargestCodePoint = 0x10FFFF;

std::wstring decoded(const char* utf8)
{
    std::wstring text(EventHandlerSDL::UTF8_to_wchar(utf8, nullptr), L'\0');
    EventHandlerSDL::UTF8_to_wchar(utf8, text.data());
    return text;
}

} // namespace

std::size_t EventHandlerSDL::UTF8_to_wchar(const char* utf8, wchar_t* out)
{
    if (utf8 == nullptr)
        return 0;
    std::size_t count = 0;
    // The value being read; above the largest code point it is never emitted, however many
    // continuation bytes follow (the value is kept from growing past that bound).
    std::uint32_t value = 0;
    bool reading = false;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(utf8); *at != 0; ++at) {
        const unsigned char byte = *at;
        if ((byte & 0xC0) == 0x80) {
            if (reading && value <= kLargestCodePoint)
                value = value << 6 | (byte & 0x3F);
        } else {
            reading = true;
            if (byte < 0x80)
                value = byte;
            else if (byte >= 0xF0)
                value = byte & 0x07;
            else if (byte >= 0xE0)
                value = byte & 0x0F;
            else
                value = byte & 0x1F;
        }
        const bool ends = (at[1] & 0xC0) != 0x80;
        if (reading && ends) {
            if (value <= kLargestCodePoint) {
                if (out != nullptr)
                    out[count] = static_cast<wchar_t>(value);
                ++count;
            }
            reading = false;
        }
    }
    return count;
}

bool EventHandlerSDL::ClientIME_SendAsUnicode(wchar_t c, long& code)
{
    if (c >= 0 && c <= 0x7F && inputMethodKeys[static_cast<std::size_t>(c)] != 0) {
        code = inputMethodKeys[static_cast<std::size_t>(c)] & 0xFFFF;
        return false;
    }
    return true;
}

void EventHandlerSDL::ClientIME_TextChanged(const char* utf8)
{
    const std::wstring text = decoded(utf8);
    if (text == sm_clientIME_LastText)
        return;
    const std::wstring& old = sm_clientIME_LastText;
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix])
        ++prefix;
    const std::size_t removed = old.size() - prefix;

    const InputTarget target = InputTarget::current();
    for (std::size_t i = 0; i < removed; ++i)
        target.sendKeyPair(kBackspaceCharacter, 0);
    // The user's own Backspace, which removed that character, must not reach the host again.
    sm_bBlockBackspaceIfNextKey = removed == 1 && prefix == text.size();
    for (std::size_t i = prefix; i < text.size(); ++i) {
        long code = 0;
        if (ClientIME_SendAsUnicode(text[i], code))
            target.sendKeyPair(static_cast<long>(static_cast<std::uint32_t>(text[i]) << 8), InputTarget::kCharacter);
        else
            target.sendKeyPair(code, 0);
    }
    sm_clientIME_LastText = text;
}

void EventHandlerSDL::ClientIME_ResetText()
{
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT) <= 0) {
        SDL_StopTextInput();
        SDL_StartTextInput();
    }
    sm_clientIME_LastText.clear();
    sm_inTextEditing = false;
}
