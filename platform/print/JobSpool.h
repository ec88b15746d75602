#pragma once
// The bytes of one print job while it is being received: held in memory while all spools of
// the process together hold no more than MemoryLimit, past that in a file without a name in
// the job directory, which vanishes with the spool or the process, however the process ends.
// Nothing of a spool reaches a printer by itself.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class JobSpool {
public:
    static constexpr size_t MemoryLimit = size_t{16} << 20;

    // directory: where the bytes go past MemoryLimit; without one a spool holds no more.
    explicit JobSpool(std::string directory = {});
    ~JobSpool();
    JobSpool(JobSpool&& other) noexcept;
    JobSpool& operator=(JobSpool&& other) noexcept;
    JobSpool(JobSpool const&) = delete;
    JobSpool& operator=(JobSpool const&) = delete;

    // False when the bytes cannot be kept (no directory, or its file cannot grow): the spool
    // then holds what it held before.
    bool append(void const* data, size_t n);
    // Drops every byte from size on (a size beyond the spool's changes nothing).
    void cutTo(size_t size);
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Whether the spool's file holds the bytes (tests).
    bool onFile() const { return m_file >= 0; }

    // The first bytes, at most n.
    std::vector<unsigned char> head(size_t n) const;
    // Hands every byte to take in order, in pieces; false as soon as take or a read fails.
    bool forEachPiece(std::function<bool(unsigned char const*, size_t)> const& take) const;
    // A descriptor of a file that holds all the bytes, at offset 0, for a command to read as its
    // input; the caller closes it. -1 when no such file can be made.
    int readableCopy() const;

private:
    // A new file without a name in the directory, or -1.
    int unnamedFile() const;

    std::string m_directory;
    std::vector<unsigned char> m_memory;
    int m_file = -1;
    size_t m_size = 0;
};
