// The session requests that hand the host this client's earlier logs (12) and name the current
// one (13), over the process's log manager.

#include "clwdll/Session_c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/ClientLogManager.h"

namespace {

constexpr long LogModule = 0x81000000;
constexpr corvane::FailureRecording LogRecording{10, LogModule, 10, LogModule};

// The whole of a regular file; false with errno when it cannot be opened or read, or when it is
// empty (errno then 0).
bool readWholeFile(char const* path, std::vector<unsigned char>& bytes)
{
    // Cleared first, so that a file that opens but is turned down as empty or not regular leaves 0
    // and not an older error.
    errno = 0;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_NONBLOCK
    // keeps a FIFO without a writer from blocking here; the S_ISREG test then turns it down.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    // The size is capped at INT_MAX because the length later goes out as an int.
    bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= INT_MAX;
    if (read) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // Ends at end of file or on an error, and the bytes read so far count: a file of 100
            // bytes cut to 60 in the meantime gives 60.
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        read = got > 0;
    }
    // close() may change errno, which the caller reads after a false result.
    const int error = errno;
    close(fd);
    errno = error;
    return read;
}

// Writes the listed files in ascending number: true, name, length and bytes for each file that
// gave bytes, false for the others (whose record keeps the system error number).
void writeTransferList(CS_Channel& channel, ClientLogManager::TransferList& list)
{
    // Unreadable files are counted too: with three files listed and one unreadable, 3 is written,
    // then two full entries and a lone false.
    channel.writeInt(static_cast<int>(list.size()));
    ClientLogManager::TransferList::IdIterator numbers(&list);
    unsigned long number = 0;
    while (numbers.next(&number)) {
        void* value = nullptr;
        if (!list.lookup(number, &value))
            continue;
        auto* record = static_cast<ClientLogTransferRecord*>(value);
        std::vector<unsigned char> bytes;
        if (readWholeFile(record->path.c_str(), bytes)) {
            // Set before the channel writes, so it says that the file was read, not that the host
            // received it.
            record->readComplete = true;
            channel.writeBoolean(true);
            channel.writeUTF(record->name.w_str());
            channel.writeInt(static_cast<int>(bytes.size()));
            channel.write(bytes.data(), static_cast<int>(bytes.size()));
        } else {
            // errno is still the one readWholeFile left, so no other call may come between. A
            // record already marked as read keeps its value.
            if (!record->readComplete)
                record->value = static_cast<unsigned int>(errno);
            channel.writeBoolean(false);
        }
    }
}

void respondWithTrace(CS_RCPtr<CS_ProgramMonitor*> monitor, wchar_t const* trace)
{
    monitor->recordSituation(corvane::TraceEntry, LogModule, trace);
    monitor->respondToSituation(true);
}

} // namespace

void Session_c::onTransferClientLogs(CS_InRequest& request)
{
    // Declared outside the work, because the list is released after the request has been dealt
    // with, while writeTransferList still uses its records during it.
    ClientLogManager::TransferList* list = nullptr;
    const corvane::TraceLine trace{corvane::TraceEntry, LogModule, L"Stack Trace: Session_c::onTransferClientLogs"};
    corvane::runWithTrace(getProgramMonitor(), LogRecording, trace, [&] {
        {
            CS_OutRequest reply(request);
            CS_Channel& channel = *reply.channel();
            if (ClientLogManager::getManager() != nullptr)
                list = ClientLogManager::getFilenamesForTransfer();
            // Without a manager or a list the host still gets an answer, a count of 0.
            if (list != nullptr)
                writeTransferList(channel, *list);
            else
                channel.writeInt(0);
            reply.execute();
            reply.release();
        }
        request.release();
    });
    if (list != nullptr)
        ClientLogManager::releaseTransferredFiles(list);
}

void Session_c::onConfigureClientLogging(CS_InRequest& request)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    try {
        CS_Channel& channel = *request.channel();
        // Each name is optional and follows a boolean that tells whether it is there. The reads
        // must keep this order: user, host, number.
        wchar_t const* user = channel.readBoolean() ? request.readUTF() : nullptr;
        wchar_t const* host = channel.readBoolean() ? request.readUTF() : nullptr;
        const int number = channel.readInt();
        {
            // The answer goes out before logging is configured, so true acknowledges the request
            // and says nothing about the outcome.
            CS_OutRequest reply(request);
            reply.channel()->writeBoolean(true);
            reply.execute();
            reply.release();
        }
        request.release();
        // Without a manager there is nothing to configure. With one, a refused configuration shuts
        // logging down and leaves a trace with the monitor.
        if (ClientLogManager::getManager() != nullptr
            && !ClientLogManager::configureLoggingEnvironment(host, user, static_cast<unsigned int>(number))) {
            ClientLogManager::shutdown();
            respondWithTrace(monitor, L"Stack Trace: Session_c::onConfigureClientLogging");
        }
    } catch (...) {
        respondWithTrace(corvane::recordCaughtFailure(monitor, LogRecording), L"Stack Trace: Session_c::onConfigureClientLogging");
    }
}
