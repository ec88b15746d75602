#pragma once
// Conversion between the host's wide text and the multibyte text of POSIX paths and names,
// through the process locale.

#include <optional>
#include <string>

namespace HostText {

// The multibyte form of a zero-terminated wide text; none when the locale cannot express it.
std::optional<std::string> toMultibyte(wchar_t const* text);
std::optional<std::string> toMultibyte(std::wstring const& text);

// The wide form of a zero-terminated multibyte text. A byte that does not begin a valid
// character becomes U+FFFD, so that every name stays visible.
std::wstring toWide(char const* text);

// Copies text into a buffer of size wide characters, cut to fit and always terminated
// (nothing is written when size is 0 or less).
void copyTerminated(std::wstring const& text, wchar_t* buffer, int size);

}  // namespace HostText
