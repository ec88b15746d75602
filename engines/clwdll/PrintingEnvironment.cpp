/*
 * Gathers the client's identity and its printers into one structure for the host. A failure part
 * way does not undo the fields already filled. Nameless printers and caught exceptions both set
 * one flag, so the monitor is asked to respond once, at the end, however many situations were
 * recorded.
 */
#include "clwdll/PrintingEnvironment.h"

#include "clwdll/ClientId.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "platform/print/PrintSystem.h"

#include <unistd.h>
#include <vector>

namespace {

constexpr long kModule = 0x80020000;
constexpr unsigned int kWarningFlags = 0x4000000C;
constexpr unsigned int kTraceFlags = 0x40000008;
constexpr corvane::FailureRecording kRecording{10, kModule, corvane::RecordUnexpected, kModule};
constexpr size_t kHostNameSize = 256;

} // namespace

UTL_String GetClientMachineName()
{
    // One zeroed byte more than gethostname is told of, so a name that fills all 256 bytes is
    // still terminated.
    char name[kHostNameSize + 1] = {};
    if (gethostname(name, kHostNameSize) != 0)
        return UTL_String("");
    return UTL_String(name);
}

UTL_String GetClientOS()
{
    return UTL_String("Macintosh");
}

bool GetPrintingEnvironment(ClientPrintingEnvironment* environment)
{
    if (environment == nullptr || !CS_ProgramMonitor::init(0xFFFF, -1))
        return false;
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    bool recorded = false;
    try {
        environment->clientId = GetUUID();
        environment->machineName = GetClientMachineName();
        environment->operatingSystem = GetClientOS();
        environment->printing = true;
        std::vector<LocalPrinter> printers;
        // Thrown inside the try, so a failed listing is recorded and ends in false like any other
        // exception.
        if (!PrintSystem::instance().printers(printers))
            throw CS_Exception(static_cast<int>(corvane::msg::MissingObject));
        for (const LocalPrinter& local : printers) {
            if (local.isDefault)
                environment->defaultPrinter = UTL_String(local.id.c_str());
            if (!local.id.empty()) {
                environment->addPrinter(new ClientPrinter{UTL_String(local.id.c_str()),
                                                          UTL_String(local.makeAndModel.c_str()), UTL_String(""),
                                                          UTL_String("winprint"), UTL_String("RAW")});
                continue;
            }
            // A nameless printer does not end the loop: of three printers with one nameless, two
            // are added and the result is false.
            monitor->recordSituation(kWarningFlags, kModule,
                                     L"Failed to add a printer to the client map because it does not have a name. "
                                     L"Driver: %hs",
                                     local.makeAndModel.c_str());
            recorded = true;
        }
        environment->printerCount = static_cast<int>(environment->printers.size());
    } catch (...) {
        // The monitor returned here replaces the default one, so the trace and the response below
        // go where the failure was recorded.
        monitor = corvane::recordCaughtFailure(monitor, kRecording);
        recorded = true;
    }
    if (!recorded)
        return true;
    monitor->recordSituation(kTraceFlags, kModule, L"Stack Trace: GetPrintingEnvironment()");
    monitor->respondToSituation(true);
    return false;
}
