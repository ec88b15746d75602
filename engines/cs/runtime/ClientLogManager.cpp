/*
 * Runs the process's single client log: one installed manager owns the log file, the cleaner
 * thread and the list of logs offered for transfer. The writing functions take managerLock(), look
 * up g_manager and return false without one, so they may be called before initialize() or after
 * shutdown(). configureLoggingEnvironment() puts host, user and number into the file name;
 * getFilenamesForTransfer() finds a host's earlier logs by that name, and
 * releaseTransferredFiles() moves those read completely to Old, the directory that the cleaner
 * scans. Failures are noted under the lock and recorded after it is let go.
 */
#include "cs/runtime/ClientLogManager.h"

#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogCleaner.h"
#include "cs/runtime/ClientLogFile_LINUX.h"
#include "cs/runtime/DefaultMonitorLink.h"
#include "jutl/Synchronized.h"
#include "jutl/UTL_Exception.h"
#include "jutl/WideFormat.h"

#include <dirent.h>

#include <cstdio>
#include <ctime>
#include <limits>

namespace {

// Both carry bit 0x40000000, which CS_ThreadMonitor calls kAppendFlag; the low bits 0x4 and 0x10
// tell a failure from its trace entry.
constexpr unsigned int kFailureFlags = 0x40000004;
constexpr unsigned int kTraceFlags = 0x40000010;
constexpr long kModule = 0x80000080;

// Guards the installed manager and every write. It is never held while a situation is recorded:
// the thread monitor pool's lock is taken before it when a situation is rendered into the log.
// Made on first use and never destroyed: threads that the process does not stop (dispatchers,
// reading threads) may still write a line while the process ends and its statics are destroyed;
// with the lock still there such a write finds the manager, or nothing, under it.
Mutex& managerLock()
{
    static Mutex* const lock = new Mutex();
    return *lock;
}

ClientLogManager* g_manager = nullptr;
ClientLogSettings g_settings;
// Runs on across lists and managers, so keys handed out earlier do not come back in a later list.
unsigned long g_transferKey = 0;

// Records a failure and its trace entry with the default program monitor.
void recordFailure(int code, const wchar_t* trace)
{
    corvane::DefaultMonitorLink::withDefaultMonitor([code, trace](corvane::MonitorCalls& monitor) {
        monitor.recordSituation(kFailureFlags, kModule, code);
        monitor.recordText(kTraceFlags, kModule, trace);
    });
}

// A name that the host sent, made fit for a file name: path separators and control characters
// (a line feed would split the name in every listing) become "_", and "." and ".." (and an empty
// name) give nothing.
std::wstring fileNamePart(const wchar_t* name)
{
    if (name == nullptr)
        return {};
    std::wstring part(name);
    for (wchar_t& c : part) {
        if (c == L'/' || c < 0x20 || c == 0x7F)
            c = L'_';
    }
    return part == L"." || part == L".." ? std::wstring() : part;
}

// Whether a log's name carries host as its whole host field: a renamed log is named
// product[_user]_host_number__stamp.log, so the field stands between an "_" and the "_" of a
// number that is followed by "__". A plain substring test would hand a host named "l" the logs of
// every other host.
bool namesLogOfHost(const std::string& name, const std::string& host)
{
    if (host.empty() || name.find(".log") == std::string::npos)
        return false;
    // In product_ann_h1_3__stamp.log host h1 gives the field _h1_, followed by the digit 3 and two
    // underscores, so it matches.
    const std::string field = "_" + host + "_";
    // The search resumes one character further, not one field, because neighbouring fields share
    // an underscore: in product_h1_h1_3__stamp.log the first _h1_ is the user, and the second
    // begins at its last underscore.
    for (size_t at = name.find(field); at != std::string::npos; at = name.find(field, at + 1)) {
        size_t digits = at + field.size();
        size_t end = digits;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9')
            ++end;
        if (end > digits && name.compare(end, 2, "__") == 0)
            return true;
    }
    return false;
}

// Replaces the stored name when the new one is given and differs; true when it did.
bool replaceName(std::unique_ptr<UTL_String>& stored, const wchar_t* given)
{
    const std::wstring part = fileNamePart(given);
    // A null, empty or dot name leaves the stored one in force and counts as no change.
    if (part.empty())
        return false;
    const UTL_String candidate(part.c_str());
    if (stored != nullptr && *stored == candidate)
        return false;
    stored = std::make_unique<UTL_String>(candidate);
    return true;
}

} // namespace

