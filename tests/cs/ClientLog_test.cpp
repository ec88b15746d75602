/*
 * Runs the client log against a temporary directory and compares the resulting files, names and
 * recorded situations with exact expectations. The log manager is one static object for the
 * process, so the fixture hands it a settable clock and home directory before a test calls
 * initialize(), and shuts it down before those go away. Tests then write entries, rename the file,
 * list and file away older logs, or provoke failures and look for their situation ids in the
 * thread's monitor record. The last tests run the cleaner on its own thread and let a thread write
 * while the process ends.
 */
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "cs/runtime/ClientLogCleaner.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/ProcessLocale.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// 3 May 2024 14:07:09 UTC, a Friday.
constexpr std::time_t kOpening = 1714745229;
constexpr std::time_t kDay = 86400;

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What "uname -a" prints, run by the test itself as the outside oracle of the header.
std::string unameOracle()
{
    std::FILE* pipe = popen("uname -a", "r");
    if (pipe == nullptr)
        return {};
    // fgets keeps the line feed and stores at most 511 characters. header() adds a second line
    // feed, which makes the blank line after the system information.
    char line[512] = {};
    if (std::fgets(line, sizeof line, pipe) == nullptr)
        line[0] = '\0';
    pclose(pipe);
    return line;
}

// The situation ids in the calling thread's record.
std::vector<unsigned int> recordedSituations()
{
    unsigned char bytes[CS_ThreadMonitor::kByteArraySize];
    int length = 0;
    std::vector<unsigned int> ids;
    // If the record cannot be exported the list stays empty, and the callers' searches for an id
    // then fail.
    if (CS_ProgramMonitor::getThreadMonitorPool()->getMonitor()->toByteArray(bytes, &length) != 0)
        return ids;
    // Puts four bytes together, lowest first. The top byte is made unsigned before the shift,
    // because 0x80 or more shifted by 24 does not fit a signed int.
    auto item = [&](int at) {
        return static_cast<unsigned int>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
               static_cast<unsigned int>(bytes[at + 3]) << 24;
    };
    // The scan starts after the first 12 bytes and tries every fourth offset for the situation
    // tag; the id is the word after it. The bound keeps both words inside the data: with length
    // 20, offset 12 is read and 16 is not.
    for (int at = 12; at + 8 <= length; at += 4) {
        if (item(at) == CS_ThreadMonitor::kSituationItem)
            ids.push_back(item(at + 4));
    }
    return ids;
}

// Gives each test its own directory tree and a clock that moves only when the test sets it, so
// that whole files can be compared.
class ClientLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_InitProcessLocale();
        // File names and entries carry local time. With UTC they match kOpening on every machine;
        // tzset() makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        // mkdtemp writes the chosen name into its argument, so this has to be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/cs_clientlog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/home";
        // Only the home directory is made here. The directories below it and the fallback base are
        // left for the manager to create.
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        useSettings();
    }

    void TearDown() override
    {
        // The order matters: the settings hold lambdas that use this fixture, so the manager stops
        // first, then drops them, and the files go last when nothing writes to them.
        ClientLogManager::shutdown();
        ClientLogManager::setSettings(ClientLogSettings{});
        fs::remove_all(root);
    }

    void useSettings()
    {
        ClientLogSettings settings;
        // Both lambdas read the member at the time of the call. A test can therefore assign now or
        // clear home after SetUp() and the manager sees the new value.
        settings.clock = [this] { return now.load(); };
        settings.homeDirectory = [this] { return home; };
        settings.fallbackBase = root + "/Corvane";
        ClientLogManager::setSettings(settings);
    }

    std::string logDirectory() const { return home + "/.zu-vovezu/Logs"; }
    static std::string openingName()
    {
        return "zu-vovezu__2024-05-03_14-07-09__" + std::to_string(getpid()) + ".log";
    }
    static std::string header()
    {
        return "Opened log for zu-vovezu process ID " + std::to_string(getpid()) + "\n" +
               "Local date and time: Fri May  3 14:07:09 2024\n\n"
               "System Information\n" +
               unameOracle() + "\n" + "Local Time\tThread\t\tMessage\n";
    }

    MonitorScope monitor;
    // Atomic because the log can ask for the time on another thread, as the renderer thread below
    // makes it do.
    std::atomic<std::time_t> now{kOpening};
    std::string root;
    std::string home;
};

} // namespace

