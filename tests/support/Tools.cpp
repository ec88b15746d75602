/*
 * Runs external tools, loads and saves whole files, and manages temporary directories; tool and
 * directory failures are non-fatal gtest expectations, so the helper carries on after one.
 */
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/process/ChildProcess.h"

std::vector<unsigned char> toolOutput(std::vector<std::string> const& arguments)
{
    ChildProcess tool;
    EXPECT_TRUE(tool.start(arguments, ChildProcess::PipeOutput)) << arguments[0];
    // Output is read before the wait, since a child blocked on a full pipe would never exit.
    std::string out = tool.readOutput();
    EXPECT_EQ(ChildProcess::exitCode(tool.wait()), 0) << arguments[0];
    return std::vector<unsigned char>(out.begin(), out.end());
}

std::vector<unsigned char> readFileBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(std::string const& path, std::vector<unsigned char> const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern then holds the created name.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // Given an error code, remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
