/*
 * Has mkdtemp create a uniquely named directory, keeps its path for the object's lifetime and
 * builds file names inside it.
 */
#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards
        // holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "jutl-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        m_path = pattern;
    }
    ~TemporaryDirectory()
    {
        // With an error code remove_all reports failure without throwing filesystem errors out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
