#pragma once
// The host's side of sustained reads and writes (requests 51 and 52) for the throughput
// benchmark. Each request's bytes, as the framework writes them, go straight into the client's
// inbox, a write's payload lent uncopied; the client reads the request and sends its reply
// through the memory channel pair as it does for any host, and the reply's payload is counted
// and dropped. The host's own work per request is a few small copies, so that a benchmark times
// the client and not its peer.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class FileHostPeer;

class FileTransferPeer {
public:
    explicit FileTransferPeer(FileHostPeer& host);
    ~FileTransferPeer();
    FileTransferPeer(FileTransferPeer const&) = delete;
    FileTransferPeer& operator=(FileTransferPeer const&) = delete;

    // Request 51 for count bytes at offset: the count the reply carries, -1 for any other reply.
    int read(int64_t handle, int64_t offset, int count);
    // Request 52 with count bytes of data at offset: the count written, -1 for any other reply.
    int write(int64_t handle, int64_t offset, unsigned char const* data, int count);

    // What request 51 or 52 sends before a write's bytes.
    std::vector<unsigned char> const& requestHead(int requestId, int64_t handle, int64_t offset, int count);

private:
    // Serves the request in the client's inbox; the count of its reply, -1 when the reply is not
    // the success reply of a count-byte transfer.
    int answer(int requestId, int count);

    FileHostPeer& m_host;
    // The framework's request header of 51 and 52, which the arguments follow.
    std::map<int, std::vector<unsigned char>> m_headers;
    std::vector<unsigned char> m_head;
    std::vector<unsigned char> m_reply;
    // Per request and count, the bytes of a success reply but its payload: the first reply,
    // taken once the same request through the framework's own reply reading succeeded.
    std::map<std::pair<int, int>, std::vector<unsigned char>> m_replyForms;
};
