#include "clwdll/PrintingEnvironment.h"
#include "cs/CS_ProgramMonitor.h"
#include "platform/process/ChildProcess.h"
#include "platform/print/PrintSystem.h"

#include "tests/cs/support/SituationRecorder.h"
#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class FakePrintSystem : public PrintSystem {
public:
    bool printers(std::vector<LocalPrinter>& out) override
    {
        out = list;
        return true;
    }
    std::optional<bool> acceptsFormat(std::string const&, std::string const&) override { return std::nullopt; }
    bool printFile(std::string const&, std::string const&, std::string const&, std::string const&) override
    {
        return false;
    }
    std::vector<LocalPrinter> list;
};

// The printers of the environment's map in map order, each as "name|driver|third|processor|type".
std::vector<std::string> printersOf(ClientPrintingEnvironment& environment)
{
    std::vector<std::string> out;
    TObjectMap<UTL_String, void*>::Iter entries(&environment.printers);
    UTL_String name;
    void* value = nullptr;
    while (entries.next(&name, &value)) {
        const auto* printer = static_cast<ClientPrinter*>(value);
        EXPECT_EQ(std::string(name.c_str()), printer->name.c_str());
        out.push_back(std::string(printer->name.c_str()) + "|" + printer->driver.c_str() + "|"
                      + printer->thirdText.c_str() + "|" + printer->printProcessor.c_str() + "|"
                      + printer->dataType.c_str());
    }
    return out;
}

