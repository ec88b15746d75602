#include <gtest/gtest.h>

#include <climits>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Components/Print/VrPrintClientUnix.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "jutl/ProcessLocale.h"
#include "platform/app/DocumentOpener.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/PrinterPipe.h"
#include "tests/support/HeldUntilShutdown.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/Tools.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::PrintServer";
constexpr unsigned int Id = 9;

std::vector<unsigned char> bytesOf(std::string const& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> contents(JobSpool const& spool)
{
    return spool.head(spool.size());
}

std::wstring wide(std::string const& text)
{
    return std::wstring(text.begin(), text.end());
}

std::vector<std::string> splitArguments(std::vector<unsigned char> const& raw)
{
    std::vector<std::string> out(1);
    for (unsigned char c : raw) {
        if (c == 0)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(c));
    }
    return out;
}

// A printing system the test can look into: its printers, what they accept, and which of the
// print calls succeed.
class FakePrintSystem : public PrintSystem {
public:
    struct Printed {
        std::string printer;
        std::string path;
        std::string title;
        std::vector<unsigned char> contents;
        int copies = 0;
    };

    bool printers(std::vector<LocalPrinter>& out) override
    {
        if (!hasList)
            return false;
        out = list;
        return true;
    }
    std::optional<bool> acceptsFormat(std::string const&, std::string const& mime) override
    {
        asked.push_back(mime);
        return accepts;
    }
    bool printFile(std::string const& printer, std::string const& path, std::string const& title,
                   std::string const&, int copies) override
    {
        printed.push_back({printer, path, title, readFileBytes(path), copies});
        size_t call = printed.size() - 1;
        return call < succeeds.size() ? succeeds[call] : true;
    }

    bool hasList = true;
    std::vector<LocalPrinter> list{{"Office", "Laser", true}, {"Lab", "Ink", false}};
    std::optional<bool> accepts = true;
    std::vector<bool> succeeds;
    std::vector<std::string> asked;
    std::vector<Printed> printed;
};

struct StartFields {
    std::optional<std::wstring> name = L"Job";
    std::optional<std::wstring> location = L"Office";
    std::optional<std::wstring> title = L"A title";
    int action = ClientPrintJob::Print;
    int dataType = ClientPrintJob::RawData;
    int direct = 0;
    int copies = 1;
};

void writeOptional(CS_Channel& out, std::optional<std::wstring> const& text)
{
    out.writeBoolean(text.has_value());
    if (text)
        out.writeUTF(text->c_str());
}

// A print component under tree a and its host peer under tree b, with lpr and the document
// opener replaced by recording stand-ins and a private login for the temporary directory.
class PrintTest : public ::testing::TestWithParam<int> {
protected:
    PrintTest() : trees(CS_Version(4, 0, 3, 0), GetParam())
    {
        UTL_InitProcessLocale();
        login = "redirect-print-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        setenv("LOGNAME", login.c_str(), 1);
        setenv("FAKE_TOOL_DIR", tools.path("").c_str(), 1);
        unsetenv("FAKE_LPR_MODE");
        PrinterPipe::setProgram(TEST_TOOLS_DIR "/fake_lpr");
        DocumentOpener::setProgram(TEST_TOOLS_DIR "/fake_open");
        PrintSystem::install(&system);
        useRevision(3);
        client = attachComponent<VrPrintClientUnix>(trees.a.owner(), Id, VrPrintClient::m_className, HostClass);
        host = attachComponent<CS_Component>(trees.b.owner(), Id, HostClass, VrPrintClient::m_className);
    }
    ~PrintTest() override
    {
        PrintSystem::install(nullptr);
        PrinterPipe::setProgram("");
        DocumentOpener::setProgram("");
        std::error_code ignored;
        std::filesystem::remove_all(tempDirectory(), ignored);
    }

    std::string tempDirectory() const { return "/var/tmp/vl-" + login + "/"; }

