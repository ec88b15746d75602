/*
 * Turns the bytes of a strings file into a map of UTF-8 keys and texts. parse settles the encoding
 * by the byte-order mark and converts UTF-16 up front, so the Reader deals with UTF-8 alone. The
 * Reader goes forward once through the text; its methods share one position, one line counter and
 * one error message. The first fault makes them return false up to read, which stops there and
 * keeps the entries stored before it.
 */
#include "platform/bundle/StringsFile.h"

#include <cstdint>
#include <optional>

namespace {

// Does not check its input: callers must have ruled out lone surrogates. 0xE9 takes the two-byte
// branch and gives C3 A9.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 after its byte-order mark to UTF-8; nothing for an odd length or an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        if (isHighSurrogate(unit)) {
            // i + 3 is the last byte of the second unit, so a high surrogate at the very end is
            // refused before unitAt could read past the text.
            if (i + 3 >= bytes.size() || !isLowSurrogate(unitAt(i + 2)))
                return std::nullopt;
            // Both surrogates carry 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            // Passes the low surrogate, which the loop would otherwise meet alone and refuse.
            i += 2;
        } else if (isLowSurrogate(unit)) {
            return std::nullopt;
        }
        appendUtf8(out, unit);
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when it is not one.
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        // A continuation byte in the lead's place, or a byte from F8 up.
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Refuses longer forms than needed, such as C0 AF, which decodes to 0x2F, below the two-byte
    // minimum of 0x80. Values past the end of Unicode and encoded surrogates go the same way.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Holds only a view, so the text must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void read(StringsFile& file)
    {
        // The loop ends at the end of the text and at an unclosed comment alike; only the second
        // leaves an error, which is tested below.
        while (skipBlanksAndComments()) {
            std::string key;
            std::string value;
            if (!quoted(key) || !expect('=') || !quoted(value) || !expect(';'))
                break;
            // Stored only once the semicolon is read, so an entry broken off halfway leaves
            // nothing. A repeated key takes the later value.
            file.entries[key] = value;
        }
        if (!m_error.empty())
            file.error = "line " + std::to_string(m_line) + ": " + m_error;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    // Gives '\0' past the end, which a zero byte in the text gives as well; atEnd() tells the two
    // apart.
    char peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }

    // Keeps the first message, since an outer step may fail again on top of an inner one: quoted()
    // after an unclosed comment still reports the comment. Returning false lets callers pass it
    // straight on.
    bool fail(const char* what)
    {
        if (m_error.empty())
            m_error = what;
        return false;
    }

    // Must not be called at the end. Going through here for each byte is what keeps the line
    // number right.
    void advance()
    {
        if (m_text[m_at] == '\n')
            ++m_line;
        ++m_at;
    }

    // Passes blanks and comments; true when something other than the end follows.
    bool skipBlanksAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                const size_t close = m_text.find("*/", m_at + 2);
                if (close == std::string_view::npos)
                    return fail("comment not closed");
                while (m_at < close + 2)
                    advance();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n')
                    advance();
            } else {
                return true;
            }
        }
        return false;
    }

    bool expect(char c)
    {
        // The result can be ignored: at the end or at an unclosed comment the next character is
        // not the expected one, and the test below fails.
        skipBlanksAndComments();
        if (peek() != c || atEnd())
            return fail(c == '=' ? "'=' expected" : c == ';' ? "';' expected" : "unexpected character");
        advance();
        return true;
    }

    // Takes exactly count digits, highest first: "00e9" goes through 0, 0, 0xE to 0xE9. A further
    // digit is left as ordinary text.
    bool hexDigits(int count, char32_t& value)
    {
        value = 0;
        for (int k = 0; k < count; ++k) {
            const char c = peek();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || atEnd())
                return fail("\\U needs four hexadecimal digits");
            value = value << 4 | static_cast<char32_t>(digit);
            advance();
        }
        return true;
    }

    bool escape(std::string& out)
    {
        const char c = peek();
        if (atEnd())
            return fail("text not closed");
        advance();
        switch (c) {
        case '"': out += '"'; return true;
        case '\'': out += '\''; return true;
        case '\\': out += '\\'; return true;
        case 'n': out += '\n'; return true;
        case 't': out += '\t'; return true;
        case 'r': out += '\r'; return true;
        case 'U':
        case 'u': {
            char32_t unit = 0;
            if (!hexDigits(4, unit))
                return false;
            // A high surrogate counts only with a second escape directly behind it; the two make
            // one character.
            if (isHighSurrogate(unit) && peek() == '\\' && (peek(1) == 'U' || peek(1) == 'u')) {
                // Passes the backslash and the letter, so that hexDigits starts at the first
                // digit.
                advance();
                advance();
                char32_t low = 0;
                if (!hexDigits(4, low))
                    return false;
                if (!isLowSurrogate(low))
                    return fail("unpaired surrogate in \\U escape");
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                return fail("unpaired surrogate in \\U escape");
            }
            appendUtf8(out, unit);
            return true;
        }
        default:
            break;
        }
        return fail("unknown escape");
    }

    bool quoted(std::string& out)
    {
        // Line breaks within the quotes below are plain text: they are kept and counted.
        if (!skipBlanksAndComments() || peek() != '"')
            return fail("quoted text expected");
        advance();
        while (true) {
            if (atEnd())
                return fail("text not closed");
            const char c = peek();
            if (c == '"') {
                advance();
                return true;
            }
            if (c == '\\') {
                advance();
                if (!escape(out))
                    return false;
                continue;
            }
            // Copying whole sequences means that the tests for a quote and a backslash above look
            // only at the start of a character.
            const size_t length = utf8SequenceLength(m_text, m_at);
            if (length == 0)
                return fail("not UTF-8");
            for (size_t k = 0; k < length; ++k) {
                out += peek();
                advance();
            }
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
    int m_line = 1;
    std::string m_error;
};

} // namespace

StringsFile StringsFile::parse(std::string_view bytes)
{
    StringsFile file;
    std::string converted;
    std::string_view text = bytes;
    const auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        std::optional<std::string> utf8 = utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        // Nothing has been read at this point, so the error carries no line number and there are
        // no entries.
        if (!utf8) {
            file.error = "malformed UTF-16";
            return file;
        }
        // text is a view into converted, which therefore has to live until the Reader is done.
        converted = std::move(*utf8);
        text = converted;
    } else if (startsWith("\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    }
    Reader(text).read(file);
    return file;
}
