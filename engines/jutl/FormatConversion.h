#pragma once
// One conversion of a format in the framework's convention (see WideFormat.h), read from the
// character after its '%'. The wide formatter and the thread monitor's argument recorder both
// read formats through it, so that they agree on which argument each conversion takes.

#include <string_view>

struct FormatConversion {
    // The argument width that the length modifier names. The Windows forms count too: "I64" is
    // LongLong, "I32" None, a lone "I" Size.
    enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

    std::wstring_view spec;          // flags, width and precision as written
    std::wstring_view lengthText;    // the length modifier as written
    bool widthArgument = false;      // the width is '*' (an int argument comes first)
    bool precisionArgument = false;  // the precision is '*' (an int argument comes next)
    Length length = Length::None;
    wchar_t conversion = L'\0';      // L'\0' when the format ends inside the conversion
    const wchar_t* end = nullptr;    // just after the conversion (at the terminator for L'\0')

    // For s, S, c and C: whether the argument is narrow. "%hs", "%S", "%hS", "%hc" and "%C" take
    // a narrow one; "%s", "%ls", "%lS", "%c", "%lc" and "%lC" a wide one.
    bool narrowText() const;

    // Reads the conversion whose '%' is just before p.
    static FormatConversion read(const wchar_t* p);
};
