/*
 * Serves the host's print requests by keeping each job in m_jobs from its start to its end. A
 * start request builds the job, write requests look it up by name and add bytes, and the end
 * request carries it out and removes it. Bytes take one of two paths: a direct job passes them
 * straight to the back end's printer, while the others collect in the job's spool until
 * ProcessJob() chooses by action and data type. Each stage runs inside guarded(), so results are
 * kept in variables outside the operation and hold their failure value when it throws.
 */
#include "Components/Print/VrPrintClient.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>

#include "Components/Print/PrintRequestReader.h"
#include "Components/Print/VrPrintClientFactory.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/component/ShutdownWithClass.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/LookAlikes.h"
#include "platform/process/Descriptors.h"

wchar_t const* const VrPrintClient::m_className = L"Corvane::QVP::PrintClient";

namespace {

constexpr long PrintModule = 0x80020000;
constexpr long PrintJobModule = 0x80080000;
constexpr unsigned int PrintFailure = 0xA;
constexpr unsigned int PrintTrace = 0x40000008;
constexpr unsigned int JobFailure = 0x4000000A;
constexpr corvane::FailureRecording Recording{PrintFailure, PrintModule, PrintFailure, PrintModule};
constexpr int FirstFrameworkRequest = 0x1000;
constexpr int LastFrameworkRequest = 0x1010;
constexpr size_t JobNameBytes = 200;

// Records a named failure of a job operation and returns the monitor that holds it.
CS_RCPtr<CS_ProgramMonitor*> recordJobFailure(wchar_t const* format, wchar_t const* text, int error = 0)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->recordSituation(JobFailure, PrintJobModule, format, text, error);
    return monitor;
}

// Being noreturn, this lets callers use what they have just checked without a return after the
// call.
[[noreturn]] void failJob(wchar_t const* format, wchar_t const* text, int error = 0)
{
    corvane::throwRecorded(recordJobFailure(format, text, error));
}

// A file name made from the job's name: path separators and control bytes become "-" (a
// separator would lead out of the directory), an empty name is "job", and the name is cut at
// JobNameBytes on a character boundary.
std::string fileNameOf(UTL_String const& jobName)
{
    std::string name = jobName.c_str() != nullptr ? jobName.c_str() : "";
    // A job named "a/b" followed by a newline gives "a-b-"; the length in bytes does not change.
    for (char& c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F)
            c = '-';
    }
    if (name.empty())
        return "job";
    std::mbstate_t state{};
    size_t cut = 0;
    while (cut < name.size()) {
        size_t length = std::mbrlen(name.data() + cut, name.size() - cut, &state);
        // An invalid sequence, an incomplete one and a null character are each taken as one byte.
        // The conversion state is reset, since after an error it is no longer usable, and the step
        // of 1 keeps the loop moving.
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
            state = std::mbstate_t{};
            length = 1;
        }
        // With 199 bytes taken and a three-byte character next, 199 + 3 exceeds 200, so the name
        // ends at 199 and the character is not split.
        if (cut + length > JobNameBytes)
            break;
        cut += length;
    }
    return name.substr(0, cut);
}

}  // namespace

VrPrintClient::VrPrintClient() = default;

VrPrintClient::~VrPrintClient() = default;

void VrPrintClient::guarded(wchar_t const* trace, std::function<void()> const& operation)
{
    corvane::runWithTrace(CS_ProgramMonitor::getDefaultMonitor(), Recording, {PrintTrace, PrintModule, trace}, operation);
}

