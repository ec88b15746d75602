#pragma once
// A handle of the POSIX file layer that a test opened, closed when the test ends.

#include <string>

#include "Components/File/LinuxFileIO.h"

class FileHandle {
public:
    FileHandle(std::string const& path, unsigned int access, unsigned int share, unsigned int disposition)
        : m_fd(Linux_Open(path, access, share, disposition)), m_error(m_fd < 0 ? Linux_GetLastError() : 0)
    {
    }
    ~FileHandle()
    {
        if (m_fd >= 0)
            Linux_Close(m_fd);
    }
    FileHandle(FileHandle const&) = delete;
    FileHandle& operator=(FileHandle const&) = delete;

    int fd() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // The Windows error code of a failed open.
    unsigned int error() const { return m_error; }
    void close()
    {
        Linux_Close(m_fd);
        m_fd = -1;
    }
    // For a test that closed the handle itself.
    void forget() { m_fd = -1; }

private:
    int m_fd;
    unsigned int m_error;
};
