// Starting the Python test host: its script is found from whatever folder the test program runs
// in (the dialog tests run in a folder one level deeper than the end-to-end ones), and a host
// that cannot start is an error that says why, not a port of -1 for the client to connect to.

#include "tests/e2e/support/PythonHost.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

class InFolder {
public:
    explicit InFolder(std::filesystem::path const& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(m_previous); }
    InFolder(InFolder const&) = delete;
    InFolder& operator=(InFolder const&) = delete;

private:
    std::filesystem::path m_previous;
};

TEST(PythonHostStart, TheHostStartsFromAnyFolderAndAFailedStartSaysWhy)
{
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.path("a/b/c"));
    InFolder elsewhere(scratch.path("a/b/c"));
    {
        PythonHost host({"--offer", "0x1a00"});
        EXPECT_GT(host.port(), 0);
        EXPECT_EQ(host.violations(), std::vector<std::string>{});
    }
    try {
        PythonHost host({"--no-such-option"});
        ADD_FAILURE() << "a host with a wrong option started on port " << host.port();
    } catch (std::runtime_error const& failure) {
        EXPECT_NE(std::string(failure.what()).find("unrecognized arguments: --no-such-option"), std::string::npos)
            << failure.what();
    }
}

} // namespace
