// The hooks the program installs for the display before its loop: the brander's strings as the
// display's keyboard reads them.

#include "app/macos/DisplayHooks.h"
#include "clwdll/MAC/BaseWindowRequest.h"
#include "dc/SDL/WorkAreaPlacement.h"
#include "dc/ProductBranderHook.h"
#include "pbr/VRpbr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DisplayHooks, TheDisplayReadsTheProductBrandersStrings)
{
    installDisplayHooks();
    // Setting a new fitter hands back the previous one, so this both checks the installed hook and
    // removes it.
    EXPECT_EQ(SetBaseWindowFitter(nullptr), &DCFitWindowIntoWorkArea) << "the base window is fitted into the work area";
    const DCBranderStringGetter getter = GetDCBranderStringGetter();
    ASSERT_EQ(getter, &readProductBranderString);
    VRpbr* brander = VRpbr::getProductBrander(0);
    ASSERT_NE(brander, nullptr);
    const std::string product = brander->getString(VRpbr::ProductName);
    // The "cut" case needs a name longer than three characters, or nothing would be cut.
    ASSERT_GT(product.size(), 3u);
    struct Case {
        const char* name;
        unsigned int id;
        unsigned long size;
        std::string expected;
    };
    // Size counts the terminator: a size of 4 leaves three characters. An id outside the table
    // still succeeds and gives empty text.
    const Case cases[] = {
        {"product", VRpbr::ProductName, 64, product},
        {"firm", VRpbr::FirmShortName, 64, brander->getString(VRpbr::FirmShortName)},
        {"cut", VRpbr::ProductName, 4, product.substr(0, 3)},
        {"beyond_the_table", VRpbr::LastStringId + 1, 64, ""},
        {"no_such_id", 0xFFFFFFFFu, 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        // With the buffer full of x, a terminator the getter failed to write would show up as
        // extra characters.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_TRUE(getter(c.id, buffer, c.size));
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    // Nothing to write into: the brander is there, and nothing is touched.
    char untouched = 'x';
    // With size 0 not even a terminator may be written.
    EXPECT_TRUE(getter(VRpbr::ProductName, &untouched, 0));
    EXPECT_EQ(untouched, 'x');
    EXPECT_TRUE(getter(VRpbr::ProductName, nullptr, 64));
    // The getter is global, so it is taken out again for tests that follow.
    SetDCBranderStringGetter(nullptr);
}

} // namespace
