#pragma once
// The client log file on Linux: the log directory under the home directory, private to the user,
// and the system information that "uname -a" prints.

#include "cs/runtime/ClientLogFile.h"

class ClientLogFile_LINUX : public ClientLogFile {
public:
    using ClientLogFile::ClientLogFile;
    // Writes "Closing client log file." when the file is open, then closes it.
    ~ClientLogFile_LINUX() override;

protected:
    // <home>/.zu-vovezu/Logs, or <fallback base>/Logs without a home directory; both levels and
    // "Old" below them are made private to the user (mode 0700).
    bool initPath() override;
    // "System Information", the first line "uname -a" prints (at most 511 characters) and a
    // newline; only the newline when the command cannot be run.
    bool logSystemInfo() override;
    // Refuses a directory that belongs to another user or is reached through a link.
    bool checkForAndCreateDirectory(const std::string& path) override;
    int getThreadID() const override { return 0; }
};
