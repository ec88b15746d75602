/*
 * Holds a text as bytes or as wide characters and converts to the other form on demand. m_width
 * tells which of m_narrow and m_wide is the real text and m_length counts its units; the other
 * member is a cache, valid only while m_converted is set. Changes go through setNarrow, setWide,
 * reset or the move assignment, which keep these fields in step. Because narrow() and wide() fill
 * the cache even on a const object, threads that share one need a common lock.
 */
#include "jutl/UTL_String.h"

#include "jutl/LookAlikes.h"
#include "jutl/UTL_Exception.h"
#include "jutl/WideFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// m_width holds one of these two, and length() takes the same values as its unit.
constexpr long kNarrow = 1;
constexpr long kWide = 4;

using LoadStringFunction = int (*)(unsigned int id, wchar_t* buffer, int size);

// Converts in two passes, the first only measuring. The length -1 makes both passes stop at the
// first null and count the terminator, which the result leaves out. A failed measurement throws 1,
// a second pass that disagrees with it 9.
std::wstring toWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int needed = MultiByteToWideChar(0, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0)
        throw UTL_Exception(1);
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    if (MultiByteToWideChar(0, 0, text.c_str(), -1, buffer.data(), needed) != needed)
        throw UTL_Exception(9);
    return std::wstring(buffer.data(), static_cast<size_t>(needed - 1));
}

// The reverse of toWide with the same two passes; its failures throw 13 and 14.
std::string toNarrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int needed = WideCharToMultiByte(0, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0)
        throw UTL_Exception(13);
    std::vector<char> buffer(static_cast<size_t>(needed));
    if (WideCharToMultiByte(0, 0, text.c_str(), -1, buffer.data(), needed) != needed)
        throw UTL_Exception(14);
    return std::string(buffer.data(), static_cast<size_t>(needed - 1));
}