    void useRevision(short revision)
    {
        this->revision = revision;
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {HostClass, CS_Version(4, 0, revision, 0)}});
    }

    void send(int requestId, std::function<void(CS_Channel&)> const& write)
    {
        {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
            write(*request.channel());
            request.execute();
            request.release();
        }
        trees.a.channel->serve();
    }

    void start(StartFields const& f)
    {
        send(VrPrintClient::StartJob, [&](CS_Channel& out) {
            writeOptional(out, f.name);
            writeOptional(out, f.location);
            writeOptional(out, f.title);
            writeOptional(out, L"unused");
            out.writeInt(f.action);
            out.writeInt(0);
            out.writeInt(f.dataType);
            out.writeInt(f.direct);
            out.writeInt(f.copies);
            if (revision > 1)
                writeOptional(out, L"kept");
            if (revision >= 3)
                out.writeInt(5);
        });
    }

    void write(std::wstring const& name, std::vector<unsigned char> const& data, std::optional<int> count = {})
    {
        send(VrPrintClient::WriteJob, [&](CS_Channel& out) {
            writeOptional(out, name);
            out.writeInt(count.value_or(static_cast<int>(data.size())));
            out.write(data.data(), static_cast<int>(data.size()));
        });
    }

    // Ends the job and returns the host's reply.
    int end(std::optional<std::wstring> const& name)
    {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(host), VrPrintClient::EndJob);
        writeOptional(*request.channel(), name);
        CS_InRequest reply(request);
        request.execute(reply, 1000);
        int result = reply.channel()->readInt();
        reply.release();
        request.release();
        return result;
    }

    std::optional<std::vector<std::string>> toolArguments(char const* tool, int number)
    {
        std::string path = tools.path(std::string(tool) + "-" + std::to_string(number) + ".args");
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return splitArguments(readFileBytes(path));
    }
    std::vector<unsigned char> toolData(char const* tool, int number)
    {
        return readFileBytes(tools.path(std::string(tool) + "-" + std::to_string(number) + ".data"));
    }

    static int counter;
    TwoTrees trees;
    SituationRecorder::Installed recorder;
    ScratchDirectory tools;
    FakePrintSystem system;
    std::string login;
    short revision = 3;
    CS_RCPtr<VrPrintClientUnix*> client;
    CS_RCPtr<CS_Component*> host;
};

int PrintTest::counter = 0;

INSTANTIATE_TEST_SUITE_P(Chunks, PrintTest, ::testing::Values(1, 3, 4096));

TEST_P(PrintTest, RawJobsArePipedIntoLprWithTheirArgumentsApart)
{
    struct Case {
        int copies;
        std::wstring title;
        std::wstring printer;
        std::vector<std::string> arguments;
    };
    int number = 0;
    for (Case const& c : {Case{2, L"Report", L"Office", {"-#2", "-l", "-C", "Report", "-POffice"}},
                          Case{1, L"Report", L"Office", {"-l", "-C", "Report", "-POffice"}},
                          Case{0, L"", L"Lab", {"-l", "-C", "", "-PLab"}},
                          Case{3, L"it's \"$HOME\"; rm x", L"a b;$c",
                               {"-#3", "-l", "-C", "it's \"$HOME\"; rm x", "-Pa b;$c"}},
                          Case{1, L"caf\u00E9", L"pr\u00EFnter", {"-l", "-C", "caf--", "-Ppr--nter"}}}) {
        StartFields fields;
        fields.copies = c.copies;
        fields.title = c.title;
        fields.location = c.printer;
        start(fields);
        write(L"Job", bytesOf("first "));
        write(L"Job", bytesOf("second"));
        EXPECT_EQ(end(L"Job"), 1);
        EXPECT_EQ(toolArguments("lpr", number), c.arguments);
        EXPECT_EQ(toolData("lpr", number), bytesOf("first second"));
        ++number;
    }
    EXPECT_EQ(client->jobCount(), 0u);
    EXPECT_TRUE(recorder->taken().empty());
}

TEST_P(PrintTest, StartRequestsHaveTheFieldsOfThePeersRevision)
{
    // Each start is followed by a write: it lands in the job only when the start read exactly
    // its own fields.
    for (short r : {1, 2, 3, 4}) {
        useRevision(r);
        start(StartFields{});
        write(L"Job", bytesOf("x"));
        auto job = client->findJob(UTL_String(L"Job"));
        ASSERT_TRUE(job) << r;
        EXPECT_EQ(contents(job->m_data), bytesOf("x")) << r;
        EXPECT_EQ(job->m_copies, 1);
    }
    EXPECT_TRUE(recorder->taken().empty());
}

