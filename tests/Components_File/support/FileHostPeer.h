#pragma once
// The host's side of the file component for tests, fuzzing and benchmarks: a file component
// over a given drive map under one tree of a memory channel pair, and a peer under the other
// tree that sends it requests as the host's file server does and reads the replies.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Components/File/FileIOClient.h"
#include "tests/support/TwoTrees.h"

class LinuxDriveMap;

class FileHostPeer {
public:
    static constexpr unsigned int ComponentId = 11;
    static wchar_t const* const ServerClass;  // "Corvane::QVP::FileIOServer"

    // serverVersion: the file server's version the client sees; none leaves it unknown.
    explicit FileHostPeer(LinuxDriveMap& drives, int chunk = 4096,
                          std::optional<CS_Version> serverVersion = CS_Version(4, 0, 4, 0));
    ~FileHostPeer();
    FileHostPeer(FileHostPeer const&) = delete;
    FileHostPeer& operator=(FileHostPeer const&) = delete;

    using Writer = std::function<void(CS_Channel&)>;
    // Sends the request and lets read take the reply's fields; false when no reply came.
    bool ask(int requestId, Writer const& write, std::function<void(CS_Channel&)> const& read);
    // Sends the request; the bytes the client sent back (its reply with the header), empty when
    // it sent none.
    std::vector<unsigned char> send(int requestId, Writer const& write);
    // Bytes straight into the client's inbox, then served there (a request as the host's
    // bytes, lying ones included); what the client sent back.
    std::vector<unsigned char> deliver(std::vector<unsigned char> const& bytes);

    // Request 1 or 50: the handle, or none with the error code.
    std::optional<int64_t> open(std::wstring const& path, unsigned int access, unsigned int share,
                                unsigned int disposition, unsigned int* error = nullptr);
    bool close(int64_t handle);
    // Request 52 (or 4 without offset): the count written, or -1 with the error.
    int write(int64_t handle, std::optional<int64_t> offset, unsigned char const* data, int n,
              unsigned int* error = nullptr);
    // Request 51 (or 3): the bytes read, or none with the error.
    std::optional<std::vector<unsigned char>> read(int64_t handle, std::optional<int64_t> offset, int count,
                                                   unsigned int* error = nullptr);
    // The same into a buffer that a caller reuses; false with the error.
    bool readInto(int64_t handle, std::optional<int64_t> offset, int count, std::vector<unsigned char>& into,
                  unsigned int* error = nullptr);

    TwoTrees trees;
    CS_RCPtr<FileIOClient*> client;
    CS_RCPtr<CS_Component*> host;

private:
    // Runs what the client's inbox holds; the bytes the client sent back, taken out of the
    // host's inbox too so that the next exchange starts clean.
    std::vector<unsigned char> serveClient();
};

// A wide string on the wire as the host writes it.
void writeText(CS_Channel& channel, std::wstring const& text);
std::wstring readText(CS_Channel& channel);