TEST_F(ClientLogTest, HeaderAndEntriesExactly)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    ASSERT_NE(ClientLogManager::getManager(), nullptr);
    const std::string path = logDirectory() + "/" + openingName();
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(), path);

    EXPECT_TRUE(ClientLogManager::logMessage(L"wide \u00e9\n"));
    // 3 h 25 min 1 s after 14:07:09 is 17:32:10, the stamp of every later line in this file.
    now = kOpening + 3 * 3600 + 25 * 60 + 1;
    // The log adds no line feed of its own, but each call gets a stamp. The next entry therefore
    // continues this line with a second 17:32:10 in the middle.
    EXPECT_TRUE(ClientLogManager::logMessage("no newline, "));
    EXPECT_TRUE(ClientLogManager::logMessage("narrow\n"));
    ClientLogManager::shutdown();
    EXPECT_EQ(ClientLogManager::getManager(), nullptr);
    // Without a manager a write is refused with false. The exact comparison below also shows that
    // nothing was added after the closing line.
    EXPECT_FALSE(ClientLogManager::logMessage("after shutdown\n"));

    EXPECT_EQ(readFile(path), header() + "14:07:09\t0\t\twide \xc3\xa9\n"
                                         "17:32:10\t0\t\tno newline, 17:32:10\t0\t\tnarrow\n"
                                         "17:32:10\t0\t\tClosing client log file.");
}

