/*
 * Carries out print jobs through lpr, the printing system and the document opener. A raw job
 * passes through start, write and end, which share the pipe held in the job: start creates it, a
 * failed write destroys it, and the later calls take a missing pipe as failure. Preview and PDF
 * printing instead have the base class save the job to a temporary file and go on only if that
 * file was written.
 */
#include "Components/Print/VrPrintClientUnix.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "Components/Print/VrPrintClientFactory.h"
#include "platform/app/DocumentOpener.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/PrinterPipe.h"

namespace {

// The narrow form with each byte at or above 0x80 replaced by "-".
std::string plainText(UTL_String const& text)
{
    std::string narrow = text.c_str() != nullptr ? text.c_str() : "";
    for (char& c : narrow)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '-';
    return narrow;
}

std::string narrowOf(UTL_String const& text)
{
    return text.c_str() != nullptr ? text.c_str() : "";
}

}  // namespace

std::vector<std::string> VrPrintClientUnix::lprArguments(ClientPrintJob const& job)
{
    std::vector<std::string> arguments;
    // Three copies of "Report" for the printer "office" give "-#3", "-l", "-C", "Report",
    // "-Poffice". One copy is lpr's default and needs no option.
    if (job.m_copies > 1)
        arguments.push_back("-#" + std::to_string(job.m_copies));
    arguments.push_back("-l");
    arguments.push_back("-C");
    arguments.push_back(plainText(job.m_title));
    arguments.push_back("-P" + plainText(job.m_completionLocation));
    return arguments;
}

bool VrPrintClientUnix::StartJobPrinter(ClientPrintJob* job)
{
    if (job == nullptr)
        return false;
    job->m_printerPipe = std::make_unique<PrinterPipe>(spoolDirectory());
    job->m_printerPipe->start(lprArguments(*job));
    return true;
}

int VrPrintClientUnix::WriteJobPrinter(ClientPrintJob* job, unsigned char* bytes, int count)
{
    if (job == nullptr || !job->m_printerPipe)
        return 0;
    PrinterPipe& pipe = *job->m_printerPipe;
    bool written = true;
    size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    // Null with 0 means the collected data; a count of 0 or less with real bytes writes nothing
    // and returns 0.
    if (bytes == nullptr && count == 0) {
        size = job->m_data.size();
        written = job->m_data.forEachPiece([&pipe](unsigned char const* data, size_t n) { return pipe.write(data, n); });
    } else if (size > 0) {
        written = pipe.write(bytes, size);
    }
    if (!written) {
        // The job cannot be whole any more: it is dropped and its command never runs.
        job->m_printerPipe.reset();
        return 0;
    }
    return static_cast<int>(size);
}

int VrPrintClientUnix::EndJobPrinter(ClientPrintJob* job)
{
    if (job == nullptr || !job->m_printerPipe)
        return 0;
    // The exit status is turned round for the host: 0 from the command becomes 1, anything else 0.
    int exit = job->m_printerPipe->close();
    job->m_printerPipe.reset();
    return exit == 0 ? 1 : 0;
}

int VrPrintClientUnix::PreviewJob(ClientPrintJob* job)
{
    if (job == nullptr)
        return -1;
    bool saved = false;
    SaveJob(job, &saved);
    // Only a file the client has just written is opened; a location the host named is not.
    if (!saved)
        return -1;
    // Saving has put the temporary file's path into the completion location, so this is no longer
    // what the host sent.
    return DocumentOpener::open(narrowOf(job->m_completionLocation));
}

int VrPrintClientUnix::PrintPDFMacX(ClientPrintJob* job)
{
    if (job == nullptr) {
        std::puts("CPJ is NULL");
        return 0;
    }
    PrintSystem& system = PrintSystem::instance();
    std::vector<LocalPrinter> printers;
    if (!system.printers(printers)) {
        std::puts("Printer list is NULL");
        return 0;
    }
    // Copied before SaveJob(), which replaces the printer id in the completion location with the
    // path of the saved file.
    std::string named = narrowOf(job->m_completionLocation);
    bool saved = false;
    SaveJob(job, &saved);
    LocalPrinter const* printer = nullptr;
    std::string last;
    for (LocalPrinter const& candidate : printers) {
        // Kept for the message below: without a match it names the last printer listed, or nothing
        // when the list is empty.
        last = candidate.id;
        if (candidate.id == named) {
            printer = &candidate;
            break;
        }
    }
    if (printer == nullptr) {
        std::puts("No matching printer found");
        std::printf("printerName: %s\n", last.c_str());
        std::printf("completionLocation: %s\n", named.c_str());
        return 0;
    }
    // Only the file the client has just written is printed, never a path the host named.
    if (!saved)
        return 0;
    // No value means the formats could not be determined, which is reported apart from a plain
    // refusal.
    std::optional<bool> accepted = system.acceptsFormat(printer->id, PrintSystem::PdfFormat);
    if (!accepted) {
        std::puts("Failed to get mime types");
        return 0;
    }
    if (!*accepted) {
        std::printf("Mime type %s isn't supported by the printer\n", PrintSystem::PdfFormat);
        return 0;
    }
    // A start request has already turned 0 into 1, so for its jobs this stops negative counts.
    if (job->m_copies < 1)
        return 0;
    // One job with its copies, as many as the printing system takes at most.
    int copies = std::min(job->m_copies, MaxCopies);
    // A request for 20000 copies is printed as 9999; the title goes along unchanged, without the
    // replacement lpr's arguments get.
    bool printed = system.printFile(printer->id, narrowOf(job->m_completionLocation), narrowOf(job->m_title),
                                    PrintSystem::PdfFormat, copies);
    std::fflush(stdout);
    return printed ? 1 : 0;
}

VrPrintClient* VrPrintClientFactory::newPrintClient()
{
    return new (std::nothrow) VrPrintClientUnix();
}
