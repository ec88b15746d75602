#pragma once
// The dialogs' test fixture: a private HOME (so that the last-address file lands in it), the
// user event types registered, and the resources read from the source tree.

#include "platform/bundle/Bundle.h"
#include "tests/clwdll/MAC/support/DialogRun.h"
#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

class DialogFixture : public ::testing::Test {
protected:
    // The program path the dialog is shown for: its files go to HOME/.zu-vovezu.
    static constexpr char const* program = "/opt/corvane/zu-vovezu";

    void SetUp() override
    {
        registerEventTypes();
        Bundle::useResourceDirectory(PROJECT_SOURCE_DIR "/resources");
        std::filesystem::create_directories(m_home);
    }
    void TearDown() override { Bundle::useResourceDirectory(""); }

    std::string lastServerPath() const { return m_home + "/.zu-vovezu/lastServer"; }
    void removeLastServer() { std::filesystem::remove_all(m_home + "/.zu-vovezu"); }
    void writeLastServer(std::string const& bytes)
    {
        std::filesystem::create_directories(m_home + "/.zu-vovezu");
        writeFileBytes(lastServerPath(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // The file's bytes; nothing when there is no file.
    std::optional<std::string> lastServer() const
    {
        if (!std::filesystem::exists(lastServerPath()))
            return std::nullopt;
        auto const bytes = readFileBytes(lastServerPath());
        return std::string(bytes.begin(), bytes.end());
    }

    ScratchDirectory m_scratch;
    std::string const m_home = m_scratch.path("home");
    ScopedEnvironment m_homeVariable{"HOME", m_home.c_str()};
};