TEST_F(ClientLogTest, DirectoriesAndFileArePrivate)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    for (const std::string& directory : {home + "/.zu-vovezu", logDirectory(), logDirectory() + "/Old"}) {
        struct stat status {};
        // lstat does not follow links, so a link in place of a directory would fail the S_ISDIR
        // check.
        ASSERT_EQ(lstat(directory.c_str(), &status), 0) << directory;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // For directories only the group and other bits must be clear; the file below must have
        // exactly mode 0600.
        EXPECT_EQ(status.st_mode & 0077, 0u) << directory;
    }
    struct stat status {};
    ASSERT_EQ(lstat((logDirectory() + "/" + openingName()).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ClientLogTest, WithoutHomeTheFallbackIsUsed)
{
    // An empty home directory means there is none. The fallback base does not exist yet either, so
    // the manager has to create it with its Logs directory.
    home.clear();
    ASSERT_TRUE(ClientLogManager::initialize());
    EXPECT_TRUE(fs::exists(root + "/Corvane/Logs/" + openingName()));
}

// Each case puts one obstacle in the way of the directories or the file. The start must then fail,
// record situation 11368 and leave the directory behind the links untouched.
TEST_F(ClientLogTest, DirectoriesThatCannotBeTrustedFailTheStart)
{
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"base is a link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), (home + "/.zu-vovezu").c_str()), 0); }},
        {"logs is a file", [&] {
             // The base directory is made properly here, so that only the Logs step can fail.
             ASSERT_EQ(mkdir((home + "/.zu-vovezu").c_str(), 0700), 0);
             std::ofstream(logDirectory()) << "x";
         }},
        {"fallback under a file", [&] {
             home.clear();
             std::ofstream(root + "/Corvane") << "x";
         }},
        {"log name taken by a link", [&] {
             ASSERT_EQ(mkdir((home + "/.zu-vovezu").c_str(), 0700), 0);
             ASSERT_EQ(mkdir(logDirectory().c_str(), 0700), 0);
             // The target does not exist. Opening the log through the link would create it, which
             // the check for victim after the start would notice.
             ASSERT_EQ(symlink((elsewhere + "/victim").c_str(), (logDirectory() + "/" + openingName()).c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        // The fallback case empties home, so it is set again before anything is removed.
        // remove_all deletes a link itself and not what it points to, so elsewhere lasts through
        // all the cases.
        home = root + "/home";
        fs::remove_all(home);
        fs::remove(root + "/Corvane");
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        c.prepare();
        // Clears the record, so that an id found below comes from this case and not from the one
        // before.
        CS_ProgramMonitor::getDefaultMonitor()->reset();
        EXPECT_FALSE(ClientLogManager::initialize()) << c.what;
        const std::vector<unsigned int> ids = recordedSituations();
        EXPECT_NE(std::find(ids.begin(), ids.end(), 11368u), ids.end()) << c.what;
        // A failed start leaves the later naming step failing as well, without a crash.
        EXPECT_FALSE(ClientLogManager::configureLoggingEnvironment(L"host", L"user", 1)) << c.what;
        ClientLogManager::shutdown();
        EXPECT_FALSE(fs::exists(elsewhere + "/victim")) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
}

TEST_F(ClientLogTest, DirectoryOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a directory to another user";
    ASSERT_EQ(mkdir((home + "/.zu-vovezu").c_str(), 0700), 0);
    // The mode stays 0700, so the owner is the only thing wrong with the directory. The id just
    // has to differ from that of root, who runs this.
    ASSERT_EQ(chown((home + "/.zu-vovezu").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ClientLogManager::initialize());
}

TEST_F(ClientLogTest, RenameAnnouncesTheNameAndKeepsTheEntries)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    // 61 seconds after the opening is 14:08:10. The rename happens at 15:07:09, so the file name
    // shows which of the two times was used.
    now = kOpening + 61;
    ClientLogManager::logMessage(L"before\n");
    now = kOpening + 3600;
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"host", L"user", 3));

    // The permanent name carries the time of the latest entry written before the rename.
    const std::string permanent = "zu-vovezu_user_host_3__2024-05-03_14-08-10.log";
    EXPECT_FALSE(fs::exists(logDirectory() + "/" + openingName()));
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(), logDirectory() + "/" + permanent);
    ClientLogManager::logMessage(L"after\n");
    // Null means that the earlier value stays. Neither this call nor the next changes anything, so
    // the comparison below finds a single renaming line.
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"host", L"user", 3)) << "the same values";
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(nullptr, nullptr, 3)) << "nothing given";
    EXPECT_EQ(readFile(logDirectory() + "/" + permanent),
              header() + "14:08:10\t0\t\tbefore\n15:07:09\t0\t\tRenaming log file to " + permanent +
                  "\n15:07:09\t0\t\tafter\n");

    // A changed number starts a new file under the newer name; the first keeps its entries.
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(nullptr, nullptr, 4));
    // This file starts without a header, and the line that announces it goes into the file before
    // it. The clock has not moved since the entry "after", hence 15-07-09 in the name.
    const std::string newer = "zu-vovezu_user_host_4__2024-05-03_15-07-09.log";
    ClientLogManager::logMessage(L"newer\n");
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(), logDirectory() + "/" + newer);
    EXPECT_EQ(readFile(logDirectory() + "/" + newer), "15:07:09\t0\t\tnewer\n");
    EXPECT_NE(readFile(logDirectory() + "/" + permanent).find("Renaming log file to " + newer + "\n"),
              std::string::npos);
}

TEST_F(ClientLogTest, NamesFromTheHostStayInsideTheLogDirectory)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"../../../x", L"..", 1));
    const std::string name = "zu-vovezu_.._.._.._x_1__2024-05-03_14-07-09.log";
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(), logDirectory() + "/" + name);
    EXPECT_TRUE(fs::exists(logDirectory() + "/" + name));
    EXPECT_FALSE(fs::exists(root + "/x_1__2024-05-03_14-07-09.log"));

    // The slash given as user becomes an underscore between the two separators, which puts three
    // in a row before a_b.
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"a/b", L"/", 2));
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(),
              logDirectory() + "/zu-vovezu___a_b_2__2024-05-03_14-07-09.log");
}

