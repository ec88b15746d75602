#pragma once
// The client log file of one process run: its directory, names, header and entry format. The
// text is in the process's multibyte encoding.

#include "cs/DataDirectoryWord.h"
#include "cs/runtime/ClientLogSettings.h"

#include <cstdio>
#include <ctime>
#include <string>

class UTL_String;

class ClientLogFile {
public:
    static constexpr const char* kProductName = corvane::DataDirectoryWord;

    explicit ClientLogFile(ClientLogSettings settings);
    virtual ~ClientLogFile();
    ClientLogFile(const ClientLogFile&) = delete;
    ClientLogFile& operator=(const ClientLogFile&) = delete;

    // Takes the time, names the file, makes its directories, and creates the file (exclusively,
    // never through a link, readable by the user alone) with its header. 0, or the code of the
    // step that failed.
    int initialize();

    // One entry: the local time "%02d:%02d:%02d\t", the thread "%d\t\t", then the text, which
    // brings its own newline. False when the entry cannot be written.
    bool logMessage(const wchar_t* text);
    bool logMessage(const char* text);

    // Announces the permanent name in the current file, moves the file that was opened to it and
    // goes on writing there. Each user and host name has its path separators replaced; "." and
    // ".." are left out. 0, or corvane::msg::LogReopenFailed when the new file cannot be opened (writing then
    // goes on in the file it was in).
    int renameFile(const UTL_String* user, const UTL_String* host, unsigned int number);

    // The log directory, the path the file was opened under, and the permanent name (empty until
    // renamed).
    const std::string& getPath() const { return m_directory; }
    const std::string& getFullPath() const { return m_fullPath; }
    const std::string& getName() const { return m_permanentName; }
    bool isRenamed() const { return !m_permanentName.empty(); }
    // The name of the file being written now.
    std::string getCurrentName() const;

protected:
    // Chooses and makes the log directory (see setDirectory) and its "Old" subdirectory.
    virtual bool initPath() = 0;
    // Writes the system information lines of the header.
    virtual bool logSystemInfo() = 0;
    // Makes the directory, or accepts it when it exists as a directory of this user.
    virtual bool checkForAndCreateDirectory(const std::string& path) = 0;
    // The thread column of every entry.
    virtual int getThreadID() const = 0;

    const ClientLogSettings& settings() const { return m_settings; }
    void setDirectory(std::string directory) { m_directory = std::move(directory); }
    // Writes text as it is; false when that fails.
    bool write(const std::string& text);
    // Writes the closing entry and closes the file.
    void close();

private:
    bool takeTime();
    bool openFile(const std::string& path, bool create);
    bool writeHeader();
    // "_%d__%02d-%02d-%02d_%02d-%02d-%02d" of the number and the latest time stamp.
    std::string stampSuffix(unsigned int number) const;

    ClientLogSettings m_settings;
    std::string m_fileName;
    std::string m_permanentName;
    std::string m_fullPath;
    std::string m_currentPath;
    std::string m_directory;
    std::tm m_currentTime{};
    std::FILE* m_file = nullptr;
    int m_processId = 0;
};
