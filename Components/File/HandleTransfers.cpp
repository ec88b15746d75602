#include "Components/File/HandleTransfers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>
#include <optional>

#include "Components/File/LinuxFileIO.h"
#include "Components/File/LockMap.h"
#include "Components/File/ShareMap.h"
#include "jutl/Mutex.h"
#include "jutl/Synchronized.h"

// Components served on different threads never see the handle tables half updated; an open,
// read or write runs outside the lock.
Mutex& HandleLock()
{
    static Mutex* const lock = new Mutex();
    return *lock;
}

bool IsHandle(int fd)
{
    return ShareMap::Instance().FindHandleItem(fd) != nullptr;
}

bool CheckHandle(int fd)
{
    if (IsHandle(fd))
        return true;
    Linux_SetWinError(WinError::InvalidHandle);
    return false;
}

int64_t PositionOf(int fd)
{
    off_t position = lseek(fd, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<int64_t>(position);
}

namespace {

constexpr int64_t NothingOwed = -1;

// Per descriptor of a handle, under the handle lock: the transfers that use it outside the
// lock, whether its handle was closed meanwhile, and the position that transfers at an offset
// owe. An entry is made at the handle's first transfer and kept until its handle is closed and
// no transfer uses it any more. A handle closed during a transfer keeps its descriptor open, and
// so its number from reuse, until the last transfer on it ends and closes it: a transfer never
// reaches another file.
struct HandleTransfers {
    int users = 0;
    bool closing = false;
    // Where the position would stand had the last transfer at an offset moved it, as a seek and
    // a read or write did; NothingOwed when the position is where it belongs.
    int64_t owedPosition = NothingOwed;
};

std::map<int, HandleTransfers>& transfers()
{
    static auto* const table = new std::map<int, HandleTransfers>();
    return *table;
}

class Transfer {
public:
    // Call with the handle lock held.
    explicit Transfer(int fd) : m_fd(fd), m_entry(transfers()[fd]) { ++m_entry.users; }
    ~Transfer()
    {
        bool closeNow = false;
        {
            Synchronized lock(HandleLock());
            // Two transfers at offsets that overlap in time owe the position of the one that
            // ends last, as the seeks and transfers racing on one descriptor did before.
            if (m_owed != NothingOwed)
                m_entry.owedPosition = m_owed;
            if (--m_entry.users == 0 && m_entry.closing) {
                transfers().erase(m_fd);
                closeNow = true;
            }
        }
        if (closeNow) {
            int error = errno;
            close(m_fd);
            errno = error;
        }
    }
    Transfer(Transfer const&) = delete;
    Transfer& operator=(Transfer const&) = delete;

    // The position this transfer at an offset leaves owed when it ends.
    void owe(int64_t position) { m_owed = position; }

private:
    int m_fd;
    HandleTransfers& m_entry;  // kept in the table while a transfer uses it
    int64_t m_owed = NothingOwed;
};

// Call with the handle lock held: the position a lock check needs, looked up only when the
// file has locked regions at all.
int64_t lockCheckPosition(int fd)
{
    return LockMap::Instance().HasRegions(fd) ? PositionOf(fd) : 0;
}

// Call with the handle lock held: checks the handle, the count (with data unless it is 0), the
// offset (CurrentPosition, or not below 0) and the other handles' locks over the count bytes,
// settles the position a transfer at the current position starts from, and counts the
// transfer in. False with the error set.
bool startTransfer(int fd, int count, bool withData, int64_t offset, bool writing, std::optional<Transfer>& transfer)
{
    if (!CheckHandle(fd))
        return false;
    // A transfer at an offset owes the position there even when it fails from here on, as the
    // seek to the offset that it stands for did.
    if (offset >= 0)
        transfers()[fd].owedPosition = offset;
    if (count < 0 || (!withData && count > 0) || offset < CurrentPosition) {
        errno = EINVAL;
        return false;
    }
    if (offset == CurrentPosition)
        SettlePosition(fd);
    int64_t at = offset != CurrentPosition ? offset : lockCheckPosition(fd);
    LockMap& locks = LockMap::Instance();
    if (!(writing ? locks.CanWrite(fd, at, count) : locks.CanRead(fd, at, count))) {
        Linux_SetWinError(WinError::LockViolation);
        return false;
    }
    transfer.emplace(fd);
    return true;
}

// What a read of count bytes at offset can deliver at most: the rest of a regular file, but
// never less than MinimumReadBuffer, since some files report no size. Counts up to that need
// no look.
size_t readBufferSize(int fd, int count, int64_t offset)
{
    size_t limit = static_cast<size_t>(MinimumReadBuffer);
    if (static_cast<size_t>(count) <= limit)
        return static_cast<size_t>(count);
    struct stat status;
    int64_t position = offset != CurrentPosition ? offset : PositionOf(fd);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > position)
        limit = std::max(limit, static_cast<size_t>(status.st_size - position));
    return std::min(limit, static_cast<size_t>(count));
}

// After a transfer at offset that moved nothing: whether the position can stand there, moving
// it there. A transfer beyond the file system's largest file fails (EINVAL), as the seek to its
// offset did, where pread and pwrite alone would give 0 bytes. The current position always can.
bool movedTo(int fd, int64_t offset)
{
    return offset == CurrentPosition || lseek(fd, offset, SEEK_SET) == offset;
}

// The work of ReadTransfer; the buffer keeps its size until the read sizes it.
int readTransfer(int fd, std::vector<unsigned char>& buffer, int count, int64_t offset)
{
    std::optional<Transfer> transfer;
    {
        Synchronized lock(HandleLock());
        if (!startTransfer(fd, count, true, offset, false, transfer))
            return -1;
    }
    try {
        buffer.resize(readBufferSize(fd, count, offset));
    } catch (std::bad_alloc const&) {
        errno = ENOMEM;
        return -1;
    }
    ssize_t n;
    do {
        n = offset == CurrentPosition ? read(fd, buffer.data(), buffer.size())
                                      : pread(fd, buffer.data(), buffer.size(), offset);
    } while (n < 0 && errno == EINTR);
    if (n == 0 && !movedTo(fd, offset))
        n = -1;
    else if (offset != CurrentPosition)
        transfer->owe(offset + std::max<ssize_t>(n, 0));
    int error = errno;
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    errno = error;
    return static_cast<int>(n);
}

}  // namespace