TEST_F(ClientLogTest, FailedRenameKeepsWritingToTheOldFile)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    // Common file systems allow 255 bytes for a name, so a host of 300 characters makes the rename
    // fail.
    const std::wstring tooLong(300, L'h');
    EXPECT_FALSE(ClientLogManager::configureLoggingEnvironment(tooLong.c_str(), nullptr, 1));
    const std::vector<unsigned int> ids = recordedSituations();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 11373u), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 11374u), ids.end());
    EXPECT_TRUE(ClientLogManager::logMessage(L"still here\n"));
    // The entry is looked for under the opening name: after a failed rename the old file is still
    // there and still the one in use.
    EXPECT_NE(readFile(logDirectory() + "/" + openingName()).find("still here\n"), std::string::npos);
}

TEST_F(ClientLogTest, RenameFailuresAreRecordedOutsideTheManagersLock)
{
    // One thread renders situations into the log (pool lock, then the manager's lock) while
    // another fails renames, which are recorded with the monitor (pool lock): recording under the
    // manager's lock would make these two deadlock.
    ASSERT_TRUE(ClientLogManager::initialize());
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        const CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        while (!done)
            monitor->respondToSituation(0x8, 0x80000080, 1, L"%d", 2);
    });
    const std::wstring tooLong(300, L'h');
    // The number changes on every round, so no call can pass as a repeat of the values before it
    // and skip the rename.
    for (unsigned int i = 0; i < 300; ++i)
        EXPECT_FALSE(ClientLogManager::configureLoggingEnvironment(tooLong.c_str(), nullptr, i + 1));
    done = true;
    // A deadlock shows as a test that never finishes, since neither the loop nor this join has a
    // time limit.
    renderer.join();
}

TEST_F(ClientLogTest, SituationsAndDiagnosticsRenderIntoTheLog)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    const CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->recordSituation(0x4000000A, 0x80000080, 11021, L"%d", 5);
    monitor->recordSituation(0x40000010, 0x80000080, 11022, L"Stack Trace: CS_Channel::read()");
    // This form takes no situation number and comes out as 3020 with its stack trace text, while
    // the text of 11022 above does not reach the log. %hs puts a narrow string into the wide
    // format.
    monitor->recordSituation(0x40000010, 0x80000080, L"Stack Trace: %hs", "X::y ()");
    // The three situations above are written here in the order they were recorded.
    monitor->respondToSituation(true);

    // A new situation over one never reported announces it first.
    monitor->recordSituation(0x8, 0x80000080, 7, nullptr);
    // Recording 8 over the unreported 7 writes the line about 7. The reset that follows drops 8
    // without a line, so the expected text does not mention it.
    monitor->recordSituation(0x8, 0x80000080, 8, nullptr);
    monitor->reset();
    const std::wstring tooLong(1100, L'x');
    // Neither debug message appears in the expected log: this one carries 1100 characters, and the
    // module value of the next is masked out.
    CS_ProgramMonitor::outputDebugMessage(10, 0x80100000, 3, L"%s", tooLong.c_str());
    CS_ProgramMonitor::outputDebugMessage(10, 0x80000000, 3, L"module masked out");

    ClientLogManager::shutdown();
    const std::string log = readFile(logDirectory() + "/" + openingName());
    EXPECT_EQ(log.substr(header().size()),
              "14:07:09\t0\t\tFailed to send the following to the host for logging: Situation 11021 occurred in "
              "Module 0x80000080, 5\n"
              "14:07:09\t0\t\tFailed to send the following to the host for logging: Situation 11022 occurred in "
              "Module 0x80000080\n"
              "14:07:09\t0\t\tSituation 3020 occurred in Module 0x80000080, Stack Trace: X::y ()\n"
              "14:07:09\t0\t\tError: 45  Situation 7 in module 0x80000080 was not reported.\n"
              "14:07:09\t0\t\tClosing client log file.");
}

