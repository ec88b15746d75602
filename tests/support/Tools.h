#pragma once
// Shared by the test programs: runs the Debian tools that make oracle files, and small file helpers.

#include <string>
#include <vector>

// The tool's standard output; the test fails when it does not exit with 0.
std::vector<unsigned char> toolOutput(std::vector<std::string> const& arguments);
std::vector<unsigned char> readFileBytes(std::string const& path);
void writeFileBytes(std::string const& path, std::vector<unsigned char> const& bytes);
// A fresh private directory for the test's files, removed with the object.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(ScratchDirectory const&) = delete;
    ScratchDirectory& operator=(ScratchDirectory const&) = delete;
    std::string path(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
