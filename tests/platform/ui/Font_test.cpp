/*
 * Compares the font file found for Arial with fontconfig's own answer and checks that the shared
 * standard font gives plausible measures.
 */
#include "platform/ui/Font.h"
#include "platform/ui/FontLocator.h"

#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Font, ArialIsTheFileFcMatchNames)
{
    auto const out = toolOutput({"fc-match", "-f", "%{file}", "Arial:weight=regular:slant=roman"});
    // The format prints the path without a newline, so the output can be compared untrimmed.
    std::string const expected(out.begin(), out.end());
    EXPECT_EQ(ui::fontFileForFamily("Arial"), expected);
    EXPECT_NE(expected.find("LiberationSans-Regular"), std::string::npos) << expected;
}

TEST(Font, StandardFontMeasuresText)
{
    ui::Font& font = ui::Font::standard();
    EXPECT_EQ(&font, &ui::Font::named("Arial", 14));
    EXPECT_GT(font.lineHeight(), 14);
    EXPECT_EQ(font.width(""), 0);
    EXPECT_GT(font.width("WW"), font.width("W"));
}

} // namespace
