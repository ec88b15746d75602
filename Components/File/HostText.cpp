/*
 * Converts text between wide and multibyte form one character at a time, carrying a conversion
 * state from each character to the next; going to multibyte fails as a whole, while going to wide
 * replaces what it cannot decode.
 */
#include "Components/File/HostText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace HostText {

std::optional<std::string> toMultibyte(std::wstring const& text)
{
    std::string out;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (wchar_t c : text) {
        size_t n = std::wcrtomb(bytes, c, &state);
        if (n == static_cast<size_t>(-1))
            return std::nullopt;
        out.append(bytes, n);
    }
    return out;
}

std::optional<std::string> toMultibyte(wchar_t const* text)
{
    if (text == nullptr)
        return std::nullopt;
    return toMultibyte(std::wstring(text));
}

std::wstring toWide(char const* text)
{
    std::wstring out;
    if (text == nullptr)
        return out;
    size_t left = std::strlen(text);
    std::mbstate_t state{};
    while (left > 0) {
        wchar_t c = 0;
        size_t n = std::mbrtowc(&c, text, left, &state);
        // Covers an invalid sequence and one cut off by the end of the text. The state is
        // unspecified after an error, so it starts afresh one byte further on.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            out.push_back(L'\uFFFD');
            state = std::mbstate_t{};
            n = 1;
        } else {
            out.push_back(c);
        }
        text += n;
        left -= n;
    }
    return out;
}

void copyTerminated(std::wstring const& text, wchar_t* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    // One place is kept for the terminator: with size 4, "abcdef" becomes "abc".
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace HostText
