#pragma once
// One print job from the host: opened by a start request, filled by write requests, finished by
// an end request; what its action and data type say decides what becomes of its bytes.

#include <memory>
#include <vector>

#include "jutl/UTL_String.h"
#include "platform/print/JobSpool.h"

class PrinterPipe;

class ClientPrintJob {
public:
    enum Action { Print = 1, Preview = 2, Save = 3 };
    enum DataType { RawData = 1, PdfData = 3 };

    ClientPrintJob();
    // A job that goes before its end (replaced by another of its name, or dropped with the
    // component) is discarded: its command never ran.
    ~ClientPrintJob();
    ClientPrintJob(ClientPrintJob const&) = delete;
    ClientPrintJob& operator=(ClientPrintJob const&) = delete;

    UTL_String m_jobName;
    UTL_String m_title;
    JobSpool m_data;  // the bytes collected so far
    int m_copies = 0;
    // A printer id (print) or a file path (save); the saved file's path for preview and PDF.
    UTL_String m_completionLocation;
    int m_action = 0;
    int m_dataType = 0;
    int m_directToPrinter = 0;
    std::unique_ptr<PrinterPipe> m_printerPipe;  // from the start of a raw job to its end

    // Start-request fields this client keeps without using them.
    UTL_String m_unusedText;
    int m_unusedNumber = 0;
    UTL_String m_unusedRevisionText;
    int m_unusedRevisionNumber = 0;
};