std::string trimmed(const std::vector<unsigned char>& output)
{
    std::string text(output.begin(), output.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class PrintingEnvironmentTest : public ::testing::Test {
protected:
    PrintingEnvironmentTest() : m_home("HOME", m_scratch.path("").c_str()) {}
    static void SetUpTestSuite() { ASSERT_TRUE(CS_ProgramMonitor::init(0xFFFF, -1)); }
    void TearDown() override { PrintSystem::install(nullptr); }

    ScratchDirectory m_scratch;
    ScopedEnvironment m_home;
    SituationRecorder::Installed m_recorder;
    FakePrintSystem m_system;
};

} // namespace

TEST_F(PrintingEnvironmentTest, PrintersInNameOrderWithTheDefault)
{
    m_system.list = {{"zeta", "Zeta Laser", true}, {"alpha", "", false}, {"mid/draft", "Mid Inkjet", false}};
    PrintSystem::install(&m_system);
    ClientPrintingEnvironment environment;
    EXPECT_TRUE(GetPrintingEnvironment(&environment));
    EXPECT_EQ(printersOf(environment), (std::vector<std::string>{"alpha|||winprint|RAW", "mid/draft|Mid Inkjet||winprint|RAW",
                                                                 "zeta|Zeta Laser||winprint|RAW"}));
    EXPECT_EQ(environment.printerCount, 3);
    EXPECT_STREQ(environment.defaultPrinter.c_str(), "zeta");
    EXPECT_TRUE(environment.printing);
    EXPECT_STREQ(environment.operatingSystem.c_str(), "Macintosh");
    EXPECT_EQ(std::string(environment.machineName.c_str()), trimmed(toolOutput({"hostname"})));
    EXPECT_EQ(std::string(environment.clientId.c_str()).size(), 36u);
    EXPECT_TRUE(environment.attachedFilePath.length() == 0);
}

TEST_F(PrintingEnvironmentTest, NoPrintersAndUnnamedPrinters)
{
    PrintSystem::install(&m_system);
    ClientPrintingEnvironment none;
    EXPECT_TRUE(GetPrintingEnvironment(&none));
    EXPECT_EQ(none.printerCount, 0);
    EXPECT_EQ(none.defaultPrinter.length(), 0u);
    EXPECT_TRUE(none.printing);

    m_system.list = {{"", "Nameless Driver", false}, {"kept", "Kept Driver", false}};
    ClientPrintingEnvironment unnamed;
    EXPECT_FALSE(GetPrintingEnvironment(&unnamed));
    EXPECT_EQ(printersOf(unnamed), std::vector<std::string>{"kept|Kept Driver||winprint|RAW"});
    EXPECT_EQ(unnamed.printerCount, 1);
    EXPECT_TRUE(m_recorder->hasText(L"does not have a name. Driver: Nameless Driver"));
    EXPECT_TRUE(m_recorder->hasText(L"Stack Trace: GetPrintingEnvironment()"));
}

namespace {

// A cupsd of the test's own: configuration, state and its socket in a scratch directory,
// reached through CUPS_SERVER. It stops with the object.
class PrivateCupsd {
public:
    explicit PrivateCupsd(const ScratchDirectory& scratch)
        : m_root(scratch.path("cups")), m_socket(m_root + "/cups.sock")
    {
        for (const char* folder : {"", "/spool", "/cache", "/state", "/log"})
            std::filesystem::create_directories(m_root + folder);
        std::ofstream(m_root + "/cupsd.conf") << "Listen " << m_socket << "\n"
                                              << "LogLevel warn\nBrowsing No\nWebInterface No\n"
                                                 "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                                 "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                                 "    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream(m_root + "/cups-files.conf")
            << "ServerRoot " << m_root << "\nRequestRoot " << m_root << "/spool\nTempDir " << m_root
            << "/spool\nCacheDir " << m_root << "/cache\nStateDir " << m_root << "/state\nErrorLog " << m_root
            << "/log/error_log\nAccessLog " << m_root << "/log/access_log\nPageLog " << m_root
            << "/log/page_log\nSandboxing Relaxed\n";
        m_started = m_daemon.start({"cupsd", "-f", "-c", m_root + "/cupsd.conf", "-s", m_root + "/cups-files.conf"});
    }
    ~PrivateCupsd()
    {
        std::ifstream pidFile(m_root + "/state/cupsd.pid");
        pid_t pid = 0;
        if (pidFile >> pid && pid > 0)
            kill(pid, SIGTERM);
        m_daemon.wait();
    }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    const std::string& socket() const { return m_socket; }

    // Waits (at most 20 s) until the daemon accepts connections on its socket.
    bool waitUntilListening() const
    {
        for (int attempt = 0; m_started && attempt < 1000; ++attempt) {
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            m_socket.copy(address.sun_path, sizeof address.sun_path - 1);
            const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            if (connected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string m_root;
    std::string m_socket;
    ChildProcess m_daemon;
    bool m_started = false;
};

} // namespace

// The printers of a private cupsd, made by lpadmin as two raw queues, are listed as lpstat sees
// them: the same names, the same default, and CUPS's make and model as driver.
TEST_F(PrintingEnvironmentTest, PrivateCupsdQueuesAsLpstatListsThem)
{
    PrivateCupsd cupsd(m_scratch);
    ASSERT_TRUE(cupsd.waitUntilListening());
    ScopedEnvironment server("CUPS_SERVER", cupsd.socket().c_str());
    for (const char* queue : {"beta_desk", "alpha"})
        toolOutput({"lpadmin", "-p", queue, "-E", "-v", "socket://127.0.0.1:9"});
    toolOutput({"lpadmin", "-d", "beta_desk"});

    ClientPrintingEnvironment environment;
    EXPECT_TRUE(GetPrintingEnvironment(&environment));
    const std::string listed = trimmed(toolOutput({"lpstat", "-e"}));
    // lpoptions prints the queue's attributes, printer-make-and-model='...' among them.
    const std::string options = trimmed(toolOutput({"lpoptions", "-p", "alpha"}));
    const std::string mark = "printer-make-and-model='";
    const size_t from = options.find(mark) + mark.size();
    ASSERT_NE(from, std::string::npos + mark.size());
    const std::string model = options.substr(from, options.find('\'', from) - from);
    EXPECT_FALSE(model.empty());
    std::vector<std::string> names;
    TObjectMap<UTL_String, void*>::Iter entries(&environment.printers);
    UTL_String name;
    void* printer = nullptr;
    while (entries.next(&name, &printer)) {
        names.push_back(name.c_str());
        EXPECT_EQ(static_cast<ClientPrinter*>(printer)->driver.c_str(), model);
    }
    std::string joined;
    for (const std::string& each : names)
        joined += (joined.empty() ? "" : "\n") + each;
    EXPECT_EQ(joined, listed);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta_desk"}));
    EXPECT_EQ("system default destination: " + std::string(environment.defaultPrinter.c_str()),
              trimmed(toolOutput({"lpstat", "-d"})));
}
