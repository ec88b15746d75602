#include "jutl/WideFormat.h"

#include "jutl/FormatConversion.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// The C library's spelling of a length modifier.
const wchar_t* posixLength(FormatConversion::Length length)
{
    using Length = FormatConversion::Length;
    switch (length) {
    case Length::Char:
        return L"hh";
    case Length::Short:
        return L"h";
    case Length::Long:
        return L"l";
    case Length::LongLong:
        return L"ll";
    case Length::IntMax:
        return L"j";
    case Length::Size:
        return L"z";
    case Length::PtrDiff:
        return L"t";
    case Length::LongDouble:
        return L"L";
    case Length::None:
        break;
    }
    return L"";
}

// Copies one conversion (format points just after its '%') into out, rewriting the string and
// character conversions; returns the position after the conversion.
const wchar_t* convertOne(const wchar_t* p, std::wstring& out)
{
    const FormatConversion c = FormatConversion::read(p);
    if (c.conversion == L'\0') {
        // A format that ends inside a conversion prints it as text.
        out += L"%%";
        out += c.spec;
        out += c.lengthText;
        return c.end;
    }
    out += L'%';
    out += c.spec;
    if (c.conversion == L's' || c.conversion == L'c' || c.conversion == L'S' || c.conversion == L'C') {
        out += c.narrowText() ? L"" : L"l";
        out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c.conversion)));
    } else {
        out += posixLength(c.length);
        out += c.conversion;
    }
    return c.end;
}

// The format rewritten in the C library's wide convention ("%ls" wide, "%s" narrow).
std::wstring toPosixWideFormat(const wchar_t* format)
{
    std::wstring out;
    if (format == nullptr)
        return out;
    const wchar_t* p = format;
    while (*p != L'\0') {
        if (*p != L'%') {
            out += *p++;
        } else if (p[1] == L'%') {
            out += L"%%";
            p += 2;
        } else {
            p = convertOne(p + 1, out);
        }
    }
    return out;
}

} // namespace

int UTL_vswprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    const std::wstring posix = toPosixWideFormat(format);
    return std::vswprintf(buffer, size, posix.c_str(), args);
}

std::wstring UTL_FormatWide(const wchar_t* format, va_list args)
{
    // vswprintf answers -1 both for a small buffer and for an unconvertible argument (errno
    // EILSEQ); growth stops at a bound in any case.
    constexpr size_t kMaxChars = size_t{1} << 24;
    const std::wstring posix = toPosixWideFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        errno = 0;
        const int n = std::vswprintf(buffer.data(), buffer.size(), posix.c_str(), copy);
        va_end(copy);
        if (n >= 0)
            return std::wstring(buffer.data(), static_cast<size_t>(n));
        if (errno == EILSEQ || errno == EINVAL || buffer.size() >= kMaxChars)
            return std::wstring();
        buffer.resize(buffer.size() * 4);
    }
}

std::wstring UTL_FormatWideText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = UTL_FormatWide(format, args);
    va_end(args);
    return text;
}
