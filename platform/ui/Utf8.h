#pragma once
// Byte positions in UTF-8 text: character boundaries, and the cleaning of text that goes into
// a single-line field. Cutting a text to a byte limit is utf8PrefixLength's (platform/bundle).

#include <cstddef>
#include <string>
#include <string_view>

namespace ui::utf8 {

// The length of the well-formed character that starts at byte at (1 to 4), or 0 when the
// bytes there are not one (a stray continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, a sequence cut short).
std::size_t characterLength(std::string_view text, std::size_t at);

// The boundary before at (0 stays 0) and after at (the end stays the end). Continuation bytes
// never count as boundaries.
std::size_t previousBoundary(std::string_view text, std::size_t at);
std::size_t nextBoundary(std::string_view text, std::size_t at);

// The text without control characters (U+0000-U+001F, U+007F) and without bytes that do not
// form a well-formed character.
std::string withoutControlCharacters(std::string_view text);

} // namespace ui::utf8
