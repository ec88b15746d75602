#pragma once
// Wide text to and from UTF-8, one to four bytes per character. Decoding is strict: overlong
// forms, surrogates, code points above U+10FFFF and bad continuation bytes are malformed.

#include "jutl/UTL_String.h"

class UTF8String : public UTL_String {
public:
    explicit UTF8String(const wchar_t* text);
    // Decodes the UTF-8 text; throws UTL_Exception 11 for a malformed sequence.
    explicit UTF8String(const char* utf8);

    // Encodes the text into target (no terminator); the number of bytes, or -1 (0xFFFFFFFF)
    // when a character does not fit in size bytes or is not a Unicode scalar value.
    int write(unsigned char* target, int size) const;

    // One character from at most size bytes: the bytes used, or -1 when malformed.
    static int decodeChar(wchar_t* out, const unsigned char* source, int size);
    // One character into at most size bytes: the bytes written, or -1.
    static int encodeChar(wchar_t c, unsigned char* target, int size);
};