void SettlePosition(int fd)
{
    auto found = transfers().find(fd);
    if (found == transfers().end() || found->second.owedPosition == NothingOwed)
        return;
    int error = errno;
    lseek(fd, found->second.owedPosition, SEEK_SET);
    errno = error;
    found->second.owedPosition = NothingOwed;
}

bool CloseAfterTransfers(int fd)
{
    auto found = transfers().find(fd);
    if (found == transfers().end())
        return false;
    if (found->second.users > 0) {
        found->second.closing = true;
        return true;
    }
    transfers().erase(found);
    return false;
}

int ReadTransfer(int fd, std::vector<unsigned char>& buffer, int count, int64_t offset)
{
    int n = readTransfer(fd, buffer, count, offset);
    if (n < 0) {
        int error = errno;
        buffer.clear();
        errno = error;
    }
    return n;
}

int WriteTransfer(int fd, unsigned char const* data, int count, int64_t offset)
{
    std::optional<Transfer> transfer;
    {
        Synchronized lock(HandleLock());
        if (!startTransfer(fd, count, data != nullptr, offset, true, transfer))
            return -1;
    }
    ssize_t n;
    do {
        n = offset == CurrentPosition ? write(fd, data, static_cast<size_t>(count))
                                      : pwrite(fd, data, static_cast<size_t>(count), offset);
    } while (n < 0 && errno == EINTR);
    if (n == 0 && !movedTo(fd, offset))
        return -1;
    if (offset != CurrentPosition)
        transfer->owe(offset + std::max<ssize_t>(n, 0));
    return static_cast<int>(n);
}
