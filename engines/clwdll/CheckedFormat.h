#pragma once
// Fills the conversions of a text that comes from outside the program (a localized string) with
// the arguments the caller has for it, without handing the text to printf, where a stray
// conversion would read arguments that are not there.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// A text (%s) or a number (%d).
using FormatArgument = std::variant<std::string_view, int>;

// Understands only "%s" and "%d", taken by the arguments in their order, and "%%". When the
// text's conversions are exactly those, or the first of them (a text may leave out trailing
// arguments), the filled text; otherwise (another conversion, flags or a width, a conversion
// of the wrong kind or one too many, a "%" at the end) the text as it stands. The result is cut
// to at most maxBytes without splitting a UTF-8 character.
std::string formatChecked(std::string_view format, std::span<const FormatArgument> arguments, size_t maxBytes);

inline std::string formatChecked(std::string_view format, std::initializer_list<FormatArgument> arguments,
                                 size_t maxBytes)
{
    return formatChecked(format, std::span<const FormatArgument>(arguments.begin(), arguments.size()), maxBytes);
}
