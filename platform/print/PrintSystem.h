#pragma once
// The local printing system: its printers, whether one accepts a document format, and printing
// a file on one. The process uses CUPS unless a test installed another system.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct LocalPrinter {
    std::string id;            // the name a print job is sent to
    std::string makeAndModel;  // empty when the system does not say
    bool isDefault = false;
};

class PrintSystem {
public:
    static constexpr char const* PdfFormat = "application/pdf";

    // The installed system, CUPS by default.
    static PrintSystem& instance();
    // Installs another system (not owned); null brings CUPS back.
    static void install(PrintSystem* system);

    virtual ~PrintSystem() = default;

    // The printers in the system's order; false when the system gives no list at all (no
    // printers is an empty list).
    virtual bool printers(std::vector<LocalPrinter>& out) = 0;
    // Whether the printer accepts documents of the MIME type; nothing when it cannot be asked.
    virtual std::optional<bool> acceptsFormat(std::string const& printer, std::string const& mimeType) = 0;
    // Hands the file to the printer as one job with the title and that many copies; true when
    // a job was made.
    virtual bool printFile(std::string const& printer, std::string const& path, std::string const& title,
                           std::string const& mimeType, int copies) = 0;
};

// The CUPS client library's view of the local and shared printers. Each call talks to the
// server on a connection of its own and gives up when the server stays silent for ReplyWait.
class CupsPrintSystem : public PrintSystem {
public:
    static constexpr std::chrono::milliseconds ReplyWait{2000};

    bool printers(std::vector<LocalPrinter>& out) override;
    std::optional<bool> acceptsFormat(std::string const& printer, std::string const& mimeType) override;
    bool printFile(std::string const& printer, std::string const& path, std::string const& title,
                   std::string const& mimeType, int copies) override;
};