void VrPrintClient::processRequest(CS_InRequest& request)
{
    int id = request.getRequestId();
    // Both ends of the range belong to the framework. These requests go to the base class and
    // return early, past the release at the end of this method.
    if (id >= FirstFrameworkRequest && id <= LastFrameworkRequest) {
        CS_Component::processRequest(request);
        return;
    }
    CS_Channel* channel = request.channel();
    guarded(L"Stack Trace: VrPrintClient::processRequest()", [&] {
        switch (id) {
        case StartJob:
            onStartJob(*channel);
            break;
        case WriteJob:
            onWriteJob(*channel);
            break;
        case EndJob: {
            // The job is finished before the reply is created, so nothing is sent while it is
            // still printing. Start and write requests get no reply here; a failure in either
            // shows up for the host at most in the result of the end request.
            int result = onEndJob(*channel);
            CS_OutRequest reply(request);
            channel->writeInt(result);
            reply.execute();
            reply.release();
            break;
        }
        default:
            break;
        }
    });
    // Reached for ignored ids too, since the switch simply falls out of the guarded operation.
    request.release();
}

void VrPrintClient::onStartJob(CS_Channel& channel)
{
    guarded(L"Stack Trace: VrPrintClient::onStartJob()", [&] {
        PrintRequestReader in(channel);
        // The job is filled before it enters m_jobs, so a start request that breaks off while
        // being read leaves the map, and a job already under that name, untouched.
        auto job = std::make_shared<ClientPrintJob>();
        in.startFields(*job);
        // The peer's revision decides how many fields follow, so it has to be known before the
        // reading goes on.
        CS_Version peer;
        if (!lookupVersionOfRemoteClass(peer))
            corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
        in.revisionFields(*job, peer.getRevisionNumber());
        // A count of 0 means one copy. Negative counts pass through unchanged and are left to the
        // back end.
        if (job->m_copies == 0)
            job->m_copies = 1;
        job->m_data = JobSpool(spoolDirectory());
        // A job already under the name is replaced; it goes when its last holder lets go.
        m_jobs.add(job->m_jobName, job);
        // The printer is started now because the write requests of a direct job go to it without
        // being collected first.
        if (job->m_directToPrinter == 1)
            StartJobPrinter(job.get());
    });
}

void VrPrintClient::onWriteJob(CS_Channel& channel)
{
    guarded(L"Stack Trace: VrPrintClient::onWriteJob()", [&] {
        PrintRequestReader in(channel);
        PrintRequestReader::JobHead head = in.jobHead();
        // An empty write is an error, but no bytes follow it, so the channel is already at the
        // next request.
        if (head.count == 0)
            failJob(L"Received empty print job data: %s", head.name.w_str());
        std::shared_ptr<ClientPrintJob> job;
        if (!m_jobs.lookup(head.name, &job) || !job) {
            // The announced bytes are still on the channel although no job wants them. Refusing
            // the first piece makes jobBytes() drop the rest, so that the next request is read
            // from its beginning.
            in.jobBytes(head.count, [](unsigned char const*, size_t) { return false; });
            failJob(L"Failed to look up print job: %s", head.name.w_str());
        }
        // The bytes go on piece by piece as they arrive; a write that fails half way leaves
        // the job as it was. A direct job whose bytes stop half way cannot be whole any more:
        // it is dropped (a piece the back end refuses has dropped its printer already).
        if (job->m_directToPrinter == 1) {
            try {
                // A returned count other than the piece's size refuses the piece, and the
                // remaining bytes are then skipped. The casts to int lose nothing, since a piece
                // is at most 64 KiB.
                in.jobBytes(head.count, [&](unsigned char const* bytes, size_t n) {
                    return WriteJobPrinter(job.get(), const_cast<unsigned char*>(bytes), static_cast<int>(n)) ==
                           static_cast<int>(n);
                });
            } catch (...) {
                // The local shared pointer still holds the job here; it goes when this operation
                // unwinds, unless someone else holds it.
                m_jobs.remove(head.name);
                throw;
            }
            return;
        }
        size_t before = job->m_data.size();
        // Keeps the collected size within int, the type in which the back end reports written
        // bytes. Subtracting from INT_MAX avoids an overflowing sum: for a count of 1000 the spool
        // may hold at most 2147482647 bytes beforehand.
        if (before > static_cast<size_t>(INT_MAX - head.count))
            corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
        // Two failures are told apart: a spool that refuses a piece leaves this false with the
        // rest of the request skipped, while a failing channel throws. Both cut the spool back to
        // its earlier size.
        bool kept = false;
        try {
            kept = in.jobBytes(head.count, [&](unsigned char const* bytes, size_t n) { return job->m_data.append(bytes, n); });
        } catch (...) {
            job->m_data.cutTo(before);
            throw;
        }
        if (!kept) {
            job->m_data.cutTo(before);
            corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
        }
    });
}

