#pragma once
// The files of the per-user data directory: a 32-bit little-endian length n, then n bytes.
// Reading never follows a link and sizes nothing before the length is checked against the
// file; writing goes to a private temporary that replaces the file only once it is complete on
// disk, so a crash or a failed write leaves the old file as it was.

#include <cstdint>
#include <optional>
#include <string>

class LengthPrefixedReader {
public:
    // Opens path for reading: a regular file, not a link.
    explicit LengthPrefixedReader(const std::string& path);
    ~LengthPrefixedReader();
    LengthPrefixedReader(const LengthPrefixedReader&) = delete;
    LengthPrefixedReader& operator=(const LengthPrefixedReader&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // The stored length; nothing when fewer than 4 bytes can be read.
    std::optional<std::uint32_t> readLength();
    // Whether the file holds n bytes after the length (a lying length is found here, before
    // anything is sized by it).
    bool holds(std::uint32_t n) const;
    // Reads n bytes; false when fewer arrive.
    bool readBody(unsigned char* buffer, std::uint32_t n);
    // The system error number of the last failure; 0 for a file that was just too short.
    int error() const { return m_error; }

private:
    bool readAll(unsigned char* buffer, std::uint32_t n);

    int m_descriptor = -1;
    long long m_size = 0;
    int m_error = 0;
};

class LengthPrefixedWriter {
public:
    // Creates a new temporary file beside path, readable and writable by the user alone.
    explicit LengthPrefixedWriter(std::string path);
    // Removes the temporary unless commit() put it in place.
    ~LengthPrefixedWriter();
    LengthPrefixedWriter(const LengthPrefixedWriter&) = delete;
    LengthPrefixedWriter& operator=(const LengthPrefixedWriter&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    bool writeLength(std::uint32_t n);
    bool writeBody(const unsigned char* bytes, std::uint32_t n);
    // Flushes the temporary to disk and renames it over the path (a link there is replaced,
    // never followed); false when that fails, and the old file stays.
    bool commit();
    int error() const { return m_error; }

private:
    bool writeAll(const unsigned char* bytes, std::uint32_t n);

    std::string m_path;
    std::string m_temporary;
    int m_descriptor = -1;
    int m_error = 0;
};