TEST_F(ClientLogTest, FixedMessages)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    // The o with two dots must arrive as the UTF-8 bytes C3 B6. The options are printed in
    // hexadecimal, the port in decimal.
    ClientLogManager::logConnectionAttempt(L"h\u00f6st", 491, 0x3a01);
    ClientLogManager::logConnectionInfo(L"host", 491, 0x3a00);
    ClientLogManager::logConnectionCloseMessage(L"host");
    ClientLogManager::logClosingWithStatusCode(-3);
    ClientLogManager::logServerConnectTime(static_cast<unsigned long long>(kOpening));
    // A value that cannot be shown as a date gives an error line in place of the time.
    ClientLogManager::logServerConnectTime(~0ULL);
    // The text brings its own line feed and none is added, so the closing message starts on the
    // next line.
    ClientLogManager::logProgMonMessage(L"line\n");
    ClientLogManager::shutdown();
    EXPECT_EQ(readFile(logDirectory() + "/" + openingName()).substr(header().size()),
              "14:07:09\t0\t\tAttempting to connect to h\xc3\xb6st on port 491 with options 0x3a01.\n"
              "14:07:09\t0\t\tConnected to host on port 491 with options 0x3a00.\n"
              "14:07:09\t0\t\tClosing the connection to host.\n"
              "14:07:09\t0\t\tReceived a close request from the host with status code -3.\n"
              "14:07:09\t0\t\tConnection time from the host: Fri May  3 14:07:09 2024\n"
              "14:07:09\t0\t\tError logging the connection time received from the server.\n"
              "14:07:09\t0\t\tFailed to send the following to the host for logging: line\n"
              "14:07:09\t0\t\tClosing client log file.");
}

TEST_F(ClientLogTest, TransferListsOlderLogsOfTheHostAndFilesAwayTheSentOnes)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    // Before a host name is known the result is an empty list, not a null pointer.
    EXPECT_EQ(ClientLogManager::getFilenamesForTransfer()->size(), 0u) << "no host name yet";
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"alpha", L"u", 1));
    // Only a and b are logs of host alpha. The third belongs to beta and the fourth does not end
    // in .log; the manager's own open file also names alpha but must stay out.
    for (const char* name : {"zu-vovezu_u_alpha_1__a.log", "zu-vovezu_u_alpha_1__b.log", "zu-vovezu_u_beta_1__c.log",
                             "alpha.txt"})
        std::ofstream(logDirectory() + "/" + name) << name;

    ClientLogManager::TransferList* list = ClientLogManager::getFilenamesForTransfer();
    ASSERT_NE(list, nullptr);
    std::map<std::string, ClientLogTransferRecord*> byName;
    ClientLogManager::TransferList::IdIterator keys(list);
    unsigned long key = 0;
    // The iterator gives keys only, so each record is fetched with lookup() and cast back from the
    // untyped pointer.
    while (keys.next(&key)) {
        void* value = nullptr;
        ASSERT_TRUE(list->lookup(key, &value));
        auto* record = static_cast<ClientLogTransferRecord*>(value);
        byName[record->name.c_str()] = record;
        EXPECT_EQ(std::string(record->path.c_str()), logDirectory() + "/" + record->name.c_str());
        EXPECT_FALSE(record->readComplete);
    }
    ASSERT_EQ(byName.size(), 2u) << "neither the current log, another host's nor a non-log";
    ASSERT_EQ(byName.count("zu-vovezu_u_alpha_1__a.log"), 1u);
    // byName points at the list's own records, so this mark is seen at release: the finished file
    // moves to Old and b, still unread, stays where it is.
    byName["zu-vovezu_u_alpha_1__a.log"]->readComplete = true;

    // A map that the manager did not hand out. Releasing it must not disturb the real list, which
    // is released next and still moves its file.
    TObjectMap<unsigned long, void*> stranger;
    ClientLogManager::releaseTransferredFiles(&stranger);
    ClientLogManager::releaseTransferredFiles(list);
    EXPECT_TRUE(fs::exists(logDirectory() + "/Old/zu-vovezu_u_alpha_1__a.log"));
    EXPECT_FALSE(fs::exists(logDirectory() + "/zu-vovezu_u_alpha_1__a.log"));
    EXPECT_TRUE(fs::exists(logDirectory() + "/zu-vovezu_u_alpha_1__b.log"));

    // A second call before release adds the files again under new keys.
    ClientLogManager::TransferList* again = ClientLogManager::getFilenamesForTransfer();
    // Only b is listed now, as a has moved to Old.
    EXPECT_EQ(again->size(), 1u);
    EXPECT_EQ(ClientLogManager::getFilenamesForTransfer(), again);
    EXPECT_EQ(again->size(), 2u);
}