int VrPrintClient::onEndJob(CS_Channel& channel)
{
    int result = 0;
    guarded(L"Stack Trace: VrPrintClient::onEndJob()", [&] {
        std::optional<UTL_String> ended = PrintRequestReader(channel).endName();
        // No name at all ends the request quietly with result 0 and leaves the jobs alone, whereas
        // a name that is present but empty is recorded as a failure below.
        if (!ended)
            return;
        UTL_String const& name = *ended;
        std::shared_ptr<ClientPrintJob> job;
        if (name.length() == 0 || !m_jobs.lookup(name, &job) || !job)
            failJob(L"Failed to look up print job: %s", name.w_str());
        // A direct job has already handed over its bytes and just needs its printer closed; its
        // action and data type are not consulted.
        result = job->m_directToPrinter == 1 ? EndJobPrinter(job.get()) : ProcessJob(job.get());
        // The job stays findable by name while it is processed and is removed whatever result came
        // back.
        m_jobs.remove(name);
    });
    return result;
}

bool VrPrintClient::IsPDFData(unsigned char const* data, size_t size)
{
    if (data == nullptr)
        return true;
    // These bytes spell "%PDF". The size is tested first, so shorter data is rejected without
    // reading past its end.
    return size >= 4 && data[0] == 0x25 && data[1] == 0x50 && data[2] == 0x44 && data[3] == 0x46;
}

