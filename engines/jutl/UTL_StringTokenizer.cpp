/*
 * Cuts one token per call out of the inherited text, with m_position carrying the progress between
 * calls. findToken works on the text's native characters, so the bounds it finds can go straight
 * to substr.
 */
#include "jutl/UTL_StringTokenizer.h"

namespace {

struct Token {
    size_t begin;
    size_t end;
    bool quoted;
};

template <typename Ch>
Token findToken(const std::basic_string<Ch>& text, const std::basic_string<Ch>& delimiters, size_t position)
{
    using String = std::basic_string<Ch>;
    const auto isDelimiter = [&](Ch c) { return delimiters.find(c) != String::npos; };
    // Inherited methods can shorten the text while m_position stays, so the start is held to its
    // length.
    size_t begin = std::min(position, text.size());
    while (begin < text.size() && isDelimiter(text[begin]))
        ++begin;

    size_t open = String::npos;
    size_t close = String::npos;
    if (!isDelimiter(Ch('"'))) {
        open = text.find(Ch('"'), begin);
        if (open != String::npos)
            close = text.find(Ch('"'), open + 1);
    }
    size_t end = begin;
    while (end < text.size() && !isDelimiter(text[end])) {
        if (end == open) {
            if (close == String::npos)
                return Token{begin, text.size(), true};
            // Jumps to the closing quote, which the step below takes in: in a "b c" d split at
            // blanks, the second token spans 2 to 7.
            end = close;
        }
        ++end;
    }
    return Token{begin, end, open != String::npos};
}

} // namespace

UTL_StringTokenizer::UTL_StringTokenizer(const UTL_String& text) : UTL_String(text), m_position(0) {}

UTL_String UTL_StringTokenizer::next(const UTL_String& delimiters)
{
    const Token token = width() == 4 ? findToken(wide(), std::wstring(delimiters.w_str()), m_position)
                                     : findToken(narrow(), std::string(delimiters.c_str()), m_position);
    // The ending delimiter stays unread: on key=value; a call with = gives key, and a following
    // one with ; gives =value.
    m_position = static_cast<unsigned long>(token.end);
    const UTL_String text = substr(static_cast<unsigned long>(token.begin),
                                   static_cast<unsigned long>(token.end - token.begin));
    return token.quoted ? text.unQuote() : text;
}
