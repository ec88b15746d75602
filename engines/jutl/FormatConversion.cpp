/*
 * Splits one printf-style conversion into its parts by moving a single pointer through flags,
 * width, precision, length modifier and conversion character. The helpers take that pointer by
 * reference and leave it after what they consumed, so their order in read matters. Digits are
 * skipped, not evaluated; they remain in the text views, which point into the caller's format and
 * need it to stay alive.
 */
#include "jutl/FormatConversion.h"

#include <cwctype>

namespace {

bool isFlag(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\'';
}

// Reads the digits or the '*' of a width or precision; true for a '*'.
bool readCount(const wchar_t*& p)
{
    if (*p == L'*') {
        ++p;
        return true;
    }
    while (std::iswdigit(static_cast<wint_t>(*p)))
        ++p;
    return false;
}

FormatConversion::Length readLength(const wchar_t*& p)
{
    using Length = FormatConversion::Length;
    switch (*p) {
    case L'h':
        if (p[1] == L'h') {
            p += 2;
            return Length::Char;
        }
        ++p;
        return Length::Short;
    case L'l':
        if (p[1] == L'l') {
            p += 2;
            return Length::LongLong;
        }
        ++p;
        return Length::Long;
    case L'q':
        ++p;
        return Length::LongLong;
    case L'j':
        ++p;
        return Length::IntMax;
    case L'z':
        ++p;
        return Length::Size;
    case L't':
        ++p;
        return Length::PtrDiff;
    case L'L':
        ++p;
        return Length::LongDouble;
    case L'I':
        // p[2] is read only once p[1] has matched, so a format that ends early is not read past
        // its terminator.
        if (p[1] == L'6' && p[2] == L'4') {
            p += 3;
            return Length::LongLong;
        }
        if (p[1] == L'3' && p[2] == L'2') {
            p += 3;
            return Length::None;
        }
        ++p;
        return Length::Size;
    default:
        return Length::None;
    }
}

} // namespace

bool FormatConversion::narrowText() const
{
    const bool upper = conversion == L'S' || conversion == L'C';
    return length == Length::Short || (upper && length != Length::Long);
}

FormatConversion FormatConversion::read(const wchar_t* p)
{
    FormatConversion c;
    const wchar_t* const start = p;
    while (isFlag(*p))
        ++p;
    c.widthArgument = readCount(p);
    if (*p == L'.') {
        ++p;
        c.precisionArgument = readCount(p);
    }
    // For "-8.3lld" spec becomes "-8.3", then lengthText "ll" and conversion 'd'.
    c.spec = std::wstring_view(start, static_cast<size_t>(p - start));
    const wchar_t* const lengthStart = p;
    c.length = readLength(p);
    c.lengthText = std::wstring_view(lengthStart, static_cast<size_t>(p - lengthStart));
    c.conversion = *p;
    // The terminator is not stepped over, so a scan resumed from end still meets it.
    c.end = *p == L'\0' ? p : p + 1;
    return c;
}
