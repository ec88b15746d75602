/*
 * Turns a link into arguments in a fixed order: percent decoding, UTF-8 check, prefix removal,
 * splitting at blanks, joining of quoted groups. Since decoding comes first, an escaped blank
 * (%20) splits and an escaped quote (%22) groups just as the plain characters do.
 */
#include "platform/app/UrlArguments.h"

#include "platform/ui/Utf8.h"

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
        // Both digits must be present: "%4" stops here, as 0 + 2 >= 2, before text[i + 2] is read.
        // "%41" goes on and gives 4 * 16 + 1 = 65, the letter A.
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

// Well-formed UTF-8 throughout (no overlong forms, surrogates or values above U+10FFFF).
bool isUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = ui::utf8::characterLength(text, at);
        // A length of 0 has to end the loop, as at would no longer advance.
        if (length == 0)
            return false;
        at += length;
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
    // What follows the last blank is a token even when empty, so an empty text gives one empty
    // token.
    tokens.push_back(text.substr(start));
    return tokens;
}

bool oddQuotes(std::string const& token)
{
    // An even count means that the quotes close within the token itself.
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
        // For example, the tokens a="x and y" and z become two arguments, a="x y" and z.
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
