/*
 * Gives a test real files to work on: the constructor creates a uniquely named directory, and the
 * helpers resolve relative names against its path.
 */
#include "tests/Components_File/support/Sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>

Sandbox::Sandbox()
{
    // mkdtemp replaces the six X characters in place, so this buffer holds the real name only
    // after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

Sandbox::~Sandbox()
{
    // Tests take permissions away; give them back so that everything can be removed.
    std::error_code ignored;
    // A directory is entered on increment, after the body has restored its mode, so locked
    // subdirectories can still be walked.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // chmod follows links and would change the target's mode, perhaps outside the sandbox.
        if (!it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(m_path, ignored);
}

void Sandbox::makeDirectory(std::string const& relative) const
{
    std::filesystem::create_directories(m_path / relative);
}

void Sandbox::writeFile(std::string const& relative, std::string const& content) const
{
    // Parent directories must already exist; opening a stream creates none.
    std::ofstream out(m_path / relative, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string Sandbox::readFile(std::string const& relative) const
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(m_path / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Sandbox::exists(std::string const& relative) const
{
    std::error_code ignored;
    // symlink_status doesn't follow links, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(m_path / relative, ignored));
}
