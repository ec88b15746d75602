// Feeds hostile session requests of a session's life to a session component with a log manager
// in place: attach (5), the client printers (9, from a printing system in memory with awkward
// printer names), the client information (8), the logs' transfer (12, over a log folder that
// holds files for the host "h1" of several kinds: plain, empty, a link, a FIFO) and their naming
// (13), and last the close (2, quiet). The input's first byte chooses the peer's revision and
// the channel's read size; then come requests: an id byte (an index into the served ids), a
// length byte and that many argument bytes. A close ends the input, as it ends the session.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "clwdll/Session_c.h"
#include "cs/runtime/ClientLogManager.h"
#include "fuzz/ScratchHome.h"
#include "platform/print/PrintSystem.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr int ServedIds[] = {Session_c::AttachSession,          Session_c::GetClientPrinterData,
                             Session_c::GetClientInformation,   Session_c::TransferClientLogs,
                             Session_c::ConfigureClientLogging, Session_c::CloseSession};

class AwkwardPrinters : public PrintSystem {
public:
    bool printers(std::vector<LocalPrinter>& out) override
    {
        out = {{"office", "Office Laser", true}, {"", "Nameless Driver", false},
               {"caf\xC3\xA9/2", "", false}, {std::string(300, 'p'), std::string(300, 'm'), false}};
        return true;
    }
    std::optional<bool> acceptsFormat(std::string const&, std::string const&) override { return true; }
    bool printFile(std::string const&, std::string const&, std::string const&, std::string const&, int) override
    {
        return false;
    }
};

bool setUp()
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    static AwkwardPrinters printers;
    PrintSystem::install(&printers);
    Session_c::init();
    // The close's pause lets its reply reach a real host first; here it would only slow the run.
    Session_c::setClosePause(std::chrono::milliseconds(0));
    return true;
}

// Earlier logs of the host "h1" for request 12 to find.
void placeLogs(std::string const& directory)
{
    std::ofstream(directory + "/zu-vovezu_u_h1_1__a.log") << "first log\n";
    std::ofstream(directory + "/zu-vovezu_u_h1_1__b.log");
    std::ofstream(directory + "/zu-vovezu_h1_2__c.log") << std::string(5000, 'x');
    symlink("/etc/passwd", (directory + "/zu-vovezu_u_h1_3__d.log").c_str());
    mkfifo((directory + "/zu-vovezu_u_h1_4__e.log").c_str(), 0600);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    if (size < 1)
        return 0;
    ScratchHome home;
    ClientLogManager::setSettings(ClientLogSettings{});
    if (ClientLogManager::initialize())
        placeLogs(home.path() + "/.zu-vovezu/Logs");
    {
        TwoTrees trees;
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {Session_c::m_peerClassName, CS_Version(4, 0, static_cast<short>(data[0] % 11), 0)}});
        trees.a.channel->setChunk(1 + data[0] / 11 % 5);
        auto session = attachComponent<Session_c>(trees.a.owner(), 9, Session_c::m_className, Session_c::m_peerClassName);
        CS_RCPtr<CS_Component*> host(attachComponent<CS_Component>(trees.b.owner(), 9, Session_c::m_peerClassName));
        tagSC_ClientConnectInfo info;
        info.commandLine = L"-l";
        session->init(&info, L"h1", false, true);
        bool closed = false;
        forEachHostRecord(data, size, 1, [&](int record, uint8_t const* arguments, size_t length) {
            if (closed)
                return;
            const int id = ServedIds[record % (sizeof ServedIds / sizeof ServedIds[0])];
            sendHostRequest(host, id, arguments, length);
            serveRecovering(*trees.a.channel);
            closed = id == Session_c::CloseSession;
        });
        session->release();
    }
    ClientLogManager::shutdown();
    return 0;
}