template <typename Ch>
std::basic_string<Ch> trimmed(const std::basic_string<Ch>& text)
{
    // Only tab, newline and space count; a carriage return stays.
    auto isSpace = [](Ch c) { return c == Ch('\t') || c == Ch('\n') || c == Ch(' '); };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

template <typename Ch>
std::basic_string<Ch> escaped(const std::basic_string<Ch>& text, const std::basic_string<Ch>& specials)
{
    std::basic_string<Ch> out;
    out.reserve(text.size());
    for (Ch c : text) {
        if (specials.find(c) != std::basic_string<Ch>::npos)
            out += Ch('\\');
        out += c;
    }
    return out;
}

// The order of the markers decides, not their place in the text: for "a;b#c" and the markers "#;"
// the "#" is found first and the cut is at 3. Without a marker the whole length is returned, so
// nothing is cut.
template <typename Ch>
size_t cutAtFirstMarker(const std::basic_string<Ch>& text, const std::basic_string<Ch>& markers)
{
    for (Ch marker : markers) {
        const size_t at = text.find(marker);
        if (at != std::basic_string<Ch>::npos)
            return at;
    }
    return text.size();
}

// Both string types report a miss as the same size_t value, which becomes the class's own npos
// here.
unsigned long toPosition(size_t pos)
{
    return pos == std::string::npos ? UTL_String::npos : static_cast<unsigned long>(pos);
}

// Searches backwards from the end of the text and then rejects a match that starts before pos:
// "bc" in "abcabc" gives 4 for pos 2 and npos for pos 5.
template <typename Ch>
unsigned long findLastNotBefore(const std::basic_string<Ch>& text, const std::basic_string<Ch>& what,
                                unsigned long pos)
{
    const size_t at = text.rfind(what);
    return at == std::basic_string<Ch>::npos || at < pos ? UTL_String::npos : static_cast<unsigned long>(at);
}

template <typename Ch>
unsigned long findLastNotBefore(const std::basic_string<Ch>& text, Ch what, unsigned long pos)
{
    return findLastNotBefore(text, std::basic_string<Ch>(1, what), pos);
}

// The result is narrow whatever the source was. The map sees one byte at a time, passed as
// unsigned char because tolower and toupper are undefined for other negative values than EOF.
UTL_String withBytesMapped(std::string text, int (*map)(int))
{
    for (char& c : text)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return UTL_String(text.c_str());
}

// Iterative matcher: on a mismatch after "*", the star takes one more character.
bool wildcardMatches(const std::string& text, const std::string& pattern)
{
    size_t t = 0;
    size_t p = 0;
    size_t starP = std::string::npos;
    size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string::npos) {
            // For "abcb" and "a*b" the star first takes nothing and "b" matches at 1, but the
            // pattern is used up at "c". Going back here, the star takes "b", then "c", and the
            // last "b" completes the match.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

UTL_String::UTL_String() : m_length(0), m_width(kNarrow), m_converted(false) {}

UTL_String::UTL_String(const char* text) : UTL_String()
{
    if (text != nullptr)
        setNarrow(text);
}

UTL_String::UTL_String(const wchar_t* text) : UTL_String()
{
    if (text != nullptr)
        setWide(text);
}

UTL_String::UTL_String(int value) : UTL_String()
{
    setNarrow(std::to_string(value));
}

// The size counts the terminator, so at most size - 1 characters stay: with size 8 a result of ten
// characters keeps seven. A size of 0, a null format or a formatting error leaves the string
// empty.
UTL_String::UTL_String(unsigned long size, const char* format, ...) : UTL_String()
{
    if (size == 0 || format == nullptr)
        return;
    std::vector<char> buffer(size);
    va_list args;
    va_start(args, format);
    // Returns the full length the text would have had, not what was stored, hence the minimum
    // below.
    const int n = std::vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    if (n > 0)
        setNarrow(std::string(buffer.data(), std::min<size_t>(static_cast<size_t>(n), size - 1)));
}

UTL_String::UTL_String(unsigned long size, const wchar_t* format, ...) : UTL_String()
{
    if (size == 0 || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::wstring text = UTL_FormatWide(format, args);
    va_end(args);
    // The text was formatted in full, so the limit of size - 1 characters is applied afterwards.
    if (text.size() > size - 1)
        text.resize(size - 1);
    setWide(std::move(text));
}

UTL_String::UTL_String(void* module, unsigned int id, int size) : UTL_String()
{
    // A result of 0 alone is no failure, since the resource may be an empty text; loadString
    // clears the last error first, so a value other than 0 comes from this load.
    if (loadString(module, id, size) == 0 && GetLastError() != 0)
        throw UTL_Exception(7);
}

UTL_String::UTL_String(const UTL_String& other) : UTL_String()
{
    copy(other);
}

UTL_String::UTL_String(UTL_String&& other) noexcept : UTL_String()
{
    *this = std::move(other);
}

UTL_String::~UTL_String() = default;

UTL_String& UTL_String::operator=(const UTL_String& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

// An empty source only resets the target. Otherwise the cached conversion moves along with the
// text, and the source is reset because moved-from strings have unspecified contents that would no
// longer fit its m_length.
UTL_String& UTL_String::operator=(UTL_String&& other) noexcept
{
    if (this != &other && other.m_length == 0) {
        reset();
    } else if (this != &other) {
        m_wide = std::move(other.m_wide);
        m_narrow = std::move(other.m_narrow);
        m_length = other.m_length;
        m_width = other.m_width;
        m_converted = other.m_converted;
        other.reset();
    }
    return *this;
}

// Takes over only the real text, not the cached conversion. An empty source gives an empty narrow
// string, even when it was wide.
void UTL_String::copy(const UTL_String& other)
{
    if (this == &other)
        return;
    if (other.m_length == 0)
        reset();
    else if (other.m_width == kWide)
        setWide(other.m_wide);
    else
        setNarrow(other.m_narrow);
}

// Bad arguments throw 2 and leave the text as it was; after that check the old text is gone, even
// when the load fails. A module without the loader function gives 0 with the last error 2.
unsigned long UTL_String::loadString(void* module, unsigned int id, int size)
{
    if (module == nullptr || size <= 0)
        throw UTL_Exception(2);
    reset();
    SetLastError(0);
    auto load = reinterpret_cast<LoadStringFunction>(GetProcAddress(module, "VRLoadStringW"));
    if (load == nullptr) {
        SetLastError(2);
        return 0;
    }
    // One more place than the loader is told of, so that the text is always terminated.
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    const int loaded = load(id, buffer.data(), size);
    // The loader's result is not taken at face value: a negative one counts as 0 and one above
    // size as size, so the copy stays inside the buffer.
    const size_t count = static_cast<size_t>(std::clamp(loaded, 0, size));
    setWide(std::wstring(buffer.data(), count));
    return m_length;
}

void UTL_String::reset()
{
    m_wide.clear();
    m_narrow.clear();
    m_length = 0;
    m_width = kNarrow;
    m_converted = false;
}

void UTL_String::setNarrow(std::string text)
{
    m_narrow = std::move(text);
    m_wide.clear();
    m_length = m_narrow.size();
    m_width = kNarrow;
    m_converted = false;
}

void UTL_String::setWide(std::wstring text)
{
    m_wide = std::move(text);
    m_narrow.clear();
    m_length = m_wide.size();
    m_width = kWide;
    m_converted = false;
}

// The reference points into this object and lasts only until its text changes. If the conversion
// throws, m_converted stays false and the next call tries again.
const std::string& UTL_String::narrow() const
{
    switch (m_width) {
    case kNarrow:
        return m_narrow;
    case kWide:
        if (!m_converted) {
            m_narrow = toNarrow(m_wide);
            m_converted = true;
        }
        return m_narrow;
    default:
        throw UTL_Exception(15);
    }
}

// Mirrors narrow(), with the same limits on the returned reference.
const std::wstring& UTL_String::wide() const
{
    switch (m_width) {
    case kWide:
        return m_wide;
    case kNarrow:
        if (!m_converted) {
            m_wide = toWide(m_narrow);
            m_converted = true;
        }
        return m_wide;
    default:
        throw UTL_Exception(15);
    }
}

const wchar_t* UTL_String::w_str() const
{
    return wide().c_str();
}

const char* UTL_String::c_str() const
{
    return narrow().c_str();
}

// Counts units of the requested form, not bytes, and may convert to do so. A unit other than 1 or
// 4 throws 15.
unsigned long UTL_String::length(unsigned long unit) const
{
    switch (unit) {
    case kWide:
        return static_cast<unsigned long>(wide().size());
    case kNarrow:
        return static_cast<unsigned long>(narrow().size());
    default:
        throw UTL_Exception(15);
    }
}

int UTL_String::atoi() const
{
    return std::atoi(c_str());
}

// The left side's width decides the result's, and the right side is converted to it. An empty
// string made by the default constructor is narrow, so adding wide text to it gives narrow text.
UTL_String UTL_String::concat(const UTL_String& other) const
{
    UTL_String result;
    if (m_width == kWide)
        result.setWide(m_wide + other.wide());
    else
        result.setNarrow(m_narrow + other.narrow());
    return result;
}

UTL_String& UTL_String::operator+=(const UTL_String& other)
{
    if (other.m_length != 0)
        *this = concat(other);
    return *this;
}

// Positions count in the stored form. A pos past the end gives an empty string, where the standard
// substr would throw.
UTL_String UTL_String::substr(unsigned long pos, unsigned long n) const
{
    UTL_String result;
    if (pos > m_length)
        return result;
    if (m_width == kWide)
        result.setWide(m_wide.substr(pos, n));
    else
        result.setNarrow(m_narrow.substr(pos, n));
    return result;
}

// Empty strings are equal whatever their widths. Texts of different widths are compared in their
// narrow forms.
bool UTL_String::operator==(const UTL_String& other) const
{
    if (m_length == 0 && other.m_length == 0)
        return true;
    if (this == &other)
        return true;
    if (m_width == other.m_width)
        return m_length == other.m_length && (m_width == kWide ? m_wide == other.m_wide : m_narrow == other.m_narrow);
    return narrow() == other.narrow();
}

// Compares in the width of the left side, converting the right one when needed.
bool UTL_String::operator<(const UTL_String& other) const
{
    if (m_width == kWide)
        return m_wide.compare(other.wide()) < 0;
    return m_narrow.compare(other.narrow()) < 0;
}

bool UTL_String::startsWith(const UTL_String& other) const
{
    const std::string& text = narrow();
    const std::string& prefix = other.narrow();
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool UTL_String::endsWith(const UTL_String& other) const
{
    const std::string& text = narrow();
    const std::string& suffix = other.narrow();
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// With count and start both 0 the whole texts must match. Otherwise n is the smallest of both
// lengths and a nonzero count, and up to n bytes from start are compared: "xabc" and "yabd" with
// count 2 and start 1 compare "ab" with "ab" and are equal. As n follows the shorter text, "ab"
// equals "abc" for count 5. A start above n counts as 0.
bool UTL_String::equal(const UTL_String& other, unsigned int count, unsigned int start) const
{
    const std::string& a = narrow();
    const std::string& b = other.narrow();
    if (count == 0 && start == 0)
        return a == b;
    size_t n = a.size();
    if (count != 0)
        n = std::min<size_t>(n, count);
    n = std::min(n, b.size());
    const size_t from = start > n ? 0 : start;
    return a.compare(from, n, b, from, n) == 0;
}

// A null pointer becomes an empty string here.
bool UTL_String::equal(const char* other, unsigned int count, unsigned int start) const
{
    return equal(UTL_String(other), count, start);
}

// Looks for other as a whole, not for one of its characters; the position counts in the stored
// form.
unsigned long UTL_String::findFirstOf(const UTL_String& other, unsigned long pos) const
{
    if (m_width == kWide)
        return toPosition(m_wide.find(other.wide(), pos));
    return toPosition(m_narrow.find(other.narrow(), pos));
}

unsigned long UTL_String::findLastOf(const UTL_String& other, unsigned long pos) const
{
    if (m_width == kWide)
        return findLastNotBefore(m_wide, other.wide(), pos);
    return findLastNotBefore(m_narrow, other.narrow(), pos);
}

// The search and its positions use the narrow form even for wide text, while substr counts in the
// stored form; the two differ once a character takes several bytes.
unsigned long UTL_String::findFirstOf(char c, unsigned long pos) const
{
    return toPosition(narrow().find(c, pos));
}

unsigned long UTL_String::findLastOf(char c, unsigned long pos) const
{
    return findLastNotBefore(narrow(), c, pos);
}

// Positions count wide characters here, even when the stored text is narrow.
unsigned long UTL_String::findFirstOf(wchar_t c, unsigned long pos) const
{
    return toPosition(wide().find(c, pos));
}

unsigned long UTL_String::findLastOf(wchar_t c, unsigned long pos) const
{
    return findLastNotBefore(wide(), c, pos);
}

UTL_String UTL_String::unQuote() const
{
    // At least two characters are needed, so that a lone quote is not taken for both ends. Only
    // one pair is removed, and text without a pair comes back unchanged.
    if (m_length > 1) {
        const bool quoted = m_width == kWide ? m_wide.front() == L'"' && m_wide.back() == L'"'
                                             : m_narrow.front() == '"' && m_narrow.back() == '"';
        if (quoted)
            return substr(1, m_length - 2);
    }
    return *this;
}

UTL_String UTL_String::TrimComment(const UTL_String& markers) const
{
    if (m_width == kWide)
        return substr(0, static_cast<unsigned long>(cutAtFirstMarker(m_wide, markers.wide())));
    return substr(0, static_cast<unsigned long>(cutAtFirstMarker(m_narrow, markers.narrow())));
}

UTL_String UTL_String::TrimWhitespace() const
{
    UTL_String result;
    if (m_width == kWide)
        result.setWide(trimmed(m_wide));
    else
        result.setNarrow(trimmed(m_narrow));
    return result;
}

// Works on the narrow form, so wide text comes back narrow.
UTL_String UTL_String::lowercase() const
{
    return withBytesMapped(narrow(), &std::tolower);
}

UTL_String UTL_String::uppercase() const
{
    return withBytesMapped(narrow(), &std::toupper);
}

// A backslash is itself escaped only when specials contains it: with only the quote as special,
// a"b becomes a\"b.
UTL_String UTL_String::escape(const UTL_String& specials) const
{
    UTL_String result;
    if (m_width == kWide)
        result.setWide(escaped(m_wide, specials.wide()));
    else
        result.setNarrow(escaped(m_narrow, specials.narrow()));
    return result;
}

bool UTL_String::wildcardMatch(const UTL_String& pattern) const
{
    return wildcardMatches(narrow(), pattern.narrow());
}

// A null left counts as empty text.
UTL_String operator+(const char* left, const UTL_String& right)
{
    return UTL_String(left) + right;
}

UTL_String operator+(const wchar_t* left, const UTL_String& right)
{
    return UTL_String(left) + right;
}
