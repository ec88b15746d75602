// Host cursor pictures: the pure builder (colour and monochrome cursors, sources it must refuse)
// (the SDL cursors made from them are tested on an X display, screen/CursorsXvfb_test.cpp).

#include "dc/SDL/CursorPicture.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

CursorSource Source(const std::vector<std::uint32_t>& pixels, long width, long height)
{
    return CursorSource{pixels.data(), width, height, width};
}

TEST(CursorPictures, AColourCursorIsClearWhereTheMaskHasColourBits)
{
    // Mask: clear, a low colour bit, alpha only (counts as clear), white.
    const std::vector<std::uint32_t> mask{0x00000000, 0x00000001, 0xFF000000, 0x00FFFFFF};
    const std::vector<std::uint32_t> colour{0x00112233, 0x80445566, 0x00778899, 0x00AABBCC};
    const auto picture = BuildCursorPicture(Source(mask, 2, 2), Source(colour, 2, 2));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0xFF112233, 0, 0xFF778899, 0}));
}

TEST(CursorPictures, AMonochromeCursorIsTheTopHalfCombinedWithTheBottomHalf)
{
    // 2 x 4: AND half above, XOR half below. AND+XOR black, AND alone clear, XOR alone white,
    // neither black.
    const std::vector<std::uint32_t> masks{0x00FFFFFF, 0x00FFFFFF, 0x00000000, 0x00000000,
                                           0x00FFFFFF, 0x00000000, 0x00FFFFFF, 0x00000000};
    const auto picture = BuildCursorPicture(Source(masks, 2, 4), std::nullopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0xFF000000, 0, 0xFFFFFFFF, 0xFF000000}));

    const std::vector<std::uint32_t> large(32 * 64, 0);
    const auto tall = BuildCursorPicture(Source(large, 32, 64), std::nullopt);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->width, 32);
    EXPECT_EQ(tall->height, 32);
}

TEST(CursorPictures, SourcesThatCannotFillThePictureGiveNone)
{
    const std::vector<std::uint32_t> four(4, 0), two(2, 0), one(1, 0);
    struct Case {
        const char* what;
        CursorSource mask;
        std::optional<CursorSource> colour;
    } cases[] = {
        {"mask smaller than the colour picture", Source(two, 2, 1), Source(four, 2, 2)},
        {"mask narrower than the colour picture", Source(two, 1, 2), Source(four, 2, 2)},
        {"mask without pixels", CursorSource{nullptr, 2, 2, 2}, Source(four, 2, 2)},
        {"colour without pixels", Source(four, 2, 2), CursorSource{nullptr, 2, 2, 2}},
        {"empty colour picture", Source(four, 2, 2), Source(four, 0, 2)},
        {"monochrome of one row", Source(one, 1, 1), std::nullopt},
        {"monochrome without pixels", CursorSource{nullptr, 2, 4, 2}, std::nullopt},
        {"rows shorter than the width", CursorSource{four.data(), 2, 2, 1}, std::nullopt},
        {"negative size", Source(four, -2, 2), Source(four, -2, 2)},
        {"larger than any cursor", CursorSource{four.data(), 4096, 4096, 4096}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(BuildCursorPicture(c.mask, c.colour)) << c.what;
}

} // namespace
