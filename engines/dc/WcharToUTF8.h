#pragma once
// Window titles: the host's zero-terminated wide text (UTF-16 units, surrogate pairs combined)
// as UTF-8.

#include <cstddef>

// Writes the UTF-8 form of text to out (no terminator) and returns its byte count; with out null
// it only counts. A surrogate without its partner, and any unit above U+10FFFF, is written as
// U+FFFD, so the result is always valid UTF-8.
std::size_t wchar_to_UTF8(const wchar_t* text, char* out);
