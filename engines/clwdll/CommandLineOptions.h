#pragma once
// The option words of the joined command-line text as the capability record reads them: a plain
// substring search in which the first occurrence of a word wins, and the two characters after it
// give its value. Also the value of "-geometry".

#include <cstdint>
#include <optional>

enum class OptionValue {
    NotFound,
    Short,  // fewer than two characters follow the word
    Zero,   // followed by " 0"
    One,    // followed by " 1"
    Other,
};

// The value after the first occurrence of word in text.
OptionValue optionValue(char const* text, char const* word);
// Whether the first occurrence of word is followed by the characters of value.
bool optionFollowedBy(char const* text, char const* word, char const* value);
// The option flags of the option table and "-mx"; "-so" adds 0x2 by default only in loose-window
// mode.
std::uint64_t optionFlagsOf(char const* text, bool looseWindows);
// The decimal number after word and one blank when at least two characters follow the word,
// limited to 32 bits.
std::optional<std::uint32_t> optionNumber(char const* text, char const* word);

// A "-geometry" value: "WxH" or "XxYxWxH", after one optional leading "=".
struct GeometryValue {
    bool centred = true;  // the two-number form: centred on the display
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
};
// Empty for a value of any other shape.
std::optional<GeometryValue> parseGeometry(char const* value);