TEST_P(PrintTest, TheJobMapKeepsJobsByName)
{
    start(StartFields{});
    write(L"Job", bytesOf("old"));
    StartFields again;
    again.copies = 0;
    start(again);  // replaces the open job
    write(L"Job", bytesOf("new"));
    auto job = client->findJob(UTL_String(L"Job"));
    ASSERT_TRUE(job);
    EXPECT_EQ(contents(job->m_data), bytesOf("new"));
    EXPECT_EQ(job->m_copies, 1);

    write(L"Job", {});
    EXPECT_TRUE(recorder->hasText(L"Received empty print job data: Job"));
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: VrPrintClient::onWriteJob()"));
    write(L"Other", bytesOf("x"));
    EXPECT_TRUE(recorder->hasText(L"Failed to look up print job: Other"));
    recorder->clear();
    write(L"Job", {}, -1);
    EXPECT_EQ(recorder->withId(3012).size(), 1u);
    EXPECT_EQ(contents(job->m_data), bytesOf("new"));

    EXPECT_EQ(end(std::nullopt), 0);
    EXPECT_EQ(client->jobCount(), 1u);
    EXPECT_EQ(end(L""), 0);
    EXPECT_TRUE(recorder->hasText(L"Failed to look up print job: "));
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: VrPrintClient::onEndJob()"));
    EXPECT_EQ(client->jobCount(), 1u);
}

TEST_P(PrintTest, PdfIsPrintedAsPdfAndAnythingElseAsRawData)
{
    StartFields fields;
    fields.dataType = ClientPrintJob::PdfData;
    fields.copies = 2;
    start(fields);
    write(L"Job", bytesOf("%PDF-1.4 body"));
    EXPECT_EQ(end(L"Job"), 1);
    // One job of two copies.
    ASSERT_EQ(system.printed.size(), 1u);
    EXPECT_EQ(system.printed[0].copies, 2);
    EXPECT_EQ(system.printed[0].printer, "Office");
    EXPECT_EQ(system.printed[0].path, tempDirectory() + "Job.pdf");
    EXPECT_EQ(system.printed[0].title, "A title");
    EXPECT_EQ(system.printed[0].contents, bytesOf("%PDF-1.4 body"));
    EXPECT_EQ(system.asked, std::vector<std::string>{"application/pdf"});
    EXPECT_FALSE(toolArguments("lpr", 0));

    start(fields);
    write(L"Job", bytesOf("%PS"));
    EXPECT_EQ(end(L"Job"), 1);
    EXPECT_EQ(system.printed.size(), 1u);
    EXPECT_EQ(toolData("lpr", 0), bytesOf("%PS"));
}

TEST_P(PrintTest, PdfPrintingThatDoesNotHappen)
{
    struct Case {
        char const* what;
        std::function<void(FakePrintSystem&, StartFields&)> arrange;
        int result;
        size_t printCalls;
        std::string output;
    };
    for (Case const& c : {
             Case{"no such printer", [](FakePrintSystem&, StartFields& f) { f.location = L"Nowhere"; }, 0, 0,
                  "No matching printer found\nprinterName: Lab\ncompletionLocation: Nowhere\n"},
             Case{"no printers", [](FakePrintSystem& s, StartFields& f) {
                      s.list.clear();
                      f.location = L"Office";
                  }, 0, 0, "No matching printer found\nprinterName: \ncompletionLocation: Office\n"},
             Case{"no list", [](FakePrintSystem& s, StartFields&) { s.hasList = false; }, 0, 0,
                  "Printer list is NULL\n"},
             Case{"no PDF", [](FakePrintSystem& s, StartFields&) { s.accepts = false; }, 0, 0,
                  "Mime type application/pdf isn't supported by the printer\n"},
             Case{"cannot ask", [](FakePrintSystem& s, StartFields&) { s.accepts = std::nullopt; }, 0, 0,
                  "Failed to get mime types\n"},
             Case{"a job the system refuses", [](FakePrintSystem& s, StartFields& f) {
                      s.succeeds = {false};
                      f.copies = 3;
                  }, 0, 1, ""},
             Case{"negative copies", [](FakePrintSystem&, StartFields& f) { f.copies = -2; }, 0, 0, ""}}) {
        system = FakePrintSystem();
        StartFields fields;
        fields.dataType = ClientPrintJob::PdfData;
        c.arrange(system, fields);
        start(fields);
        write(L"Job", bytesOf("%PDF"));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(end(L"Job"), c.result) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.what;
        EXPECT_EQ(system.printed.size(), c.printCalls) << c.what;
    }
}