ClientLogManager::ClientLogManager(const ClientLogSettings& settings)
    : m_logFile(std::make_unique<ClientLogFile_LINUX>(settings)), m_settings(settings)
{
}

ClientLogManager::~ClientLogManager()
{
    delete m_transferList;
}

void ClientLogManager::setSettings(const ClientLogSettings& settings)
{
    Synchronized lock(managerLock());
    g_settings = settings;
}

ClientLogManager* ClientLogManager::getManager()
{
    Synchronized lock(managerLock());
    return g_manager;
}

bool ClientLogManager::initAgeLimit()
{
    if (m_ageLimit == 0)
        m_ageLimit = kDefaultAgeLimitDays;
    return true;
}

// Needs the directory that the log file sets in its own initialize(), so it may run only after
// that has succeeded.
int ClientLogManager::startCleaner()
{
    initAgeLimit();
    m_cleaner = std::make_unique<ClientLogCleaner>(m_logFile->getPath() + "/Old", m_ageLimit, m_settings.clock);
    return m_cleaner->start() ? 0 : corvane::msg::LogCleanerFailed;
}

bool ClientLogManager::initialize()
{
    int fileFailure = 0;
    int failure = 0;
    {
        Synchronized lock(managerLock());
        // An installed manager ends the call with true, whatever the first call returned, since
        // the manager stays installed after a failure.
        if (g_manager != nullptr)
            return true;
        g_manager = new ClientLogManager(g_settings);
        fileFailure = g_manager->m_logFile->initialize();
        // Two codes are kept: the cause within the file, and the step of this function. A
        // directory failure thus yields three records: LogDirectoryFailed, LogPathFailed and
        // LogFileFailed. A cleaner failure yields only LogCleanerFailed, and the log can still be
        // written.
        failure = fileFailure != 0 ? corvane::msg::LogFileFailed : g_manager->startCleaner();
    }
    if (fileFailure == corvane::msg::LogPathFailed) {
        corvane::DefaultMonitorLink::withDefaultMonitor([](corvane::MonitorCalls& monitor) {
            monitor.recordSituation(kFailureFlags, kModule, corvane::msg::LogDirectoryFailed);
            monitor.recordText(kFailureFlags, kModule,
                               L"An error occurred while creating the directories for client logging.");
            monitor.respondToSituation(true);
        });
    }
    if (fileFailure != 0)
        recordFailure(fileFailure, L"Stack Trace: ClientLogFile::init ()");
    if (failure == 0)
        return true;
    recordFailure(failure, L"Stack Trace: ClientLogManager::initialize ()");
    return false;
}

bool ClientLogManager::shutdown()
{
    ClientLogManager* manager = nullptr;
    bool filed = true;
    {
        Synchronized lock(managerLock());
        manager = g_manager;
        // Writers that take the lock from now on find no manager.
        g_manager = nullptr;
        if (manager != nullptr) {
            // Filing away asks m_logFile for its directory, so it has to come before the file is
            // reset; the reset writes the closing entry.
            if (manager->m_transferList != nullptr)
                filed = manager->fileAway(manager->m_transferList);
            manager->m_logFile.reset();
        }
    }
    if (!filed)
        recordFailure(corvane::msg::LogTransferFailed, L"Stack Trace: ClientLogManager::cleanupTransferFiles ()");
    // Outside the lock: this ends and waits for the cleaner.
    delete manager;
    return true;
}

std::string ClientLogManager::getCurrentFilePath() const
{
    Synchronized lock(managerLock());
    return m_logFile == nullptr ? std::string() : m_logFile->getPath() + "/" + m_logFile->getCurrentName();
}

