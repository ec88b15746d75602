#pragma once
// The print component's back end on this desktop: raw jobs are piped into "lpr", PDF jobs are
// saved and handed to the printing system, previews are saved and opened with the desktop's
// document opener.

#include <string>
#include <vector>

#include "Components/Print/VrPrintClient.h"

class VrPrintClientUnix : public VrPrintClient {
public:
    // The most copies of one job: the printing system's own default limit.
    static constexpr int MaxCopies = 9999;

    // Prepares lpr for the job with its copies, title and printer; its bytes are spooled until
    // the job ends, so that lpr never sees a job that does not end. True.
    bool StartJobPrinter(ClientPrintJob* job) override;
    // The bytes spooled, 0 without a pipe or when they cannot be spooled (the job is then
    // dropped).
    int WriteJobPrinter(ClientPrintJob* job, unsigned char* bytes, int count) override;
    // Runs lpr on the spooled job and waits for it, at most PrinterPipe::StatusWait: 1 when it
    // ended well or still runs with the whole job, else 0.
    int EndJobPrinter(ClientPrintJob* job) override;
    // Saves the job to the temporary directory and opens it: the opener's wait status (0 when
    // it still runs after DocumentOpener::StatusWait), -1 when it cannot run or the job could
    // not be saved.
    int PreviewJob(ClientPrintJob* job) override;
    // Prints the saved job as PDF on the printer the host named, as one job of its copies (at
    // most MaxCopies): 1 when the job was accepted.
    int PrintPDFMacX(ClientPrintJob* job) override;

    // The arguments lpr receives for the job (the program name not included).
    static std::vector<std::string> lprArguments(ClientPrintJob const& job);
};
