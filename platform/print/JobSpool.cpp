/*
 * Keeps a job's bytes in memory, charged to a counter shared by every spool, until a reservation
 * fails; then it moves them to an unnamed file, where the spool stays from then on. m_size counts
 * the bytes in either place. Writes go to the file's current offset, so append and cutTo leave it
 * at the end, while forEachPiece reads with pread, which does not move it. The charge equals
 * m_memory.size(), so each change of that vector adjusts the counter too.
 */
#include "platform/print/JobSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/process/Descriptors.h"

namespace {

constexpr size_t Piece = 64 * 1024;

// Bytes that all spools hold in memory.
std::atomic<size_t> g_inMemory{0};

// Takes n bytes of the memory allowance; false when they would exceed it.
bool reserveMemory(size_t n)
{
    // A failed exchange loads the current total into held, so the limit is tested again before
    // each new try. With 10 bytes left, n = 10 is granted and n = 11 refused.
    size_t held = g_inMemory.load();
    do {
        if (held + n > JobSpool::MemoryLimit)
            return false;
    } while (!g_inMemory.compare_exchange_weak(held, held + n));
    return true;
}

}  // namespace

JobSpool::JobSpool(std::string directory) : m_directory(std::move(directory)) {}

JobSpool::~JobSpool()
{
    g_inMemory -= m_memory.size();
    if (m_file >= 0)
        ::close(m_file);
}

// The move leaves the source's vector empty, so the memory charge passes over with the bytes and
// the source's destructor subtracts nothing.
JobSpool::JobSpool(JobSpool&& other) noexcept
    : m_directory(std::move(other.m_directory)), m_memory(std::move(other.m_memory)),
      m_file(std::exchange(other.m_file, -1)), m_size(std::exchange(other.m_size, 0))
{
}

JobSpool& JobSpool::operator=(JobSpool&& other) noexcept
{
    if (this != &other) {
        g_inMemory -= m_memory.size();
        if (m_file >= 0)
            ::close(m_file);
        m_directory = std::move(other.m_directory);
        m_memory = std::move(other.m_memory);
        // Move assignment does not promise an empty source; without this its destructor could
        // return the same charge a second time.
        other.m_memory.clear();
        m_file = std::exchange(other.m_file, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

int JobSpool::unnamedFile() const
{
    if (m_directory.empty())
        return -1;
    int fd = ::open(m_directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These two errors mean that unnamed files are not supported here; any other one ends the
    // attempt with -1.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    // A file system without unnamed files: a name that goes at once.
    std::string pattern = m_directory + (m_directory.back() == '/' ? "" : "/") + ".spool-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

bool JobSpool::append(void const* data, size_t n)
{
    if (n == 0)
        return true;
    // A spool on file skips the reservation even when memory is free again, since later bytes must
    // follow the earlier ones.
    if (m_file < 0 && reserveMemory(n)) {
        auto const* bytes = static_cast<unsigned char const*>(data);
        try {
            m_memory.insert(m_memory.end(), bytes, bytes + n);
        } catch (std::bad_alloc const&) {
            // A failed insert at the end leaves the vector as it was, so only the reservation has
            // to be returned.
            g_inMemory -= n;
            return false;
        }
        m_size += n;
        return true;
    }
    if (m_file < 0) {
        int fd = unnamedFile();
        if (fd < 0)
            return false;
        // The memory copy is given up only after all of it is in the file, so a failure here
        // leaves the spool as it was.
        if (!writeAll(fd, m_memory.data(), m_memory.size())) {
            ::close(fd);
            return false;
        }
        m_file = fd;
        g_inMemory -= m_memory.size();
        std::vector<unsigned char>().swap(m_memory);
    }
    if (!writeAll(m_file, data, n)) {
        // What the failed write left beyond the spool's bytes is cut off again.
        int error = errno;
        // With m_size 100 and 30 bytes of a failed write stored, the offset stands at 130; without
        // the seek the next append would leave a gap after byte 100.
        if (ftruncate(m_file, static_cast<off_t>(m_size)) == 0)
            lseek(m_file, 0, SEEK_END);
        errno = error;
        return false;
    }
    m_size += n;
    return true;
}

void JobSpool::cutTo(size_t size)
{
    if (size >= m_size)
        return;
    if (m_file < 0) {
        // In memory m_size equals m_memory.size(), and size is below it here, so the difference
        // cannot wrap.
        g_inMemory -= m_memory.size() - size;
        m_memory.resize(size);
    } else if (ftruncate(m_file, static_cast<off_t>(size)) != 0 || lseek(m_file, 0, SEEK_END) < 0) {
        return;
    }
    m_size = size;
}

std::vector<unsigned char> JobSpool::head(size_t n) const
{
    std::vector<unsigned char> out;
    forEachPiece([&](unsigned char const* data, size_t size) {
        // For n = 100000 the first piece gives 65536 bytes and the second 34464; the lambda then
        // returns false, which only ends the walk early.
        size_t take = std::min(size, n - out.size());
        out.insert(out.end(), data, data + take);
        return out.size() < n;
    });
    return out;
}

bool JobSpool::forEachPiece(std::function<bool(unsigned char const*, size_t)> const& take) const
{
    if (m_file < 0) {
        for (size_t at = 0; at < m_memory.size(); at += Piece)
            if (!take(m_memory.data() + at, std::min(Piece, m_memory.size() - at)))
                return false;
        return true;
    }
    std::vector<unsigned char> buffer(Piece);
    for (size_t at = 0; at < m_size;) {
        ssize_t n = pread(m_file, buffer.data(), std::min(Piece, m_size - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero before m_size is reached means the file is shorter than the spool's count, which is
        // a failure and not an end.
        if (n <= 0)
            return false;
        if (!take(buffer.data(), static_cast<size_t>(n)))
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

int JobSpool::readableCopy() const
{
    if (m_file >= 0) {
        // A descriptor of its own with its own offset, so the reader starts at the first byte.
        std::string own = "/proc/self/fd/" + std::to_string(m_file);
        int fd = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    // Reached by a spool in memory, or when the file could not be reopened. Without a directory
    // this gives -1.
    int fd = unnamedFile();
    if (fd < 0)
        return -1;
    bool copied = forEachPiece([fd](unsigned char const* data, size_t n) { return writeAll(fd, data, n); });
    if (!copied || lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