int VrPrintClient::ProcessJob(ClientPrintJob* job)
{
    int result = 0;
    guarded(L"Stack Trace: VrPrintClient::ProcessJob()", [&] {
        if (job == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
        // Data announced as PDF but lacking the signature is treated as raw, so a print job of
        // that kind goes the StartJobPrinter() way. An empty job keeps its type, and raw data that
        // happens to start with "%PDF" is not turned into PDF.
        if (job->m_dataType == ClientPrintJob::PdfData && !job->m_data.empty()) {
            std::vector<unsigned char> head = job->m_data.head(4);
            if (!IsPDFData(head.data(), head.size()))
                job->m_dataType = ClientPrintJob::RawData;
        }
        switch (job->m_action) {
        case ClientPrintJob::Save:
            // The result stays 0 here whether or not the file was written; the outcome of a save
            // reaches the host in no other way than this 0.
            SaveJob(job);
            break;
        case ClientPrintJob::Preview:
            result = PreviewJob(job);
            break;
        case ClientPrintJob::Print:
            if (job->m_dataType == ClientPrintJob::PdfData) {
                result = PrintPDFMacX(job);
            } else if (job->m_dataType == ClientPrintJob::RawData) {
                StartJobPrinter(job);
                // Null and 0 ask for the whole spool. The returned count is not needed: a back end
                // that drops its printer on a failed write reports that from EndJobPrinter().
                WriteJobPrinter(job, nullptr, 0);
                result = EndJobPrinter(job);
            }
            break;
        default:
            break;
        }
    });
    return result;
}

int VrPrintClient::SaveJob(ClientPrintJob* job, bool* saved)
{
    // Stays false when saveJobFile() throws, so the caller learns of that failure just as it does
    // of a plain false return.
    bool written = false;
    guarded(L"Stack Trace: VrPrintClient::SaveJob()", [&] { written = saveJobFile(job); });
    if (saved != nullptr)
        *saved = written;
    return 0;
}

bool VrPrintClient::saveJobFile(ClientPrintJob* job)
{
    if (job == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, CS_ProgramMonitor::getDefaultMonitor());
    // For preview and PDF printing the completion location is overwritten with the new file's
    // path. A caller that needs the value the host sent, such as a printer id, must copy it before
    // saving.
    bool temporary = job->m_action != ClientPrintJob::Save;
    if (temporary) {
        char directory[1024];
        if (GetTempPath(sizeof(directory), directory) == 0) {
            recordJobFailure(L"Failed to get the temporary client path. %s", job->m_jobName.w_str());
            return false;
        }
        // A job named "a/b" gets "a-b.pdf". The name is joined on directly, so the directory text
        // has to end with its separator.
        job->m_completionLocation = UTL_String((std::string(directory) + fileNameOf(job->m_jobName) + ".pdf").c_str());
    }
    if (job->m_completionLocation.length() == 0) {
        recordJobFailure(L"Failed to save print job, completion location is empty.", nullptr);
        return false;
    }
    std::string path = job->m_completionLocation.c_str();
    // Without waiting for a FIFO's reader or taking a terminal: only a regular file is written,
    // so that a path the host names cannot hold the thread or reach a device.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (temporary ? O_NOFOLLOW : 0);
    // A temporary file may not be a symbolic link, while a save location may. An existing regular
    // file is emptied at this point, before any byte is written.
    int fd = ::open(path.c_str(), flags, 0666);
    struct stat status;
    // The check is made on the open descriptor and not on the path, so it concerns the very file
    // that will be written.
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        fd = -1;
        // Set after close(), which may change errno; the failure message below reads it.
        errno = EACCES;
    }
    if (fd < 0)
        failJob(L"Failed to create print job file: %s, error: %d", job->m_completionLocation.w_str(), errno);
    bool const written =
        job->m_data.forEachPiece([fd](unsigned char const* data, size_t n) { return writeAll(fd, data, n); });
    // Taken before close() for the same reason, so that the write's own error is the one reported.
    int error = written ? 0 : errno;
    // A file system may report a failed write only when the file is closed.
    if (::close(fd) != 0 && error == 0)
        error = errno == 0 ? EIO : errno;
    // A job without bytes is a failure as well, reported with error 0 when nothing else went
    // wrong.
    if (error != 0 || job->m_data.empty())
        failJob(L"Failed to write print job data: %s, error: %d", job->m_completionLocation.w_str(), error);
    return true;
}

std::string VrPrintClient::spoolDirectory()
{
    char directory[1024];
    return GetTempPath(sizeof(directory), directory) != 0 ? std::string(directory) : std::string();
}

std::shared_ptr<ClientPrintJob> VrPrintClient::findJob(UTL_String const& name)
{
    // Stays null when the name is unknown.
    std::shared_ptr<ClientPrintJob> job;
    m_jobs.lookup(name, &job);
    return job;
}

size_t VrPrintClient::jobCount()
{
    return m_jobs.size();
}

VrPrintClientClass::VrPrintClientClass() : CS_Class(CS_Version(4, 0, 3, 0)) {}

CS_Component* VrPrintClientClass::newInstance()
{
    return VrPrintClientFactory::newPrintClient();
}

bool VrPrintClientClass::release(CS_Component* component)
{
    delete component;
    return true;
}

void PrintClientStart()
{
    try {
        if (!CS_ComponentServer::initialize(0, 0))
            return;
        auto* cls = new VrPrintClientClass();
        // A refused class still belongs to this function and is deleted here; an accepted one must
        // outlive it, as the server goes on using it.
        if (!CS_ComponentServer::getServer()->registerClass(VrPrintClient::m_className, cls))
            delete cls;
    } catch (...) {
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor(), Recording);
        CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(true);
    }
}

void PrintClientFinish()
{
    corvane::shutdownWithClass(VrPrintClient::m_className);
}