bool ClientLogManager::write(const wchar_t* text)
{
    Synchronized lock(managerLock());
    return g_manager != nullptr && g_manager->m_logFile != nullptr && g_manager->m_logFile->logMessage(text);
}

bool ClientLogManager::writeFormatted(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted before write() takes the lock, so the lock covers the output alone.
    const std::wstring text = UTL_FormatWide(format, args);
    va_end(args);
    return write(text.c_str());
}

bool ClientLogManager::logMessage(const wchar_t* text)
{
    return write(text);
}

bool ClientLogManager::logMessage(const char* text)
{
    Synchronized lock(managerLock());
    return g_manager != nullptr && g_manager->m_logFile != nullptr && g_manager->m_logFile->logMessage(text);
}

bool ClientLogManager::logProgMonMessage(const wchar_t* text)
{
    return writeFormatted(L"Failed to send the following to the host for logging: %s", text == nullptr ? L"" : text);
}

bool ClientLogManager::logConnectionAttempt(const wchar_t* host, int port, unsigned int options)
{
    return writeFormatted(L"Attempting to connect to %s on port %d with options 0x%x.\n", host == nullptr ? L"" : host,
                          port, options);
}

bool ClientLogManager::logConnectionInfo(const wchar_t* host, int port, unsigned int options)
{
    return writeFormatted(L"Connected to %s on port %d with options 0x%x.\n", host == nullptr ? L"" : host, port,
                          options);
}

bool ClientLogManager::logConnectionCloseMessage(const wchar_t* host)
{
    return writeFormatted(L"Closing the connection to %s.\n", host == nullptr ? L"" : host);
}

bool ClientLogManager::logSetupTimeout(const wchar_t* host, unsigned int ms)
{
    return writeFormatted(L"The set-up of the connection to %s did not finish within %u ms.\n", host == nullptr ? L"" : host,
                          ms);
}

bool ClientLogManager::logClosingWithStatusCode(int status)
{
    return writeFormatted(L"Received a close request from the host with status code %d.\n", status);
}

bool ClientLogManager::logServerConnectTime(unsigned long long seconds)
{
    char text[64];
    std::tm local{};
    // A count above the largest time_t would change its value in the cast, so it is refused before
    // time is used.
    const bool representable = seconds <= static_cast<unsigned long long>(std::numeric_limits<std::time_t>::max());
    const std::time_t time = static_cast<std::time_t>(seconds);
    // asctime_r() has room for a year of four digits: tm_year counts from 1900, so 8099 is the
    // year 9999 and still passes, while 8100 takes the error line.
    if (!representable || localtime_r(&time, &local) == nullptr || local.tm_year > 9999 - 1900
        || asctime_r(&local, text) == nullptr)
        return write(L"Error logging the connection time received from the server.\n");
    return writeFormatted(L"Connection time from the host: %hs", text);
}

bool ClientLogManager::configureLoggingEnvironment(const wchar_t* host, const wchar_t* user, unsigned int number)
{
    int failure = 0;
    {
        Synchronized lock(managerLock());
        ClientLogManager* manager = g_manager;
        if (manager == nullptr || manager->m_logFile == nullptr)
            return false;
        bool changed = number != manager->m_configurationNumber;
        manager->m_configurationNumber = number;
        try {
            // replaceName() stands first because || stops at a true left side: with changed in
            // front, a new number would keep the new names from being stored.
            changed = replaceName(manager->m_hostName, host) || changed;
            changed = replaceName(manager->m_userName, user) || changed;
        } catch (const UTL_Exception&) {
            failure = corvane::msg::LogRenameFailed;
        }
        if (failure == 0 && changed)
            failure = manager->m_logFile->renameFile(manager->m_userName.get(), manager->m_hostName.get(), number);
    }
    if (failure == 0)
        return true;
    // A failed reopen is recorded before the general entry, so the records run from the inner step
    // to the outer.
    if (failure == corvane::msg::LogReopenFailed)
        recordFailure(failure, L"Stack Trace: ClientLog::renameFile ()");
    recordFailure(corvane::msg::LogRenameFailed, L"Stack Trace: ClientLogManager::configureLoggingEnvironment ()");
    return false;
}

