/*
 * Wraps numbers into a range, trims text in place and reads the host name. Both number overloads
 * share one template, while the path check, the environment expansion and the wide trim give fixed
 * answers without looking at their input.
 */
#include "jutl/UTL_Globals.h"

#include "jutl/UTL_Exception.h"
#include "jutl/UTL_String.h"

#include <cctype>
#include <cstring>
#include <unistd.h>

namespace {

// The wrap in unsigned arithmetic of the bounds' width, where every difference is exact; the
// result always lies in [lo, hi], so converting it back is exact too.
template <typename T, typename U>
T forceIntoRange(T value, T a, T b)
{
    if (a == b)
        return a;
    const T lo = a < b ? a : b;
    const T hi = a < b ? b : a;
    if (value >= lo && value <= hi)
        return value;
    // For bounds covering the whole type this would wrap to 0, but then every value lies inside
    // and has already returned, so the remainder never divides by zero.
    const U span = static_cast<U>(static_cast<U>(hi) - static_cast<U>(lo)) + 1;
    if (value < lo) {
        // With the range 0 to 9, -1 has distance 0 and gives 9, and -11 has distance 10, remainder
        // 0, and gives 9 again.
        const U distance = static_cast<U>(static_cast<U>(lo) - static_cast<U>(value) - 1);
        return static_cast<T>(static_cast<U>(hi) - distance % span);
    }
    // With the range 0 to 9, 12 has distance 2 and gives 2.
    const U distance = static_cast<U>(static_cast<U>(value) - static_cast<U>(hi) - 1);
    return static_cast<T>(static_cast<U>(lo) + distance % span);
}

} // namespace

void UTL_GLOBALS_ForceNumberIntoRange(long& value, long a, long b)
{
    value = forceIntoRange<long, unsigned long>(value, a, b);
}

void UTL_GLOBALS_ForceNumberIntoRange(unsigned int& value, unsigned int a, unsigned int b)
{
    value = forceIntoRange<unsigned int, unsigned int>(value, a, b);
}

bool UTL_GLOBALS_TrimSpaces(char* text, UTL_GLOBALS_STR_TRIM_DIRECTION direction)
{
    if (text == nullptr || *text == '\0' || (direction & UTL_GLOBALS_TRIM_BOTH) == 0)
        return false;
    // isspace is undefined for negative values, hence the cast to unsigned char.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t length = std::strlen(text);
    if (direction & UTL_GLOBALS_TRIM_TRAILING) {
        while (length > 0 && isSpace(text[length - 1]))
            --length;
        text[length] = '\0';
    }
    if (direction & UTL_GLOBALS_TRIM_LEADING) {
        size_t start = 0;
        while (start < length && isSpace(text[start]))
            ++start;
        // The regions overlap, so memmove is needed; the extra 1 moves the terminator too.
        std::memmove(text, text + start, length - start + 1);
        length -= start;
    }
    return length > 0;
}

bool UTL_GLOBALS_TrimSpaces(wchar_t*, UTL_GLOBALS_STR_TRIM_DIRECTION)
{
    return true;
}

unsigned long UTL_GLOBALS_ExpandEnvironmentVarStrs(const char*, char*, unsigned long)
{
    return 0;
}

unsigned long UTL_GLOBALS_ExpandEnvironmentVarStrs(const wchar_t*, wchar_t*, unsigned long)
{
    return 0;
}

bool UTL_GLOBALS_IsUsableFQPath(wchar_t*, unsigned long, bool, bool, UTL_GLOBALS_FQ_PATH_STATUS& status)
{
    status = UTL_GLOBALS_FQ_PATH_NOT_CHECKED;
    return false;
}

void UTL_GetComputerName(UTL_String& name)
{
    char host[256];
    if (gethostname(host, sizeof host) != 0)
        throw UTL_Exception(1);
    // gethostname need not terminate a name that it had to cut.
    host[sizeof host - 1] = '\0';
    if (char* dot = std::strchr(host, '.'))
        *dot = '\0';
    name = UTL_String(host);
}
