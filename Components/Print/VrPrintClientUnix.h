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

    // Starts lpr for the job with its copies, title and printer; true when it runs.
    bool StartJobPrinter(ClientPrintJob* job) override;
    // The bytes written, 0 without a running lpr or after a write error (the pipe is then closed).
    int WriteJobPrinter(ClientPrintJob* job, unsigned char* bytes, int count) override;
    // Closes the pipe and waits for lpr: 1 when it ran and ended well, else 0.
    int EndJobPrinter(ClientPrintJob* job) override;
    // Saves the job to the temporary directory and opens it: the opener's wait status, -1 when
    // it cannot run or the job could not be saved.
    int PreviewJob(ClientPrintJob* job) override;
    // Prints the saved job as PDF on the printer the host named, as one job of its copies (at
    // most MaxCopies): 1 when the job was accepted.
    int PrintPDFMacX(ClientPrintJob* job) override;

    // The arguments lpr receives for the job (the program name not included).
    static std::vector<std::string> lprArguments(ClientPrintJob const& job);
};