// However many copies the host asks for, the printing system gets one job of at most 9999.
TEST_P(PrintTest, PdfCopiesTravelAsOneJobWithinThePrintingSystemsLimit)
{
    for (auto const& [asked, printed] : {std::pair{3, 3}, std::pair{9999, 9999}, std::pair{INT_MAX, 9999}}) {
        system = FakePrintSystem();
        StartFields fields;
        fields.dataType = ClientPrintJob::PdfData;
        fields.copies = asked;
        start(fields);
        write(L"Job", bytesOf("%PDF"));
        EXPECT_EQ(end(L"Job"), 1) << asked;
        ASSERT_EQ(system.printed.size(), 1u) << asked;
        EXPECT_EQ(system.printed[0].copies, printed) << asked;
    }
}

TEST_P(PrintTest, SaveJobsWriteExactlyTheCollectedBytes)
{
    ScratchDirectory saves;
    StartFields fields;
    fields.action = ClientPrintJob::Save;
    fields.location = wide(saves.path("saved.bin"));
    fields.dataType = ClientPrintJob::PdfData;
    start(fields);
    std::vector<unsigned char> data = bytesOf("not a pdf at all");
    data.push_back(0);
    data.push_back(0xFF);
    write(L"Job", data);
    EXPECT_EQ(end(L"Job"), 0);
    EXPECT_EQ(readFileBytes(saves.path("saved.bin")), data);

    fields.location = L"";
    start(fields);
    write(L"Job", data);
    EXPECT_EQ(end(L"Job"), 0);
    EXPECT_TRUE(recorder->hasText(L"Failed to save print job, completion location is empty."));
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: VrPrintClient::SaveJob()"));

    // A job that received no data fails to save.
    recorder->clear();
    fields.location = wide(saves.path("empty.bin"));
    start(fields);
    EXPECT_EQ(end(L"Job"), 0);
    EXPECT_TRUE(recorder->hasText(L"Failed to write print job data: " + std::wstring(fields.location->c_str()) +
                                  L", error: 0"));

    // A device or a FIFO (which would wait for a reader for ever) is not written: the failure is
    // recorded at once.
    ASSERT_EQ(mkfifo(saves.path("fifo").c_str(), 0600), 0);
    for (std::string location : {std::string("/dev/full"), saves.path("fifo")}) {
        recorder->clear();
        fields.location = wide(location);
        start(fields);
        write(L"Job", data);
        EXPECT_EQ(end(L"Job"), 0);
        EXPECT_TRUE(recorder->hasText(L"Failed to create print job file: " + wide(location) + L", error: " +
                                      std::to_wstring(location == "/dev/full" ? EACCES : ENXIO)))
            << location;
    }
}

