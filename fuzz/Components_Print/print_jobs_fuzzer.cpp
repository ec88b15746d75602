// Feeds hostile print jobs to the print component and lets it finish them: raw jobs into a
// stand-in for lpr that reads and discards them, PDF jobs (data with and without the PDF
// signature) to a printing system in memory, previews to an opener that does nothing. The
// temporary files go to a private folder of the run, which also takes the jobs the host saves
// and is removed after each input; it must hold plain files only (no job name reaches out).
//
// The input: one byte with the peer's revision (0 to 3) and the channel's read size, then
// records of an operation byte and its fields. Start: the job name, the printer or a save, the
// title, action, data type, direct flag and copies. Write: the job name, a PDF signature flag and
// the data. End: the job name. Raw: a request id and bytes. A text is a length byte and that
// many bytes (Latin-1); numbers are big-endian.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Components/Print/VrPrintClient.h"
#include "Components/Print/VrPrintClientUnix.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_OutRequest.h"
#include "fuzz/FuzzInput.h"
#include "platform/app/DocumentOpener.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/PrinterPipe.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::PrintServer";

// Two printers, one of them taking PDF; printing a file only counts it.
class MemoryPrintSystem : public PrintSystem {
public:
    bool printers(std::vector<LocalPrinter>& out) override
    {
        out = {{"office", "Office Laser", true}, {"label", "", false}};
        return true;
    }
    std::optional<bool> acceptsFormat(std::string const& printer, std::string const&) override
    {
        return printer == "office";
    }
    bool printFile(std::string const&, std::string const& path, std::string const&, std::string const&, int) override
    {
        return !path.empty();
    }
};

std::string const& temporaryFolder()
{
    static std::string const folder = "/var/tmp/vl-" + std::string(std::getenv("LOGNAME")) + "/";
    return folder;
}

bool setUp()
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("LOGNAME", ("fuzz-print-" + std::to_string(getpid())).c_str(), 1);
    PrinterPipe::setProgram(FUZZ_TOOLS_DIR "/discard_lpr");
    DocumentOpener::setProgram("true");
    static MemoryPrintSystem system;
    PrintSystem::install(&system);
    return true;
}

// The folder holds plain files only; it is removed.
void checkAndRemove(std::string const& folder)
{
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file(ignored))
            std::abort();
    }
    std::filesystem::remove_all(folder, ignored);
}

void writeOptionalText(CS_Channel& channel, std::wstring const& text)
{
    channel.writeBoolean(true);
    channel.writeUTF(text.c_str());
}

void writeStart(CS_Channel& channel, FuzzInput& in, int revision)
{
    static constexpr int DataTypes[] = {ClientPrintJob::RawData, ClientPrintJob::PdfData, 0, 2};
    static constexpr int CopyCounts[] = {1, 2, 0, -1, 3, 9999, 10000, 0x7FFFFFFF};
    writeOptionalText(channel, in.text());
    const unsigned choice = in.byte();
    const int action = static_cast<int>(choice % 4);
    // A saved job goes into the temporary folder too; a printed one to a printer of the system or one
    // the host makes up.
    std::wstring location;
    if (action == ClientPrintJob::Save)
        location = std::filesystem::path(temporaryFolder() + "saved.pdf").wstring();
    else if (choice / 4 % 3 == 0)
        location = L"office";
    else if (choice / 4 % 3 == 1)
        location = L"label";
    else
        location = in.text();
    writeOptionalText(channel, location);
    writeOptionalText(channel, in.text());
    channel.writeBoolean(false);
    channel.writeInt(action);
    channel.writeInt(0);
    channel.writeInt(DataTypes[choice / 12 % 4]);
    channel.writeInt(choice / 48 % 2 == 1 ? 1 : 0);
    const unsigned copies = in.byte();
    channel.writeInt(copies < 8 ? CopyCounts[copies] : static_cast<int>(copies % 16));
    if (revision > 1)
        channel.writeBoolean(false);
    if (revision >= 3)
        channel.writeInt(0);
}

void writeData(CS_Channel& channel, FuzzInput& in)
{
    writeOptionalText(channel, in.text());
    const bool signature = in.byte() % 2 == 1;
    std::vector<unsigned char> data = in.bytes();
    if (signature) {
        static constexpr unsigned char Pdf[] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'};
        data.insert(data.begin(), std::begin(Pdf), std::end(Pdf));
    }
    channel.writeInt(static_cast<int>(data.size()));
    channel.write(data.data(), static_cast<int>(data.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    if (size < 1)
        return 0;
    const int revision = data[0] % 4;
    mkdir(temporaryFolder().c_str(), 0700);
    {
        TwoTrees trees;
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {HostClass, CS_Version(4, 0, static_cast<short>(revision), 0)}});
        trees.a.channel->setChunk(1 + data[0] / 4 % 7);
        auto client = attachComponent<VrPrintClientUnix>(trees.a.owner(), 5, VrPrintClient::m_className, HostClass);
        CS_RCPtr<CS_Component*> host(attachComponent<CS_Component>(trees.b.owner(), 5, HostClass));
        FuzzInput in(data + 1, size - 1);
        while (in.more()) {
            const unsigned operation = in.byte() % 4;
            if (operation == 3) {
                const int id = static_cast<int>(in.byte());
                const std::vector<unsigned char> bytes = in.bytes();
                sendHostRequest(host, id, bytes.data(), bytes.size());
            } else {
                CS_OutRequest request(host, static_cast<int>(operation) + 1);
                CS_Channel& channel = *request.channel();
                if (operation == 0)
                    writeStart(channel, in, revision);
                else if (operation == 1)
                    writeData(channel, in);
                else
                    writeOptionalText(channel, in.text());
                request.execute();
                request.release();
            }
            serveRecovering(*trees.a.channel);
        }
        client->release();
    }
    checkAndRemove(temporaryFolder());
    return 0;
}
