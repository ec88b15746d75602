#pragma once
// Wide formatting with the framework's format convention: in a wide format "%s" (and "%c") take a
// wide argument, "%hs", "%S" (and "%hc", "%C") a narrow one, "%ls" (and "%lc") a wide one.
// Every wide formatter of the system goes through these functions.

#include <cstdarg>
#include <cstddef>
#include <string>

// Formats into buffer (size wide characters, terminator included); returns what vswprintf
// returns: the number of characters written without the terminator, or -1 when the text does
// not fit or an argument cannot be converted.
int UTL_vswprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

// Formats a text of any length. A text that cannot be formatted (an unconvertible narrow
// argument) gives an empty string.
std::wstring UTL_FormatWide(const wchar_t* format, va_list args);

// The same with the arguments given directly.
std::wstring UTL_FormatWideText(const wchar_t* format, ...);
