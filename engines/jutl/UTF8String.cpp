/*
 * Converts between wide text and UTF-8 one character at a time. The constructor and write() loop
 * over decodeChar and encodeChar, which report how many bytes they used, and advance by that
 * number. A success is at least 1, so both loops end; a negative result stops them.
 */
#include "jutl/UTF8String.h"

#include "jutl/UTL_Exception.h"

#include <cstring>

namespace {

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

UTF8String::UTF8String(const wchar_t* text) : UTL_String(text) {}

// Null gives an empty string, and strlen ends the text at its first zero byte.
UTF8String::UTF8String(const char* utf8)
{
    if (utf8 == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    const int size = static_cast<int>(std::strlen(utf8));
    std::wstring text;
    for (int pos = 0; pos < size;) {
        wchar_t c = 0;
        const int used = decodeChar(&c, bytes + pos, size - pos);
        if (used < 0)
            throw UTL_Exception(11);
        text += c;
        pos += used;
    }
    setWide(std::move(text));
}

// On -1 the characters before the failing one are already in target.
int UTF8String::write(unsigned char* target, int size) const
{
    const std::wstring& text = wide();
    int pos = 0;
    for (wchar_t c : text) {
        const int used = encodeChar(c, target + pos, size - pos);
        if (used < 0)
            return -1;
        pos += used;
    }
    return pos;
}

int UTF8String::decodeChar(wchar_t* out, const unsigned char* source, int size)
{
    if (source == nullptr || size < 1)
        return -1;
    const unsigned char lead = source[0];
    int length = 0;
    unsigned int value = 0;
    // The allowed range of the second byte narrows for the leads that could start an overlong
    // form, a surrogate or a value above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        if (out != nullptr)
            *out = static_cast<wchar_t>(lead);
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 never get here, as they could only start overlong forms of values below 0x80.
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    // The size is tested first, so that source[1] is not read past the end.
    if (size < length || source[1] < low || source[1] > high)
        return -1;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(source[i]))
            return -1;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (source[i] & 0x3F);
    }
    if (out != nullptr)
        *out = static_cast<wchar_t>(value);
    return length;
}

int UTF8String::encodeChar(wchar_t c, unsigned char* target, int size)
{
    // A negative wchar_t becomes a huge unsigned value and fails the upper limit.
    const auto value = static_cast<unsigned int>(c);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || target == nullptr)
        return -1;
    const int length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (size < length)
        return -1;
    if (length == 1) {
        target[0] = static_cast<unsigned char>(value);
        return 1;
    }
    static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte, which takes the lowest six bits: 0x20AC gives AC, then 82, and the
    // lead becomes E0 | 2 = E2.
    for (int i = length - 1; i > 0; --i)
        target[i] = static_cast<unsigned char>(0x80 | ((value >> (6 * (length - 1 - i))) & 0x3F));
    target[0] = static_cast<unsigned char>(kLeadMarks[length] | (value >> (6 * (length - 1))));
    return length;
}
