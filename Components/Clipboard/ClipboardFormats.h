#pragma once
// Clipboard formats on both sides and the text conversions between them. The pasteboard side
// numbers its kinds 1 plain text, 2 picture, 3 Unicode text; the host uses the Windows format
// numbers 1 text, 8 device-independent bitmap, 13 Unicode text. Host texts end with a zero
// byte or unit and end lines with CR LF; Unicode units are little-endian on the wire.

#include <string>
#include <vector>

namespace clipboard {

constexpr unsigned int MacText = 1;
constexpr unsigned int MacPicture = 2;
constexpr unsigned int MacUnicodeText = 3;

constexpr unsigned int WinText = 1;
constexpr unsigned int WinBitmap = 8;
constexpr unsigned int WinUnicodeText = 13;

// 1 -> 1, 2 -> 8, 3 -> 13, anything else 0.
unsigned int MacToWinClipboardFormat(unsigned int kind);
// 13 -> 3, 8 -> 2, 1 -> 1, anything else 0.
unsigned int WinToMacClipboardFormat(unsigned int format);
// The host's registered formats (0xC000 to 0xFFFF), which travel with their names.
bool IsCustomClipboardFormat(unsigned int format);

// Towards the host: every LF that has no CR on either side becomes CR LF; everything else,
// the final zero included, is copied.
std::string MacToWinStringConvert(std::string const& text);
std::u16string MacToWinUnicodeStringConvert(std::u16string const& text);
// Towards the desktop: every CR is dropped and the text ends at its first zero.
std::string WinToMacStringConvert(std::string const& text);
std::u16string WinToMacUnicodeStringConvert(std::u16string const& text);

// UTF-8 and UTF-16 of the same text; malformed input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string const& text);
std::string utf16ToUtf8(std::u16string const& text);
// Plain host text is 8-bit in the Windows code page 1252 (0x80 is the euro sign).
std::string windows1252ToUtf8(std::string const& text);
// Characters the code page lacks become '?'.
std::string utf8ToWindows1252(std::string const& text);

// Unicode units to and from their little-endian bytes (an odd last byte is ignored).
std::vector<unsigned char> unitsToBytes(std::u16string const& units);
std::u16string bytesToUnits(std::vector<unsigned char> const& bytes);

}  // namespace clipboard
