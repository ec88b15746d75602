/*
 * Tests how GetPrintingEnvironment fills a ClientPrintingEnvironment from the system's printers.
 * The first two tests set the list of a fake PrintSystem, install it and compare the resulting
 * map, count and default. The last one installs no fake and checks the result against what the
 * CUPS command-line tools report for a private cupsd. The fixture starts the program monitor once
 * for the suite, and gives each test a scratch HOME and a recorder for reported situations.
 */
#include "clwdll/PrintingEnvironment.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "platform/print/PrintSystem.h"
#include "platform/process/ChildProcess.h"

#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/SituationRecorder.h"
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

// Only the printer list matters here: the format query gives no answer and printing a file reports
// failure.
class FakePrintSystem : public PrintSystem {
public:
    bool printers(std::vector<LocalPrinter>& out) override
    {
        out = list;
        return true;
    }
    std::optional<bool> acceptsFormat(std::string const&, std::string const&) override { return std::nullopt; }
    bool printFile(std::string const&, std::string const&, std::string const&, std::string const&, int) override
    {
        return false;
    }
    std::vector<LocalPrinter> list;
};

// The printers of the environment's map in map order, each as "name|driver|third|processor|type".
std::vector<std::string> printersOf(ClientPrintingEnvironment& environment)
{
    std::vector<std::string> out;
    // The map holds untyped pointers, so the cast below is valid only while each value is a
    // ClientPrinter. The key is also checked against the printer's own name.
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

// Strips newlines and spaces from the end only; empty output gives an empty string.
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
    // Runs before the fixture's members are destroyed, so the installed pointer to m_system is
    // dropped while the object still exists.
    void TearDown() override { PrintSystem::install(nullptr); }

    // Must stay declared above m_home, whose initializer calls m_scratch.path().
    ScratchDirectory m_scratch;
    ScopedEnvironment m_home;
    SituationRecorder::Installed m_recorder;
    FakePrintSystem m_system;
};

} // namespace

TEST_F(PrintingEnvironmentTest, PrintersInNameOrderWithTheDefault)
{
    // Given out of name order, with an empty driver and a slash in a name; the expected map is
    // sorted and keeps both as they are.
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
    // The fake's list is still empty, which counts as success with printing on, not as a failure.
    PrintSystem::install(&m_system);
    ClientPrintingEnvironment none;
    EXPECT_TRUE(GetPrintingEnvironment(&none));
    EXPECT_EQ(none.printerCount, 0);
    EXPECT_EQ(none.defaultPrinter.length(), 0u);
    EXPECT_TRUE(none.printing);

    // One nameless printer makes the call return false, yet the named one is still added and the
    // count covers it alone.
    m_system.list = {{"", "Nameless Driver", false}, {"kept", "Kept Driver", false}};
    ClientPrintingEnvironment unnamed;
    EXPECT_FALSE(GetPrintingEnvironment(&unnamed));
    EXPECT_EQ(printersOf(unnamed), std::vector<std::string>{"kept|Kept Driver||winprint|RAW"});
    EXPECT_EQ(unnamed.printerCount, 1);
    EXPECT_TRUE(m_recorder->hasText(L"does not have a name. Driver: Nameless Driver"));
    EXPECT_TRUE(m_recorder->hasText(L"Stack Trace: GetPrintingEnvironment()"));
}

// The printers of a private cupsd, made by lpadmin as two raw queues, are listed as lpstat sees
// them: the same names, the same default, and CUPS's make and model as driver.
TEST_F(PrintingEnvironmentTest, PrivateCupsdQueuesAsLpstatListsThem)
{
    PrivateCupsd cupsd(m_scratch);
    ASSERT_TRUE(cupsd.waitUntilListening());
    // CUPS clients take their server from this variable, so it is set before any queue is made or
    // listed.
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
    // When the mark is missing, find gives npos and the addition wraps: with its 24 characters,
    // from becomes 23. A real match gives at least 24, so comparing with the same wrapped sum
    // detects the miss.
    ASSERT_NE(from, std::string::npos + mark.size());
    const std::string model = options.substr(from, options.find('\'', from) - from);
    EXPECT_FALSE(model.empty());
    std::vector<std::string> names;
    TObjectMap<UTL_String, void*>::Iter entries(&environment.printers);
    UTL_String name;
    void* printer = nullptr;
    while (entries.next(&name, &printer)) {
        names.push_back(name.c_str());
        // Alpha's model serves for both queues because the same lpadmin options made them.
        EXPECT_EQ(static_cast<ClientPrinter*>(printer)->driver.c_str(), model);
    }
    std::string joined;
    for (const std::string& each : names)
        joined += (joined.empty() ? "" : "\n") + each;
    // Compares order as well as names: "alpha", a newline, then "beta_desk", although beta_desk
    // was created first.
    EXPECT_EQ(joined, listed);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta_desk"}));
    EXPECT_EQ("system default destination: " + std::string(environment.defaultPrinter.c_str()),
              trimmed(toolOutput({"lpstat", "-d"})));
}
