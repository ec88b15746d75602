#include "platform/print/PrintSystem.h"

#include <cups/cups.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<PrintSystem*> g_installed{nullptr};

// The destinations of one cupsGetDests2 call, freed with it.
class Destinations {
public:
    Destinations() : m_count(cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests)) {}
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(Destinations const&) = delete;
    Destinations& operator=(Destinations const&) = delete;

    int count() const { return m_count; }
    cups_dest_t* at(int i) const { return m_dests + i; }
    // The destination of a printer id ("name" or "name/instance"); null when there is none.
    cups_dest_t* find(std::string const& id) const
    {
        size_t slash = id.find('/');
        std::string name = id.substr(0, slash);
        std::string instance = slash == std::string::npos ? std::string() : id.substr(slash + 1);
        return cupsGetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(), m_count, m_dests);
    }

private:
    cups_dest_t* m_dests = nullptr;
    int m_count;
};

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
    Destinations dests;
    for (int i = 0; i < dests.count(); ++i) {
        cups_dest_t* dest = dests.at(i);
        char const* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
        out.push_back({idOf(*dest), model != nullptr ? model : "", dest->is_default != 0});
    }
    return true;
}

std::optional<bool> CupsPrintSystem::acceptsFormat(std::string const& printer, std::string const& mimeType)
{
    Destinations dests;
    cups_dest_t* dest = dests.find(printer);
    if (dest == nullptr)
        return std::nullopt;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info == nullptr)
        return std::nullopt;
    bool accepted = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", mimeType.c_str()) != 0;
    cupsFreeDestInfo(info);
    return accepted;
}

bool CupsPrintSystem::printFile(std::string const& printer, std::string const& path, std::string const& title,
                                std::string const& mimeType, int copies)
{
    Destinations dests;
    cups_dest_t* dest = dests.find(printer);
    if (dest == nullptr)
        return false;
    cups_option_t* options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    count = cupsAddOption("document-format", mimeType.c_str(), count, &options);
    count = cupsAddIntegerOption("copies", copies, count, &options);
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, path.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    return job > 0;
}
