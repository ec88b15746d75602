#pragma once
// A temporary directory for one test, removed with everything in it afterwards, with helpers
// that make and read real files in it.

#include <filesystem>
#include <string>

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(Sandbox const&) = delete;
    Sandbox& operator=(Sandbox const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    // The POSIX path of a name below the sandbox.
    std::string at(std::string const& relative) const { return (m_path / relative).string(); }

    void makeDirectory(std::string const& relative) const;
    void writeFile(std::string const& relative, std::string const& content) const;
    std::string readFile(std::string const& relative) const;
    bool exists(std::string const& relative) const;

private:
    std::filesystem::path m_path;
};
