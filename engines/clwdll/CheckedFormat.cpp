/*
 * Fills a format in one left-to-right pass, taking the next argument at each conversion. A
 * mismatch abandons the partial text, and the format itself stands in for it. The byte limit is
 * applied last, to whichever text resulted.
 */
#include "clwdll/CheckedFormat.h"

#include "platform/bundle/LocalizedString.h"

#include <optional>

namespace {

std::optional<std::string> fill(std::string_view format, std::span<const FormatArgument> arguments)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i == format.size())
            return std::nullopt;
        const char conversion = format[i];
        if (conversion == '%') {
            // "%%" takes no argument: "%d%%" with 50 gives "50%".
            out += '%';
            continue;
        }
        // Too few arguments fail here; arguments left over at the end are not an error.
        if (next == arguments.size())
            return std::nullopt;
        const FormatArgument& argument = arguments[next++];
        if (conversion == 's' && std::holds_alternative<std::string_view>(argument))
            out += std::get<std::string_view>(argument);
        else if (conversion == 'd' && std::holds_alternative<int>(argument))
            out += std::to_string(std::get<int>(argument));
        else
            return std::nullopt;
    }
    return out;
}

} // namespace

std::string formatChecked(std::string_view format, std::span<const FormatArgument> arguments, size_t maxBytes)
{
    std::string text = fill(format, arguments).value_or(std::string(format));
    text.resize(utf8PrefixLength(text, maxBytes));
    return text;
}