// A job's name becomes a file name in the temporary directory: no separator and no control
// byte in it, never empty, and at most 200 bytes, cut where a character ends.
TEST_P(PrintTest, JobNamesMakeSafeFileNames)
{
    std::wstring const e(300, L'\u00E9');  // 2 bytes each in UTF-8
    struct Case {
        std::wstring name;
        std::string file;
    };
    Case const cases[] = {
        {L"Report", "Report"},
        {L"a\x01" L"b\tc\x7F" L"d/e", "a-b-c-d-e"},
        {L"", "job"},
        {e, std::string(100 * 2, 'x')},
        {L"x" + e, std::string(1 + 99 * 2, 'x')},
        {std::wstring(250, L'n'), std::string(200, 'n')},
    };
    for (Case const& c : cases) {
        ClientPrintJob job;
        job.m_jobName = UTL_String(c.name.c_str());
        job.m_action = ClientPrintJob::Preview;
        job.m_data.append("%PDF", 4);
        bool saved = false;
        client->SaveJob(&job, &saved);
        EXPECT_TRUE(saved);
        std::string path = job.m_completionLocation.c_str();
        ASSERT_EQ(path.rfind(tempDirectory(), 0), 0u) << path;
        std::string file = path.substr(tempDirectory().size());
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file.substr(file.size() - 4), ".pdf");
        file.resize(file.size() - 4);
        if (c.file.find_first_not_of('x') == std::string::npos && c.file.size() > 150) {
            // The multibyte cases: the length, and a name that is still valid text.
            EXPECT_EQ(file.size(), c.file.size());
            EXPECT_FALSE(UTL_String(file.c_str()).w_str() == nullptr);
            EXPECT_EQ(std::wstring(UTL_String(file.c_str()).w_str()).size(), (file.size() + 1) / 2);
        } else {
            EXPECT_EQ(file, c.file);
        }
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_P(PrintTest, PreviewsAreSavedInThePrivateDirectoryAndOpenedWithOneArgument)
{
    struct Case {
        std::wstring name;
        std::string file;
    };
    int number = 0;
    for (Case const& c : {Case{L"Report", "Report.pdf"}, Case{L"My Report", "My Report.pdf"},
                          Case{L"../../etc/passwd", "..-..-etc-passwd.pdf"}}) {
        StartFields fields;
        fields.name = c.name;
        fields.action = ClientPrintJob::Preview;
        start(fields);
        write(c.name, bytesOf("%PDF preview"));
        EXPECT_EQ(end(c.name), 0);
        EXPECT_EQ(toolArguments("open", number), std::vector<std::string>{tempDirectory() + c.file});
        EXPECT_EQ(toolData("open", number), bytesOf("%PDF preview"));
        ++number;
    }
    struct stat info {};
    ASSERT_EQ(stat(tempDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_P(PrintTest, AJobThatCannotBeSavedIsNeitherOpenedNorPrinted)
{
    // The temporary directory is a link: the client refuses it, and the location the host named
    // stays in the job. Neither the opener nor the printing system gets it.
    ScratchDirectory elsewhere;
    ASSERT_EQ(symlink(elsewhere.path("").c_str(), tempDirectory().substr(0, tempDirectory().size() - 1).c_str()), 0);
    StartFields preview;
    preview.action = ClientPrintJob::Preview;
    preview.location = L"/etc/passwd";
    start(preview);
    write(L"Job", bytesOf("%PDF"));
    EXPECT_EQ(end(L"Job"), -1);
    EXPECT_FALSE(toolArguments("open", 0));
    EXPECT_TRUE(recorder->hasText(L"Failed to get the temporary client path. Job"));

    system.list.push_back({"/etc/passwd", "", false});
    StartFields pdf = preview;
    pdf.action = ClientPrintJob::Print;
    pdf.dataType = ClientPrintJob::PdfData;
    start(pdf);
    write(L"Job", bytesOf("%PDF"));
    EXPECT_EQ(end(L"Job"), 0);
    EXPECT_TRUE(system.printed.empty());
    unlink(tempDirectory().substr(0, tempDirectory().size() - 1).c_str());
}

// A write whose bytes stop before its count (the channel ends) takes nothing into a collected
// job, and a direct job that lost bytes in the middle is dropped: neither prints a hole.
TEST_P(PrintTest, AWriteThatStopsHalfWayLeavesNoHalfOfItInTheJob)
{
    for (int direct : {0, 1}) {
        StartFields fields;
        fields.direct = direct;
        start(fields);
        write(L"Job", bytesOf("whole "));
        std::vector<unsigned char> part(100000, 'h');
        write(L"Job", part, 300000);
        auto job = client->findJob(UTL_String(L"Job"));
        if (direct == 0) {
            ASSERT_TRUE(job);
            EXPECT_EQ(contents(job->m_data), bytesOf("whole "));
            write(L"Job", bytesOf("end"));
            EXPECT_EQ(end(L"Job"), 1);
            EXPECT_EQ(toolData("lpr", 0), bytesOf("whole end"));
        } else {
            EXPECT_FALSE(job);
            EXPECT_EQ(end(L"Job"), 0);
            EXPECT_FALSE(toolArguments("lpr", 1));
        }
    }
}

// A direct job's bytes are spooled as they arrive; lpr runs only once the job has ended, with
// all of them. A job that never ends therefore never reaches lpr, however the session ends.
TEST_P(PrintTest, DirectJobsReachLprWholeOnlyWhenTheyEnd)
{
    StartFields fields;
    fields.direct = 1;
    start(fields);
    write(L"Job", bytesOf("one "));
    write(L"Job", bytesOf("two"));
    auto job = client->findJob(UTL_String(L"Job"));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->m_data.empty());
    ASSERT_TRUE(job->m_printerPipe);
    EXPECT_EQ(job->m_printerPipe->spooled(), 7u);
    EXPECT_FALSE(toolArguments("lpr", 0));
    EXPECT_EQ(end(L"Job"), 1);
    EXPECT_EQ(toolData("lpr", 0), bytesOf("one two"));

    // lpr that fails its job, or that does not read it: the end says what lpr said.
    for (auto const& [mode, result] : {std::pair<char const*, int>{"fail", 0}, std::pair<char const*, int>{"quit", 1}}) {
        setenv("FAKE_LPR_MODE", mode, 1);
        start(fields);
        write(L"Job", bytesOf("x"));
        EXPECT_EQ(end(L"Job"), result) << mode;
    }
}

TEST_P(PrintTest, AJobThatCannotBeSpooledOrPrintedEndsWithZero)
{
    // Without a private directory a spool holds 16 MiB at most: the job is dropped.
    ScratchDirectory elsewhere;
    ASSERT_EQ(symlink(elsewhere.path("").c_str(), tempDirectory().substr(0, tempDirectory().size() - 1).c_str()), 0);
    StartFields fields;
    fields.direct = 1;
    start(fields);
    auto job = client->findJob(UTL_String(L"Job"));
    ASSERT_TRUE(job);
    std::vector<unsigned char> block(1 << 20, 'b');
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(client->WriteJobPrinter(job.get(), block.data(), static_cast<int>(block.size())), 1 << 20);
    EXPECT_EQ(client->WriteJobPrinter(job.get(), block.data(), 1), 0);
    EXPECT_FALSE(job->m_printerPipe);
    EXPECT_EQ(client->WriteJobPrinter(job.get(), block.data(), 1), 0);
    EXPECT_EQ(end(L"Job"), 0);
    EXPECT_FALSE(toolArguments("lpr", 0));
    unlink(tempDirectory().substr(0, tempDirectory().size() - 1).c_str());

    PrinterPipe::setProgram(TEST_TOOLS_DIR "/no_such_lpr");
    start(fields);
    write(L"Job", bytesOf("x"));
    EXPECT_EQ(end(L"Job"), 0);
}

// Jobs whose size or waits do not depend on the pieces the channel delivers.
class WholeJobTest : public PrintTest {};

INSTANTIATE_TEST_SUITE_P(Chunks, WholeJobTest, ::testing::Values(4096));

// A job past 16 MiB is kept in a file without a name in the private directory, not in memory,
// and still reaches lpr byte for byte.
TEST_P(WholeJobTest, JobsPastSixteenMebibytesAreSpooledToAnUnnamedFile)
{
    std::vector<unsigned char> piece(1 << 20);
    for (int direct : {0, 1}) {
        StartFields fields;
        fields.direct = direct;
        start(fields);
        for (int i = 0; i < 17; ++i) {
            std::fill(piece.begin(), piece.end(), static_cast<unsigned char>('a' + i));
            write(L"Job", piece);
        }
        auto job = client->findJob(UTL_String(L"Job"));
        ASSERT_TRUE(job);
        if (direct == 0) {
            EXPECT_TRUE(job->m_data.onFile());
            EXPECT_EQ(job->m_data.size(), 17u << 20);
        } else {
            EXPECT_EQ(job->m_printerPipe->spooled(), 17u << 20);
        }
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::is_empty(tempDirectory(), ignored)) << "spool files have no name";
        EXPECT_EQ(end(L"Job"), 1);
        std::vector<unsigned char> printed = toolData("lpr", direct);
        ASSERT_EQ(printed.size(), 17u << 20);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(printed[static_cast<size_t>(i) << 20], 'a' + i);
        EXPECT_EQ(printed.back(), 'a' + 16);
    }
}

// Jobs that stay open hold 16 MiB of memory together at most: what comes past that goes to the
// files of their spools.
TEST_P(WholeJobTest, OpenJobsShareOneMemoryLimit)
{
    std::vector<unsigned char> piece(1 << 20, 'p');
    std::vector<std::shared_ptr<ClientPrintJob>> jobs;
    for (std::wstring name : {L"First", L"Second"}) {
        StartFields fields;
        fields.name = name;
        start(fields);
        for (int i = 0; i < 10; ++i)
            write(name, piece);
        jobs.push_back(client->findJob(UTL_String(name.c_str())));
        ASSERT_TRUE(jobs.back());
    }
    EXPECT_FALSE(jobs[0]->m_data.onFile());
    EXPECT_TRUE(jobs[1]->m_data.onFile());
    EXPECT_EQ(jobs[1]->m_data.size(), 10u << 20);
}

// An opener that stays (no desktop: xdg-open waits for the viewer) is waited for 2 s at most;
// the preview answers 0 and the opener is reaped when it ends.
TEST_P(WholeJobTest, APreviewWaitsForAnOpenerThatStaysTwoSecondsAtMost)
{
    setenv("FAKE_OPEN_STAY", "30", 1);
    StartFields fields;
    fields.action = ClientPrintJob::Preview;
    start(fields);
    write(L"Job", bytesOf("%PDF stays"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(end(L"Job"), 0);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(15));
    unsetenv("FAKE_OPEN_STAY");
    // The opener still runs (on a loaded machine it may only now note its pid); the test ends it.
    std::string noted = tools.path("open-stay.pid");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readFileBytes(noted).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(toolArguments("open", 0));
    std::vector<unsigned char> pid = readFileBytes(noted);
    ASSERT_FALSE(pid.empty());
    pid_t opener = static_cast<pid_t>(std::stoi(std::string(pid.begin(), pid.end())));
    EXPECT_EQ(kill(opener, 0), 0);
    kill(opener, SIGKILL);
}

TEST(CupsPrintSystem, WithoutAServerThereAreNoPrinters)
{
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    CupsPrintSystem cups;
    std::vector<LocalPrinter> printers;
    EXPECT_TRUE(cups.printers(printers));
    EXPECT_TRUE(printers.empty());
    EXPECT_FALSE(cups.acceptsFormat("Office", PrintSystem::PdfFormat));
    EXPECT_FALSE(cups.printFile("Office", "/dev/null", "t", PrintSystem::PdfFormat, 1));
}

// A server that takes the connection and never answers: each call gives up after the reply wait
// instead of holding the thread that serves the host.
TEST(CupsPrintSystem, AMuteServerIsNotWaitedForBeyondTheReplyWait)
{
    ScratchDirectory scratch;
    std::string path = scratch.path("mute.sock");
    int mute = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(mute, 16), 0);
    setenv("CUPS_SERVER", path.c_str(), 1);
    CupsPrintSystem cups;
    std::vector<std::function<void()>> calls = {
        [&] {
            std::vector<LocalPrinter> printers;
            cups.printers(printers);
            EXPECT_TRUE(printers.empty());
        },
        [&] { EXPECT_FALSE(cups.acceptsFormat("Office", PrintSystem::PdfFormat)); },
        [&] { EXPECT_FALSE(cups.printFile("Office", "/dev/null", "t", PrintSystem::PdfFormat, 1)); },
    };
    for (auto const& call : calls) {
        auto started = std::chrono::steady_clock::now();
        call();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
    unsetenv("CUPS_SERVER");
    ::close(mute);
}

TEST(PrintModule, StartRegistersTheClassAndFinishTakesItAway)
{
    PrintClientStart();
    ASSERT_NE(CS_ComponentServer::getServer(), nullptr);
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(L"Corvane::QVP::PrintClient", &cls));
    EXPECT_TRUE(cls->getVersion() == CS_Version(4, 0, 3, 0));
    CS_Component* component = cls->newInstance();
    EXPECT_NE(dynamic_cast<VrPrintClientUnix*>(component), nullptr);
    cls->release(component);
    PrintClientFinish();
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

// The framework's last shutdown lets go of components still held (a closed channel queued on a
// dispatcher); a print component among them hands itself back to its class, which the finish
// deletes only after that shutdown.
TEST(PrintModule, AComponentThatTheLastShutdownLetsGoFindsItsClass)
{
    PrintClientStart();
    CS_RCPtr<CS_Component*> component = newRegisteredComponent(VrPrintClient::m_className);
    ASSERT_TRUE(component);
    HeldUntilShutdown holder(component);
    component.reset();
    PrintClientFinish();
    EXPECT_FALSE(holder.held());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

// Jobs through the real lpr into a private cupsd whose raw queue captures what it prints.
class PrintThroughCupsd : public PrintTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cupsd.waitUntilListening());
        setenv("CUPS_SERVER", cupsd.socket().c_str(), 1);
        PrinterPipe::setProgram("");
        queueFile = cupsd.addCaptureQueue("capture");
    }
    void TearDown() override { unsetenv("CUPS_SERVER"); }

    ScratchDirectory scratch;
    PrivateCupsd cupsd{scratch};
    std::string queueFile;
};

INSTANTIATE_TEST_SUITE_P(Chunks, PrintThroughCupsd, ::testing::Values(4096));

TEST_P(PrintThroughCupsd, ARawJobArrivesByteForByte)
{
    std::vector<unsigned char> data;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            data.push_back(static_cast<unsigned char>(b));
    StartFields fields;
    fields.location = L"capture";
    fields.title = L"It's \"$HOME\"; raw";
    start(fields);
    write(L"Job", data);
    EXPECT_EQ(end(L"Job"), 1);
    std::string completed = cupsd.completedJobs("capture", 1);
    EXPECT_EQ(std::count(completed.begin(), completed.end(), '\n'), 1) << completed;
    EXPECT_EQ(completed.rfind("capture-", 0), 0u) << completed;
    EXPECT_EQ(readFileBytes(queueFile), data);
}

// A direct job whose end never comes (replaced by a job of its name, or still open when the
// component goes) is not printed: half a job never reaches the queue.
TEST_P(PrintThroughCupsd, DirectJobsThatNeverEndDoNotReachTheQueue)
{
    StartFields fields;
    fields.location = L"capture";
    fields.direct = 1;
    start(fields);
    write(L"Job", bytesOf("HALF OF THE FIRST JOB"));
    start(fields);  // replaces the first job
    write(L"Job", bytesOf("the whole second job"));
    EXPECT_EQ(end(L"Job"), 1);
    fields.name = L"Left open";
    start(fields);
    write(L"Left open", bytesOf("HALF OF A JOB LEFT OPEN"));
    client->release();
    client = nullptr;
    // A last job sent after all of them: once it is done, every job before it is done too.
    std::string marker = scratch.path("marker");
    writeFileBytes(marker, bytesOf("|the last job"));
    toolOutput({"lpr", "-P", "capture", "-l", marker});
    std::string completed = cupsd.completedJobs("capture", 2);
    EXPECT_EQ(std::count(completed.begin(), completed.end(), '\n'), 2) << completed;
    EXPECT_EQ(readFileBytes(queueFile), bytesOf("the whole second job|the last job"));
    // An ended lpr may leave the job it had opened, without a document: it holds nothing.
    std::vector<unsigned char> pending = toolOutput({"lpstat", "-o", "capture"});
    std::istringstream lines(std::string(pending.begin(), pending.end()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, user;
        long size = -1;
        fields >> id >> user >> size;
        EXPECT_EQ(size, 0) << line;
    }
}

}  // namespace
