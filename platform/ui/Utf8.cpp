/*
 * Decodes and steps through UTF-8 held in string views. characterLength checks a sequence fully
 * and returns 0 for a malformed one, which withoutControlCharacters uses to filter text. The two
 * boundary functions look only at continuation bytes, so they stay cheap and also move on through
 * malformed text.
 */
#include "platform/ui/Utf8.h"

namespace ui::utf8 {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::size_t characterLength(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    auto const lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t value;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so neither
    // range is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        auto const byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte))
            return 0;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    // Indexed by length; E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

std::size_t previousBoundary(std::string_view text, std::size_t at)
{
    if (at > text.size())
        at = text.size();
    while (at > 0) {
        --at;
        if (!isContinuation(static_cast<unsigned char>(text[at])))
            break;
    }
    return at;
}

std::size_t nextBoundary(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    ++at;
    while (at < text.size() && isContinuation(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

std::string withoutControlCharacters(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = characterLength(text, at);
        if (length == 0) {
            // Skipping a single byte lets a valid character right after a bad one survive.
            ++at;
            continue;
        }
        auto const lead = static_cast<unsigned char>(text[at]);
        // Tabs and line ends go too, being below 0x20.
        if (length > 1 || (lead >= 0x20 && lead != 0x7F))
            kept.append(text.substr(at, length));
        at += length;
    }
    return kept;
}

} // namespace ui::utf8
