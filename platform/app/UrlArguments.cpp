#include "platform/app/UrlArguments.h"

#include <algorithm>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        unsigned int value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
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
            return false;
        }
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void removeAll(std::string& text, std::string_view what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

std::vector<std::string> splitAtBlanks(std::string const& text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', start)) {
        tokens.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    tokens.push_back(text.substr(start));
    return tokens;
}

bool oddQuotes(std::string const& token)
{
    return std::count(token.begin(), token.end(), '"') % 2 == 1;
}

} // namespace

std::optional<std::vector<std::string>> urlArguments(std::string_view url)
{
    auto decoded = percentDecoded(url);
    if (!decoded || !isUtf8(*decoded))
        return std::nullopt;
    removeAll(*decoded, UrlSchemePrefix);
    const std::vector<std::string> tokens = splitAtBlanks(*decoded);
    std::vector<std::string> arguments;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string argument = tokens[i];
        if (oddQuotes(tokens[i])) {
            while (i + 1 < tokens.size()) {
                ++i;
                argument += ' ';
                argument += tokens[i];
                if (oddQuotes(tokens[i]))
                    break;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
