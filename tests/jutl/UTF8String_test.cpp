/*
 * Compares the UTF-8 conversions with verdicts that Python's codec gave for a file of byte
 * sequences. Each valid case is decoded and encoded back, and each invalid one must throw. The
 * same cases then go through UTL_String, whose conversion follows the locale and is allowed to be
 * more lenient above U+10FFFF. Single characters and short buffers are tested directly at the end.
 */
#include "jutl/UTF8String.h"
#include "jutl/UTL_Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the fixture: hex names the case in failure messages, bytes is the same data decoded,
// and text is the expected result, empty when the line lists no code points.
struct OracleCase {
    bool valid;
    std::string hex;
    std::string bytes;
    std::wstring text;
};

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The cases Python's strict UTF-8 codec decided (written by utf8_oracle.py).
std::vector<OracleCase> oracleCases()
{
    // A relative path, so the tests must run from the directory that holds fixtures.
    std::ifstream file("fixtures/utf8_oracle.txt");
    std::vector<OracleCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind, hex, points;
        fields >> kind >> hex >> points;
        OracleCase c{kind == "ok", hex, fromHex(hex), {}};
        std::istringstream list(points);
        std::string point;
        while (std::getline(list, point, ','))
            c.text += static_cast<wchar_t>(std::stoul(point, nullptr, 16));
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string encoded(const std::wstring& text)
{
    // Four bytes are the most a character can need, and the extra one keeps the buffer from being
    // empty for empty text.
    std::vector<unsigned char> buffer(text.size() * 4 + 1);
    const int n = UTF8String(text.c_str()).write(buffer.data(), static_cast<int>(buffer.size()));
    return n < 0 ? std::string("<fail>") : std::string(buffer.begin(), buffer.begin() + n);
}

TEST(UTF8String, AgreesWithPythonsCodec)
{
    const std::vector<OracleCase> cases = oracleCases();
    // A file that cannot be opened yields no cases and the loop would pass without testing
    // anything; this stops it.
    ASSERT_GT(cases.size(), 1000u);
    size_t valid = 0;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.hex);
        if (c.valid) {
            ++valid;
            EXPECT_EQ(std::wstring(UTF8String(c.bytes.c_str()).w_str()), c.text);
            EXPECT_EQ(encoded(c.text), c.bytes);
        } else {
            // Stays 0 if nothing is thrown, so accepting bad input fails the check for 11.
            int code = 0;
            try {
                UTF8String decoded(c.bytes.c_str());
            } catch (const UTL_Exception& e) {
                code = e.getCode();
            }
            EXPECT_EQ(code, 11);
        }
    }
    EXPECT_GT(valid, 500u);
}

// Four-byte forms of values above U+10FFFF, which glibc's UTF-8 locale accepts (they convert back
// to the same bytes, so nothing is lost).
bool aboveUnicode(const std::string& bytes)
{
    // F4 8F BF BF is U+10FFFF, the last code point, so F4 followed by 0x90 or more lies above it,
    // as does any lead from F5 to F7.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const auto second = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    return bytes.size() == 4 && ((lead == 0xF4 && second >= 0x90) || (lead >= 0xF5 && lead <= 0xF7));
}

TEST(UTF8String, NarrowConversionOfTheLocaleAgreesWithPythonsCodec)
{
    for (const OracleCase& c : oracleCases()) {
        SCOPED_TRACE(c.hex);
        const UTL_String narrow(c.bytes.c_str());
        if (c.valid) {
            EXPECT_EQ(std::wstring(narrow.w_str()), c.text);
        } else if (!aboveUnicode(c.bytes)) {
            // Here the constructor accepts the bytes and w_str is what throws, whereas UTF8String
            // already throws when constructed.
            EXPECT_THROW(narrow.w_str(), UTL_Exception);
        }
    }
}

TEST(UTF8String, SingleCharactersAndRoomChecks)
{
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    wchar_t c = 0;
    EXPECT_EQ(UTF8String::decodeChar(&c, euro, 3), 3);
    EXPECT_EQ(c, 0x20AC);
    // The lead byte asks for three bytes and two are there, so the decoder refuses instead of
    // reading on.
    EXPECT_EQ(UTF8String::decodeChar(&c, euro, 2), -1);
    EXPECT_EQ(UTF8String::decodeChar(&c, euro, 0), -1);

    unsigned char out[4] = {};
    EXPECT_EQ(UTF8String::encodeChar(0x20AC, out, 3), 3);
    EXPECT_EQ(UTF8String::encodeChar(0x20AC, out, 2), -1);
    EXPECT_EQ(UTF8String::encodeChar(0x1D11E, out, 4), 4);
    EXPECT_EQ(UTF8String::encodeChar(0x1D11E, out, 3), -1);
    EXPECT_EQ(UTF8String::encodeChar(static_cast<wchar_t>(0xD800), out, 4), -1);
    // The first value past U+10FFFF.
    EXPECT_EQ(UTF8String::encodeChar(static_cast<wchar_t>(0x110000), out, 4), -1);

    unsigned char small[5];
    // Two ASCII bytes and three for the euro sign fill the buffer exactly; write adds no
    // terminator.
    EXPECT_EQ(UTF8String(L"ab\u20ac").write(small, 5), 5);
    EXPECT_EQ(UTF8String(L"ab\u20ac").write(small, 4), -1);
    // The failure value -1 reads as all ones when a caller keeps the result as unsigned.
    EXPECT_EQ(static_cast<unsigned int>(UTF8String(L"ab\u20ac").write(small, 4)), 0xFFFFFFFFu);
    EXPECT_EQ(UTF8String(L"").write(small, 0), 0);
    EXPECT_EQ(UTF8String(static_cast<const char*>(nullptr)).length(), 0u);
}

} // namespace
