#pragma once
// Process singleton that opens the client log at start-up, serialises every write to it, renames
// it once the host has said who and where it is, hands older logs over for transfer and files
// them away afterwards, and starts the cleaner of filed-away logs.

#include "cs/runtime/ClientLogSettings.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

#include <memory>
#include <string>

class ClientLogCleaner;
class ClientLogFile;

// One log file listed for transfer to the host. The sender sets readComplete once it has sent the
// whole file and may keep a value of its own.
struct ClientLogTransferRecord {
    UTL_String name;
    UTL_String path;
    bool readComplete = false;
    unsigned int value = 0;
};

class ClientLogManager {
public:
    // Maps running numbers to ClientLogTransferRecord pointers.
    using TransferList = TObjectMap<unsigned long, void*>;

    static constexpr unsigned int kDefaultAgeLimitDays = 10;

    ~ClientLogManager();
    ClientLogManager(const ClientLogManager&) = delete;
    ClientLogManager& operator=(const ClientLogManager&) = delete;

    // Creates and installs the manager, opens the log and starts the cleaner on its "Old"
    // directory. True, also when a manager exists; false after recording the failure with the
    // default program monitor (LogFileFailed the log file, LogCleanerFailed the cleaner); the caller then calls
    // shutdown().
    static bool initialize();
    // The installed manager, or null before initialisation and after shutdown.
    static ClientLogManager* getManager();
    // Files away what the transfer list marks as sent, closes the log, ends the cleaner and
    // uninstalls the manager; true.
    static bool shutdown();
    // The surroundings the next initialize() uses.
    static void setSettings(const ClientLogSettings& settings);

    // One entry each, under the manager's lock; false without a manager or when writing fails.
    // The texts end with their own newline.
    static bool logMessage(const wchar_t* text);
    static bool logMessage(const char* text);
    // With the prefix "Failed to send the following to the host for logging: ".
    static bool logProgMonMessage(const wchar_t* text);
    static bool logConnectionAttempt(const wchar_t* host, int port, unsigned int options);
    static bool logConnectionInfo(const wchar_t* host, int port, unsigned int options);
    static bool logConnectionCloseMessage(const wchar_t* host);
    // Why a connection to host closes before its set-up was done: the bound of ms passed.
    static bool logSetupTimeout(const wchar_t* host, unsigned int ms);
    static bool logClosingWithStatusCode(int status);
    // The local-time text of the seconds since 1970.
    static bool logServerConnectTime(unsigned long long seconds);

    // Stores the values given (null leaves the stored one) and renames the log when anything
    // changed. Path separators and control characters in the names become "_"; "." and ".." are
    // ignored. False after recording LogRenameFailed when the rename failed.
    static bool configureLoggingEnvironment(const wchar_t* host, const wchar_t* user, unsigned int number);

    // The log files of the log directory whose names contain ".log" and carry the configured host
    // name as their whole host field (..._host_number__...), except the file being written, added
    // under new keys to the manager's transfer list, which is returned (empty without a host name;
    // null without a manager).
    static TransferList* getFilenamesForTransfer();
    // For the manager's own list: moves each listed file whose name carries the host name and
    // whose readComplete is set into "Old", frees the list and forgets it. Other lists are ignored.
    static void releaseTransferredFiles(TransferList* list);

    // Sets the age limit to 10 days when it is 0; true.
    bool initAgeLimit();
    // The path of the file being written.
    std::string getCurrentFilePath() const;

private:
    explicit ClientLogManager(const ClientLogSettings& settings);

    static bool write(const wchar_t* text);
    static bool writeFormatted(const wchar_t* format, ...);
    // Takes the list's records out, moving the sent ones into "Old"; false when a move failed.
    bool fileAway(TransferList* list);
    int startCleaner();

    std::unique_ptr<ClientLogFile> m_logFile;
    std::unique_ptr<ClientLogCleaner> m_cleaner;
    ClientLogSettings m_settings;
    unsigned int m_ageLimit = 0;
    TransferList* m_transferList = nullptr;
    std::unique_ptr<UTL_String> m_hostName;
    std::unique_ptr<UTL_String> m_userName;
    unsigned int m_configurationNumber = 0;
};
