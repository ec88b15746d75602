// The input handler's pure parts: UTF-8 decoding (Python's decoder the oracle for well-formed
// text), the host key codes of SDL scan codes, and the input method's key codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dc/SDL/EventHandlerSDL.h"

namespace {

// Calls the decoder twice, as its users must: once without a buffer to learn the count and once to
// write. The extra element behind the result holds 0x7777, which shows both a write past the count
// and a terminator, since the decoder is expected to add none.
std::vector<unsigned long> decode(const std::string& utf8)
{
    const std::size_t count = EventHandlerSDL::UTF8_to_wchar(utf8.c_str(), nullptr);
    std::vector<wchar_t> out(count + 1, L'\x7777');
    EXPECT_EQ(EventHandlerSDL::UTF8_to_wchar(utf8.c_str(), out.data()), count) << "both passes agree";
    EXPECT_EQ(out[count], L'\x7777') << "nothing written past the count";
    return std::vector<unsigned long>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
}

// Turns pairs of hex digits into bytes, so "c3a5" becomes C3 A5. An odd digit at the end is
// ignored, and writing the condition as i + 1 < size() also covers the empty string without
// unsigned wrap-around.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(InputText, DecodingMatchesPythonsDecoder)
{
    // The path is relative, so the test has to run in the directory that contains data.
    std::ifstream in("data/utf8_wchar.txt");
    ASSERT_TRUE(in) << "data/utf8_wchar.txt";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        // A line is the text's bytes in hex, a colon, and the expected code points in hex
        // separated by blanks. For instance, e282ac before the colon goes with 20ac after it.
        // Nothing after the colon means an empty result.
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        std::istringstream points(line.substr(colon + 1));
        std::vector<unsigned long> expected;
        std::string point;
        while (points >> point)
            expected.push_back(std::stoul(point, nullptr, 16));
        EXPECT_EQ(decode(fromHex(line.substr(0, colon))), expected) << line;
        ++cases;
    }
    // Guards against an empty or shortened data file, with which the loop would pass without
    // testing much.
    EXPECT_GT(cases, 100);
}

TEST(InputText, MalformedTextDecodesByTheLeadAndContinuationRule)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<unsigned long> expected;
    };
    // A lead byte's payload bits start a value and each continuation adds six: C3 alone gives 0xC3
    // & 0x1F = 0x03, and E2 82 gives (2 << 6) | 2 = 0x82. F4 90 80 80 comes to 0x110000, above the
    // last code point, and is left out. The literals are split before a letter because a hex
    // escape would otherwise take in the following a, b or c as another digit.
    const std::vector<Case> cases = {
        {"stray_continuation_first", "\x80" "a", {0x61}},
        {"lead_at_the_end", "\xC3", {0x03}},
        {"lead_before_a_letter", "\xC3" "a", {0x03, 0x61}},
        {"truncated_three_bytes", "\xE2\x82", {0x82}},
        {"above_the_last_code_point", "\xF4\x90\x80\x80" "b", {0x62}},
        {"five_byte_form", "\xF8\x88\x80\x80\x80", {}},
        {"long_continuation_run_stays_out", "\xC3" + std::string(40, '\x80') + "c", {0x63}},
        {"overlong_zero", "\xC0\x80", {0}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.utf8), c.expected) << c.name;
    EXPECT_EQ(EventHandlerSDL::UTF8_to_wchar(nullptr, nullptr), 0u);

    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 24, '\0');
        // Values run from 1 to 255; a zero byte would end the C string early and leave the rest
        // untested.
        for (char& byte : bytes)
            byte = static_cast<char>(1 + random() % 255);
        // Besides the range, the checks inside decode() apply to each random string: both passes
        // must agree and nothing may follow the count.
        for (unsigned long point : decode(bytes))
            EXPECT_LE(point, 0x10FFFFu);
    }
}

TEST(InputText, InputMethodKeyCodes)
{
    struct Case {
        wchar_t c;
        bool asCharacter;
        long code;
    };
    // Where the result is true, the character is to be sent as such and the code must stay
    // untouched, hence -1. Letters give the same code in either case: a and A are both 0x1E41. The
    // -5 tests the lower bound, as wchar_t can be signed.
    const Case cases[] = {{L'a', false, 0x1E41}, {L'A', false, 0x1E41}, {L'z', false, 0x2C5A}, {L'\t', false, 0x0F09},
                          {L' ', false, 0x3920}, {L'1', true, -1},     {L'.', true, -1},     {0x7F, true, -1},
                          {0xE5, true, -1},      {0x20AC, true, -1},   {-5, true, -1}};
    for (const Case& c : cases) {
        long code = -1;
        EXPECT_EQ(EventHandlerSDL::ClientIME_SendAsUnicode(c.c, code), c.asCharacter) << static_cast<long>(c.c);
        EXPECT_EQ(code, c.code) << static_cast<long>(c.c);
    }
}

