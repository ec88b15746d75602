/*
 * Translates format numbers, line ends and character encodings between the desktop's clipboard and
 * the host's. The conversions share no state, so they can be called in any order and from any
 * thread. UTF-8 input goes through one strict decoder and UTF-8 output through one encoder, with
 * single code points as the form in between. Malformed or unmappable text is replaced character by
 * character instead of failing the whole conversion.
 */
#include "Components/Clipboard/ClipboardFormats.h"

#include <optional>

namespace clipboard {

namespace {

// One template serves 8-bit and UTF-16 text. A zero gets no special treatment and none is added,
// so a caller that needs a terminator must already have it in the text. "a\nb" becomes "a\r\nb",
// while "a\r\nb" stays as it is.
template <class Text>
Text toCrLf(Text const& text)
{
    using Char = typename Text::value_type;
    Text out;
    // The extra eighth is only a guess at the number of line ends; the string still grows if there
    // are more.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        Char c = text[i];
        bool alone = c == Char('\n') && (i == 0 || text[i - 1] != Char('\r')) &&
                     (i + 1 == text.size() || text[i + 1] != Char('\r'));
        if (alone)
            out.push_back(Char('\r'));
        out.push_back(c);
    }
    return out;
}

// The zero ends the loop before it is copied, so the result carries no terminator and whatever
// follows it in the buffer is dropped.
template <class Text>
Text withoutCr(Text const& text)
{
    using Char = typename Text::value_type;
    Text out;
    out.reserve(text.size());
    for (Char c : text) {
        if (c == Char(0))
            break;
        if (c != Char('\r'))
            out.push_back(c);
    }
    return out;
}

// Does not check its argument: callers must pass no surrogate and nothing above 0x10FFFF, which
// the decoder, the surrogate repair in utf16ToUtf8 and the code page table ensure.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t Replacement = 0xFFFD;

// The code points of UTF-8 text, strictly decoded.
std::u32string decodeUtf8(std::string const& text)
{
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // Number of continuation bytes the lead calls for. The value -1 covers stray continuation
        // bytes, 0xC0 and 0xC1, and leads above 0xF4, but also ASCII, so the ASCII test below has
        // to come before the test for a negative count.
        int extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The negative count is tested first because the cast would turn it into a huge number.
        // The second half catches a sequence cut off by the end of the text.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead: five, four or three for one, two or three
        // continuation bytes. For E2 82 AC this gives 2, then 0x82, then 0x20AC.
        char32_t c = lead & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Smallest code point for each count of continuation bytes. It rejects overlong forms: E0
        // 80 80 decodes to 0, which is below 0x800.
        char32_t const lowest[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < lowest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(Replacement);
            // Skips just the lead, so decoding resumes at the very next byte and a valid character
            // after a broken sequence is kept. A cut-off E2 82 therefore yields two replacements.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

// Plain text alone has the same number on both sides, so a forgotten conversion shows up only with
// pictures and Unicode text.
unsigned int MacToWinClipboardFormat(unsigned int kind)
{
    switch (kind) {
    case MacText:
        return WinText;
    case MacPicture:
        return WinBitmap;
    case MacUnicodeText:
        return WinUnicodeText;
    default:
        return 0;
    }
}

unsigned int WinToMacClipboardFormat(unsigned int format)
{
    switch (format) {
    case WinUnicodeText:
        return MacUnicodeText;
    case WinBitmap:
        return MacPicture;
    case WinText:
        return MacText;
    default:
        return 0;
    }
}

bool IsCustomClipboardFormat(unsigned int format)
{
    // The mask keeps all bits above the low fourteen, so 0xC001 matches but 0x1C001 does not.
    return (format & 0xFFFFC000u) == 0xC000u;
}

std::string MacToWinStringConvert(std::string const& text)
{
    return toCrLf(text);
}

std::u16string MacToWinUnicodeStringConvert(std::u16string const& text)
{
    return toCrLf(text);
}

std::string WinToMacStringConvert(std::string const& text)
{
    return withoutCr(text);
}

std::u16string WinToMacUnicodeStringConvert(std::u16string const& text)
{
    return withoutCr(text);
}

std::u16string utf8ToUtf16(std::string const& text)
{
    std::u16string out;
    for (char32_t c : decodeUtf8(text)) {
        if (c >= 0x10000) {
            // Splits the remaining twenty bits into two halves: U+1F600 leaves 0xF600, which gives
            // 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string const& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Steps over the low half, which would otherwise be taken for an unpaired surrogate
            // and add a replacement.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; the five bytes the code page leaves
// unassigned stand for the C1 control of the same number, as Windows converts them.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t windows1252Character(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : byte;
}

// The byte of a character in Windows-1252; none for a character the code page lacks.
std::optional<unsigned char> windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    // U+0080 to U+009F also end up here; just the five that stand in the table find a byte.
    for (unsigned char i = 0; i < 32; ++i)
        if (Windows1252High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

}  // namespace

std::string windows1252ToUtf8(std::string const& text)
{
    std::string out;
    for (char c : text)
        appendUtf8(out, windows1252Character(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToWindows1252(std::string const& text)
{
    std::string out;
    for (char32_t c : decodeUtf8(text))
        out.push_back(static_cast<char>(windows1252Byte(c).value_or('?')));
    return out;
}

std::vector<unsigned char> unitsToBytes(std::u16string const& units)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        // Shifting instead of copying memory fixes the byte order whatever the machine: 0x20AC
        // becomes AC 20.
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

std::u16string bytesToUnits(std::vector<unsigned char> const& bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

}  // namespace clipboard
