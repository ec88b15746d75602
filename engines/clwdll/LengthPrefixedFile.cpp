/*
 * Reads and writes files made of a four-byte length and a body. A reader is used in the order
 * readLength, holds, readBody, because the reads share one file position. A writer fills a
 * temporary file through writeLength and writeBody, and commit then renames it over the target;
 * destroying it without a successful commit removes the temporary. Both sides move their bytes
 * through moveAll, which deals with short transfers and interruptions.
 */
#include "clwdll/LengthPrefixedFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::uint32_t kLengthSize = 4;

// Syncs the directory that holds path, so that a rename in it is on disk too.
bool syncDirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "name" gives ".", "/name" gives "/", and "/a/b" gives "/a".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

// Moves n bytes through step (one read or write from the given offset), going on after an
// interruption; false at an end (error 0) or a failure (error the system's number).
template <typename Step>
bool moveAll(std::uint32_t n, int& error, Step step)
{
    // One call may move fewer bytes than asked. With n at 10 and a first step of 4, the next step
    // starts at offset 4 and asks for the remaining 6.
    std::uint32_t done = 0;
    while (done < n) {
        const ssize_t moved = step(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            // A result of 0 does not set errno, so the old errno must not be reported as the
            // cause.
            error = moved < 0 ? errno : 0;
            return false;
        }
        done += static_cast<std::uint32_t>(moved);
    }
    return true;
}

} // namespace

LengthPrefixedReader::LengthPrefixedReader(const std::string& path)
{
    // Non-blocking, so that a FIFO placed there cannot stall the open; it is refused below.
    m_descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (m_descriptor < 0) {
        m_error = errno;
        return;
    }
    struct stat info{};
    // Examining the open descriptor rather than the path ensures that the file checked is the file
    // read.
    const bool examined = fstat(m_descriptor, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        // For a file of the wrong kind fstat itself succeeded and left no error number, so EINVAL
        // is supplied.
        m_error = examined ? EINVAL : errno;
        close(m_descriptor);
        m_descriptor = -1;
        return;
    }
    m_size = info.st_size;
}

LengthPrefixedReader::~LengthPrefixedReader()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

bool LengthPrefixedReader::readAll(unsigned char* buffer, std::uint32_t n)
{
    return moveAll(n, m_error, [&](std::uint32_t done) { return read(m_descriptor, buffer + done, n - done); });
}

std::optional<std::uint32_t> LengthPrefixedReader::readLength()
{
    unsigned char bytes[kLengthSize];
    if (!isOpen() || !readAll(bytes, kLengthSize))
        return std::nullopt;
    // The lowest byte comes first: 2C 01 00 00 gives 300. The casts keep the shift by 24 out of
    // signed arithmetic.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool LengthPrefixedReader::holds(std::uint32_t n) const
{
    // The subtraction is signed, so a file under 4 bytes leaves a negative rest and holds nothing,
    // not even a body of 0. A file of 10 bytes holds 6 but not 7.
    return isOpen() && static_cast<long long>(n) <= m_size - static_cast<long long>(kLengthSize);
}

bool LengthPrefixedReader::readBody(unsigned char* buffer, std::uint32_t n)
{
    return isOpen() && readAll(buffer, n);
}

LengthPrefixedWriter::LengthPrefixedWriter(std::string path) : m_path(std::move(path))
{
    // The temporary lies in the target's directory, because rename cannot cross file systems.
    m_temporary = m_path + ".XXXXXX";
    // mkostemp creates the file exclusively with mode 0600.
    m_descriptor = mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_descriptor < 0) {
        m_error = errno;
        // An empty name tells the destructor that there is nothing to remove.
        m_temporary.clear();
    }
}

LengthPrefixedWriter::~LengthPrefixedWriter()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
}

bool LengthPrefixedWriter::writeAll(const unsigned char* bytes, std::uint32_t n)
{
    return moveAll(n, m_error, [&](std::uint32_t done) { return write(m_descriptor, bytes + done, n - done); });
}

bool LengthPrefixedWriter::writeLength(std::uint32_t n)
{
    const unsigned char bytes[kLengthSize] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                              static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    return isOpen() && writeAll(bytes, kLengthSize);
}

bool LengthPrefixedWriter::writeBody(const unsigned char* bytes, std::uint32_t n)
{
    return isOpen() && writeAll(bytes, n);
}

bool LengthPrefixedWriter::commit()
{
    if (!isOpen())
        return false;
    // The data must be on disk before the rename; otherwise a crash could leave the new name with
    // incomplete contents.
    const bool written = fsync(m_descriptor) == 0;
    if (!written)
        m_error = errno;
    close(m_descriptor);
    // The writer is closed from here on, even after a failure, so later writes and a second commit
    // return false.
    m_descriptor = -1;
    if (!written)
        return false;
    if (rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        return false;
    }
    // The temporary name no longer exists, so the destructor must not unlink it.
    m_temporary.clear();
    // The new file is already in place, so the result of this sync does not change the return
    // value.
    syncDirectoryOf(m_path);
    return true;
}