// The host name is matched as the whole host field of a log's name: a host named "l" gets
// neither "alpha"'s logs nor logs whose user or stamp hold an "l"; a line feed in the name from
// the host becomes "_" like a path separator.
TEST_F(ClientLogTest, TransferMatchesTheWholeHostFieldAndNamesLoseControlCharacters)
{
    ASSERT_TRUE(ClientLogManager::initialize());
    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"l", L"bill", 1));
    // The third name has host l without a user and the fourth has user bill with host l; both
    // match. In the second l is the user, and the last has x where the number belongs.
    for (const char* name : {"zu-vovezu_u_alpha_1__a.log", "zu-vovezu_l_alpha_1__b.log", "zu-vovezu_l_2__c.log",
                             "zu-vovezu_bill_l_3__2024-05-03_14-07-09.log", "zu-vovezu_u_l_x__d.log"})
        std::ofstream(logDirectory() + "/" + name) << name;
    ClientLogManager::TransferList* list = ClientLogManager::getFilenamesForTransfer();
    ASSERT_NE(list, nullptr);
    std::set<std::string> names;
    ClientLogManager::TransferList::IdIterator keys(list);
    unsigned long key = 0;
    while (keys.next(&key)) {
        void* value = nullptr;
        ASSERT_TRUE(list->lookup(key, &value));
        names.insert(static_cast<ClientLogTransferRecord*>(value)->name.c_str());
    }
    EXPECT_EQ(names, (std::set<std::string>{"zu-vovezu_l_2__c.log", "zu-vovezu_bill_l_3__2024-05-03_14-07-09.log"}));
    ClientLogManager::releaseTransferredFiles(list);

    ASSERT_TRUE(ClientLogManager::configureLoggingEnvironment(L"evil\nhost\x7f", nullptr, 2));
    // The line feed and the 0x7f each become an underscore. The second one meets the separator
    // before the number, hence evil_host__2. The user bill stays because null was passed.
    EXPECT_EQ(ClientLogManager::getManager()->getCurrentFilePath(),
              logDirectory() + "/zu-vovezu_bill_evil_host__2__2024-05-03_14-07-09.log");
}