// The manager keeps owning the list that it returns, which lives until releaseTransferredFiles()
// or shutdown(). Null comes back only without a manager or log file, so a failed scan still gives
// a list, perhaps a partial one.
ClientLogManager::TransferList* ClientLogManager::getFilenamesForTransfer()
{
    TransferList* list = nullptr;
    bool listed = true;
    {
        Synchronized lock(managerLock());
        ClientLogManager* manager = g_manager;
        if (manager == nullptr || manager->m_logFile == nullptr)
            return nullptr;
        if (manager->m_transferList == nullptr)
            manager->m_transferList = new TransferList(5);
        list = manager->m_transferList;
        if (manager->m_hostName == nullptr)
            return list;
        try {
            const std::string host = manager->m_hostName->c_str();
            const std::string directory = manager->m_logFile->getPath();
            const std::string current = manager->m_logFile->getCurrentName();
            DIR* scan = opendir(directory.c_str());
            listed = scan != nullptr;
            while (scan != nullptr) {
                const dirent* entry = readdir(scan);
                if (entry == nullptr)
                    break;
                const std::string name = entry->d_name;
                if (!namesLogOfHost(name, host) || name == current)
                    continue;
                auto* record = new ClientLogTransferRecord{UTL_String(name.c_str()),
                                                           UTL_String((directory + "/" + name).c_str())};
                // A record that the list takes is deleted later by fileAway(); one that it refuses
                // is still owned here.
                if (!list->add(g_transferKey++, record)) {
                    delete record;
                    listed = false;
                }
            }
            if (scan != nullptr)
                closedir(scan);
        } catch (const UTL_Exception&) {
            listed = false;
        }
    }
    if (!listed)
        recordFailure(corvane::msg::LogTransferFailed, L"Stack Trace: ClientLogManager::getFileNamesForTransfer ()");
    return list;
}

void ClientLogManager::releaseTransferredFiles(TransferList* list)
{
    bool filed = true;
    {
        Synchronized lock(managerLock());
        ClientLogManager* manager = g_manager;
        // The pointer is compared before anything is read through it, so a null list, or one that
        // is not the manager's present list, changes nothing.
        if (manager == nullptr || list == nullptr || list != manager->m_transferList)
            return;
        filed = manager->fileAway(list);
        delete list;
        // Cleared so that the next getFilenamesForTransfer() starts a new list and shutdown() does
        // not file away a deleted one.
        manager->m_transferList = nullptr;
    }
    if (!filed)
        recordFailure(corvane::msg::LogTransferFailed, L"Stack Trace: ClientLogManager::cleanupTransferFiles ()");
}

// Call it with managerLock() held and m_logFile still set. It takes the records out of the list
// and deletes them, whether or not their files are moved; a file left in place can be listed again
// later. False tells that a name could not be converted or a file not moved.
bool ClientLogManager::fileAway(TransferList* list)
{
    bool filed = true;
    const std::string old = m_logFile->getPath() + "/Old/";
    std::string host;
    try {
        if (m_hostName != nullptr)
            host = m_hostName->c_str();
    } catch (const UTL_Exception&) {
        // host stays empty, so the loop below only deletes the records and moves nothing.
        filed = false;
    }
    TransferList::IdIterator keys(list);
    unsigned long key = 0;
    while (keys.next(&key)) {
        void* value = nullptr;
        if (!list->remove(key, &value))
            continue;
        // Owns the record from here, so the continue below deletes it too.
        const std::unique_ptr<ClientLogTransferRecord> record(static_cast<ClientLogTransferRecord*>(value));
        if (host.empty() || !record->readComplete)
            continue;
        try {
            const std::string name = record->name.c_str();
            // The name is tested again because the host may have changed since the list was made;
            // such a file stays without counting as a failure. rename() keeps the modification
            // time, so the cleaner counts the age from the last entry written.
            if (namesLogOfHost(name, host)
                && std::rename(record->path.c_str(), (old + name).c_str()) != 0)
                filed = false;
        } catch (const UTL_Exception&) {
            filed = false;
        }
    }
    return filed;
}
