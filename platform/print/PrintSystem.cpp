/*
 * Lists printers, checks formats and prints files through the CUPS client library, unless another
 * PrintSystem is installed. Each CupsPrintSystem method opens a Connection, fetches the
 * destinations over it and works on entries of that list, so nothing is kept between calls. The
 * entries belong to the Destinations object and must not outlive it.
 */
#include "platform/print/PrintSystem.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

std::atomic<PrintSystem*> g_installed{nullptr};

// CUPS calls this when the timeout passes without a reply; 0 makes it give up, another value would
// make it wait again.
int giveUp(http_t*, void*)
{
    return 0;
}

// A connection of its own to the printing system, on which no reply is waited for longer than
// CupsPrintSystem::ReplyWait: the library's shared connection waits for a mute server for ever.
class Connection {
public:
    Connection()
        : m_http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(CupsPrintSystem::ReplyWait.count()), nullptr))
    {
        // httpConnect2 takes its limit in milliseconds (2000), this call in seconds (2.0), hence
        // the conversion.
        if (m_http != nullptr)
            httpSetTimeout(m_http, std::chrono::duration<double>(CupsPrintSystem::ReplyWait).count(), giveUp, nullptr);
    }
    ~Connection()
    {
        if (m_http != nullptr)
            httpClose(m_http);
    }
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    // Null when the system cannot be reached (never the library's shared connection).
    http_t* get() const { return m_http; }

private:
    http_t* m_http;
};

// The destinations of one cupsGetDests2 call, freed with it.
class Destinations {
public:
    explicit Destinations(http_t* http) : m_count(cupsGetDests2(http, &m_dests)) {}
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(Destinations const&) = delete;
    Destinations& operator=(Destinations const&) = delete;

    int count() const { return m_count; }
    cups_dest_t* at(int i) const { return m_dests + i; }
    // The destination of a printer id ("name" or "name/instance"); null when there is none.
    cups_dest_t* find(std::string const& id) const
    {
        // "office/draft" gives the name "office" and the instance "draft". Without a slash, substr
        // up to npos takes the whole id, and the instance is passed as null.
        size_t slash = id.find('/');
        std::string name = id.substr(0, slash);
        std::string instance = slash == std::string::npos ? std::string() : id.substr(slash + 1);
        return cupsGetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(), m_count, m_dests);
    }

private:
    // Must stay declared before m_count: members are initialized in this order, and a null set
    // after cupsGetDests2 had filled the pointer would lose the list.
    cups_dest_t* m_dests = nullptr;
    int m_count;
};

// Builds the form that Destinations::find takes apart, so an id from printers can be passed back
// to the other methods.
std::string idOf(cups_dest_t const& dest)
{
    std::string id = dest.name != nullptr ? dest.name : "";
    if (dest.instance != nullptr)
        id += std::string("/") + dest.instance;
    return id;
}

}  // namespace

PrintSystem& PrintSystem::instance()
{
    // The installed object is used through a bare pointer, so it must outlive every use or be
    // replaced first.
    if (PrintSystem* installed = g_installed.load())
        return *installed;
    static CupsPrintSystem cups;
    return cups;
}

void PrintSystem::install(PrintSystem* system)
{
    g_installed.store(system);
}

bool CupsPrintSystem::printers(std::vector<LocalPrinter>& out)
{
    Connection connection;
    // An unreachable server counts as having no printers: out stays as it was and the call
    // succeeds.
    if (connection.get() == nullptr)
        return true;
    Destinations dests(connection.get());
    for (int i = 0; i < dests.count(); ++i) {
        cups_dest_t* dest = dests.at(i);
        char const* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
        out.push_back({idOf(*dest), model != nullptr ? model : "", dest->is_default != 0});
    }
    return true;
}

std::optional<bool> CupsPrintSystem::acceptsFormat(std::string const& printer, std::string const& mimeType)
{
    Connection connection;
    if (connection.get() == nullptr)
        return std::nullopt;
    Destinations dests(connection.get());
    cups_dest_t* dest = dests.find(printer);
    // An unknown printer gives no value, which callers can tell from a printer that refuses the
    // format.
    if (dest == nullptr)
        return std::nullopt;
    cups_dinfo_t* info = cupsCopyDestInfo(connection.get(), dest);
    if (info == nullptr)
        return std::nullopt;
    bool accepted = cupsCheckDestSupported(connection.get(), dest, info, "document-format", mimeType.c_str()) != 0;
    cupsFreeDestInfo(info);
    return accepted;
}

bool CupsPrintSystem::printFile(std::string const& printer, std::string const& path, std::string const& title,
                                std::string const& mimeType, int copies)
{
    Connection connection;
    if (connection.get() == nullptr)
        return false;
    Destinations dests(connection.get());
    cups_dest_t* dest = dests.find(printer);
    if (dest == nullptr)
        return false;
    cups_option_t* options = nullptr;
    int count = 0;
    // The destination's own options go in first because cupsAddOption replaces an option of the
    // same name: a stored copies=3 yields to the caller's copies=1 below.
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    count = cupsAddOption("document-format", mimeType.c_str(), count, &options);
    count = cupsAddIntegerOption("copies", copies, count, &options);
    // Only the name is passed; what an instance adds is already in the options copied above. The
    // result is the job id, 0 on failure.
    int job = cupsPrintFile2(connection.get(), dest->name, path.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    return job > 0;
}
