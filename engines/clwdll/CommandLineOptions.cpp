/*
 * Reads options by searching the whole command line for a word and looking at the characters right
 * behind it. optionValue sorts those characters into a few cases, which optionFlagsOf turns into
 * bits through its tables and optionNumber uses as a check before it converts. parseGeometry
 * stands apart and takes a value already cut out of the line.
 */
#include "clwdll/CommandLineOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The text after the first occurrence of word, null when it does not occur.
char const* after(char const* text, char const* word)
{
    char const* found = std::strstr(text, word);
    return found != nullptr ? found + std::strlen(word) : nullptr;
}

// The bits for a value starting with 0, for one starting with 1, and for everything else, a
// missing option included. Without "-ss" the bits 0xC are set; "-ss 1" sets 0x1 instead.
struct OptionRow {
    char const* word;
    std::uint64_t zero;
    std::uint64_t one;
    std::uint64_t otherwise;
};

constexpr OptionRow OptionTable[] = {
    {"-bc", 0x4000, 0x401, 0},  {"-fb", 0, 0x1, 0x1},      {"-lz", 0x8000, 0x100, 0}, {"-md", 0x40000, 0x200, 0},
    {"-qt", 0x10, 0, 0},        {"-so", 0x2, 0, 0},        {"-ss", 0xC, 0x1, 0xC},    {"-cbs", 0, 0x1000, 0x1000},
};

struct ColourDepth {
    char const* value;
    std::uint64_t flag;
};

constexpr ColourDepth ColourDepths[] = {{" 8", 0x20}, {" 16", 0x40}, {" 24", 0x80}, {" 32", 0x20000}};

// A decimal number that fills the whole text.
std::optional<long> wholeNumber(char const* text, size_t length)
{
    // The limit keeps the copy within digits with a terminating zero behind it. The copy is needed
    // because the part may end at an "x" and not at a terminator.
    if (length == 0 || length > 20)
        return std::nullopt;
    char digits[24] = {};
    std::memcpy(digits, text, length);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    // strtol would skip leading spaces and accept "+", so the first character is tested too. The
    // end test refuses "12a" and a lone "-", errno a number out of range.
    if (end != digits + length || errno != 0 || !(digits[0] == '-' || (digits[0] >= '0' && digits[0] <= '9')))
        return std::nullopt;
    return value;
}

} // namespace

OptionValue optionValue(char const* text, char const* word)
{
    char const* rest = after(text, word);
    if (rest == nullptr)
        return OptionValue::NotFound;
    if (rest[0] == '\0' || rest[1] == '\0')
        return OptionValue::Short;
    if (rest[0] == ' ' && rest[1] == '0')
        return OptionValue::Zero;
    // Only the first digit counts: " 16" is One as well.
    if (rest[0] == ' ' && rest[1] == '1')
        return OptionValue::One;
    return OptionValue::Other;
}

bool optionFollowedBy(char const* text, char const* word, char const* value)
{
    char const* rest = after(text, word);
    return rest != nullptr && std::strncmp(rest, value, std::strlen(value)) == 0;
}

// The values are combined as bits: options that set the same bit ("-bc 1" and "-fb" both set
// 0x1) must not carry into the next one.
std::uint64_t optionFlagsOf(char const* text, bool looseWindows)
{
    std::uint64_t flags = 0;
    for (OptionRow const& row : OptionTable) {
        switch (optionValue(text, row.word)) {
        case OptionValue::Zero:
            flags |= row.zero;
            break;
        case OptionValue::One:
            flags |= row.one;
            break;
        default:
            // The "-so" row's own last value is not used: without a 0 or 1, looseWindows decides.
            flags |= std::strcmp(row.word, "-so") == 0 ? (looseWindows ? 0x2 : 0) : row.otherwise;
        }
    }
    // Relies on NotFound and Short ordering below Zero. "-mx 16" is One here and then adds 0x40.
    if (optionValue(text, "-mx") >= OptionValue::Zero) {
        for (ColourDepth const& depth : ColourDepths) {
            if (optionFollowedBy(text, "-mx", depth.value))
                flags |= depth.flag;
        }
    }
    return flags;
}

std::optional<std::uint32_t> optionNumber(char const* text, char const* word)
{
    if (optionValue(text, word) < OptionValue::Zero)
        return std::nullopt;
    // The check above guarantees that the word occurs with at least two characters behind it, so
    // the pointer is not null. Text without digits gives 0, and 5000000000 is cut to 4294967295.
    const unsigned long long value = std::strtoull(after(text, word) + 1, nullptr, 10);
    return static_cast<std::uint32_t>(value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value);
}

std::optional<GeometryValue> parseGeometry(char const* value)
{
    if (value == nullptr)
        return std::nullopt;
    if (*value == '=')
        ++value;
    std::vector<long> numbers;
    // Splits at each "x". An empty part, as at the end of "800x", is no number and refuses the
    // whole value.
    for (char const* part = value;;) {
        char const* x = std::strchr(part, 'x');
        const size_t length = x != nullptr ? static_cast<size_t>(x - part) : std::strlen(part);
        std::optional<long> number = wholeNumber(part, length);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (x == nullptr)
            break;
        part = x + 1;
    }
    GeometryValue geometry;
    // "=800x600" is width and height, with centred left at its default; "10x20x800x600" puts the
    // position first. Other counts are refused.
    if (numbers.size() == 2) {
        geometry.width = numbers[0];
        geometry.height = numbers[1];
        return geometry;
    }
    if (numbers.size() == 4) {
        geometry.centred = false;
        geometry.x = numbers[0];
        geometry.y = numbers[1];
        geometry.width = numbers[2];
        geometry.height = numbers[3];
        return geometry;
    }
    return std::nullopt;
}
