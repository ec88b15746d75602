// The session thread's connection dialog is the program's own: it offers the address the user
// confirmed last (the file under HOME), which a stand-in would not know.

#include "app/macos/ConnectionDialogSlot.h"

#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ConnectionDialogSlot, MakesTheProgramsDialog)
{
    ScratchDirectory scratch;
    std::string const home = scratch.path("home");
    std::filesystem::create_directories(home + "/.zu-vovezu");
    std::string const address = "host-a\nhost-b";
    writeFileBytes(home + "/.zu-vovezu/lastServer", std::vector<unsigned char>(address.begin(), address.end()));
    ScopedEnvironment homeVariable("HOME", home.c_str());

    std::unique_ptr<SessionConnectionDialog> dialog = makeConnectionDialog();
    ASSERT_NE(dialog, nullptr);
    char program[] = "/opt/corvane/zu-vovezu";
    char* argv[] = {program, nullptr};
    dialog->init(argv, 1);
    EXPECT_STREQ(dialog->getServerAddress(), "host-a");
}

} // namespace