TEST(InputText, HostKeyCodes)
{
    struct Case {
        int scancode;
        int mod;
        long code;
        long flags;
        bool keypad;
    };
    // A code of 0 means that the key sends nothing itself: A alone or with Shift arrives as text,
    // while Control, Alt or GUI gives it 0x1E41. Return and the keypad's Enter share 0x1C0D and
    // are told apart by the keypad mark, just as left and right Control share 0x1D11 and differ in
    // the flags. The last rows are scan codes without an entry, including values outside SDL's
    // range on both sides.
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, 0, 0x1C0D, 0, false},         {SDL_SCANCODE_ESCAPE, 0, 0x011B, 0, false},
        {SDL_SCANCODE_TAB, KMOD_LCTRL, 0x0F09, 0, false},   {SDL_SCANCODE_A, 0, 0, 0, false},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0, 0, false},         {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E41, 0, false},
        {SDL_SCANCODE_Z, KMOD_RALT, 0x2C5A, 0, false},      {SDL_SCANCODE_C, KMOD_RGUI, 0x2E43, 0, false},
        {SDL_SCANCODE_1, KMOD_LCTRL, 0x0231, 0, false},     {SDL_SCANCODE_9, KMOD_LCTRL, 0x0A39, 0, false},
        {SDL_SCANCODE_0, KMOD_LCTRL, 0x0B30, 0, false},     {SDL_SCANCODE_CAPSLOCK, 0, 0x3A14, 0, false},
        {SDL_SCANCODE_CAPSLOCK, KMOD_LALT, 0, 0, false},    {SDL_SCANCODE_F1, 0, 0x3B70, 0, false},
        {SDL_SCANCODE_F10, 0, 0x4479, 0, false},            {SDL_SCANCODE_F11, 0, 0x577A, 0, false},
        {SDL_SCANCODE_F12, KMOD_LCTRL, 0x587B, 0, false},   {SDL_SCANCODE_PRINTSCREEN, 0, 0x372C, 0, false},
        {SDL_SCANCODE_PAUSE, 0, 0x4513, 0, false},          {SDL_SCANCODE_UP, 0, 0x4826, 0, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0, 0x4590, 0, false},   {SDL_SCANCODE_APPLICATION, 0, 0x5D5D, 0, false},
        {SDL_SCANCODE_KP_DIVIDE, 0, 0x356F, 0, true},       {SDL_SCANCODE_KP_ENTER, 0, 0x1C0D, 0, true},
        {SDL_SCANCODE_KP_1, KMOD_LCTRL, 0x4F61, 0, true},   {SDL_SCANCODE_KP_0, 0, 0x5260, 0, true},
        {SDL_SCANCODE_KP_PERIOD, 0, 0x536E, 0, true},       {SDL_SCANCODE_LCTRL, 0, 0x1D11, 0, false},
        {SDL_SCANCODE_LSHIFT, 0, 0x2A10, 0, false},         {SDL_SCANCODE_LALT, 0, 0x3812, 0, false},
        {SDL_SCANCODE_LGUI, 0, 0x1D11, 0, false},           {SDL_SCANCODE_RCTRL, 0, 0x1D11, 1, false},
        {SDL_SCANCODE_RSHIFT, 0, 0x3610, 0, false},         {SDL_SCANCODE_RALT, 0, 0x3812, 1, false},
        {SDL_SCANCODE_RGUI, 0, 0x1D11, 1, false},           {SDL_SCANCODE_SPACE, 0, 0, 0, false},
        {SDL_SCANCODE_NONUSBACKSLASH, KMOD_LCTRL, 0, 0, false}, {SDL_SCANCODE_F13, 0, 0, 0, false},
        {SDL_SCANCODE_MUTE, 0, 0, 0, false},                {232, 0, 0, 0, false},
        {512, 0, 0, 0, false},                              {-1, 0, 0, 0, false},
    };
    // The outputs start from 0 and false for each case, so a value left by the previous key cannot
    // pass for a result.
    for (const Case& c : cases) {
        long flags = 0;
        bool keypad = false;
        EXPECT_EQ(EventHandlerSDL::GetHostKeyCode(c.scancode, c.mod, flags, keypad), c.code) << c.scancode;
        EXPECT_EQ(flags, c.flags) << c.scancode;
        EXPECT_EQ(keypad, c.keypad) << c.scancode;
    }
}

} // namespace