TEST_F(ClientLogTest, CleanerDeletesLogsOlderThanTheAgeLimit)
{
    const std::string old = root + "/Old";
    ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
    const struct {
        const char* name;
        // The limit is 10 days and only a greater age deletes: e at exactly 10 days stays, f at
        // one second more goes. Multiplying first makes a 10.5 days old. An extra suffix as in
        // d.log.1 still counts as a log, while c.txt does not.
        std::time_t age;
        bool kept;
    } cases[] = {
        {"a.log", kDay * 21 / 2, false}, {"b.log", 9 * kDay, true},      {"c.txt", 30 * kDay, true},
        {"d.log.1", 11 * kDay, false},  {"e.log", 10 * kDay, true},     {"f.log", 10 * kDay + 1, false},
    };
    for (const auto& c : cases) {
        const std::string path = old + "/" + c.name;
        std::ofstream(path) << c.name;
        // Sets access and modification time alike. With the cleaner's clock fixed at kOpening, the
        // ages are exact to the second.
        const timespec times[2] = {{kOpening - c.age, 0}, {kOpening - c.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    ClientLogCleaner cleaner(old, 10, [] { return kOpening; });
    ASSERT_TRUE(cleaner.start());
    // The scan runs on its own thread, so the files can be checked only after it has ended.
    cleaner.wait();
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(old + "/" + c.name), c.kept) << c.name;
    // The argument is a file's time, not its age.
    EXPECT_TRUE(cleaner.isFileExpired(kOpening - kDay * 21 / 2));
    EXPECT_FALSE(cleaner.isFileExpired(kOpening - 9 * kDay));
}

TEST_F(ClientLogTest, CleanerDestroyedWhileScanningEndsItsThreadFirst)
{
    const std::string old = root + "/Old";
    ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
    // So many files make it likely that the scan is still running when the cleaner is destroyed.
    // Their real times lie after kOpening, so none of them is old.
    for (int i = 0; i < 2000; ++i)
        std::ofstream(old + "/" + std::to_string(i) + ".log") << i;
    for (int round = 0; round < 20; ++round) {
        auto cleaner = std::make_unique<ClientLogCleaner>(old, 10, [] { return kOpening; });
        ASSERT_TRUE(cleaner->start());
        // Destroyed right after the start: a thread that outlived the object would go on using its
        // freed members. Twenty rounds vary the moment at which this hits the scan.
        cleaner.reset();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(old), fs::directory_iterator()), 2000) << "nothing was old";
}

namespace {

// A writer that waits until the process has destroyed its statics, then writes. Made with new
// and never deleted: nothing of it may go with the statics.
struct LateWriter {
    // Guards the three flags below, which the exit handler and the writing thread pass to each
    // other.
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    bool done = false;
    bool wroteNothing = false;
};
LateWriter* g_lateWriter = nullptr;

// Runs during exit: it wakes the writer and waits for its answer. Exit code 2 means no answer
// within 30 seconds, 3 that a write was accepted. _Exit is used because calling exit again from an
// exit handler is undefined.
void releaseLateWriter()
{
    std::unique_lock<std::mutex> hold(g_lateWriter->lock);
    g_lateWriter->go = true;
    g_lateWriter->changed.notify_all();
    if (!g_lateWriter->changed.wait_for(hold, std::chrono::seconds(30), [] { return g_lateWriter->done; }))
        std::_Exit(2);
    if (!g_lateWriter->wroteNothing)
        std::_Exit(3);
}

} // namespace

// A thread that the process does not stop (a dispatcher, a reading thread) writes a log line
// while the process ends. The handler is registered before the log's lock is first used, so it
// runs after the statics made later are destroyed; the write must find no manager and do nothing.
TEST(ClientLogDeathTest, ThreadWritesWhileTheProcessEnds)
{
    // In this style the child process runs the test program anew, so no earlier test has used the
    // log's lock before the handler is registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_lateWriter = new LateWriter();
            std::atexit(releaseLateWriter);
            ClientLogManager::logMessage("first use of the log's lock\n");
            std::thread([] {
                std::unique_lock<std::mutex> hold(g_lateWriter->lock);
                // The condition is tested before waiting, so a go that was set before this thread
                // got here is not missed.
                g_lateWriter->changed.wait(hold, [] { return g_lateWriter->go; });
                hold.unlock();
                const bool wide = ClientLogManager::logMessage(L"late wide line\n");
                const bool narrow = ClientLogManager::logMessage("late narrow line\n");
                hold.lock();
                // Both forms of logMessage() must report false. The result is stored before done
                // and under the lock, so the handler cannot see done without it.
                g_lateWriter->wroteNothing = !wide && !narrow;
                g_lateWriter->done = true;
                g_lateWriter->changed.notify_all();
            }).detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
