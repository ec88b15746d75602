#pragma once
// How many calls this process has made to send bytes on, or receive bytes from, a descriptor:
// write, writev, send, sendto, sendmsg and sendmmsg count as sends; read, readv, recv, recvfrom
// and recvmsg as receives; each call counts one, whatever it carried and whether or not it
// succeeded. The counting wraps the C library's functions of those names for the whole program
// that links SocketCallCounts.cpp (a definition in the program comes before the library's), so
// every caller is counted, the code measured included, without asking it. Descriptors from
// kCountedDescriptors on are not counted.

#include <vector>

namespace socketcalls {

constexpr int kCountedDescriptors = 4096;

struct Counts {
    long long sends = 0;
    long long receives = 0;

    bool operator==(Counts const&) const = default;
};

// The calls made so far on all the given descriptors together.
Counts on(std::vector<int> const& descriptors);

}  // namespace socketcalls
