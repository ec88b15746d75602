// Feeds hostile bytes to the readers of the host's three print requests (start, write, end)
// over the in-memory channel. No job is run: the readers alone meet the bytes. The input: one
// byte with the peer's revision (0 to 3), then pieces, each a request byte (1, 2 or 3 by its
// value modulo 3), a two-byte big-endian length and that many bytes for the reader.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Components/Print/ClientPrintJob.h"
#include "Components/Print/PrintRequestReader.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/support/TwoTrees.h"

namespace {

void readOne(PrintRequestReader& in, int request, int revision)
{
    switch (request) {
    case 0: {
        ClientPrintJob job;
        in.startFields(job);
        in.revisionFields(job, revision);
        break;
    }
    case 1:
        in.jobData();
        break;
    default:
        in.endName();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    int revision = data[0] % 4;
    TwoTrees trees;
    MemoryChannel& channel = *trees.a.channel;
    channel.setChunk(1 + data[0] / 4 % 7);
    size_t at = 1;
    while (at + 3 <= size) {
        int request = data[at] % 3;
        size_t length = std::min<size_t>((static_cast<size_t>(data[at + 1]) << 8) | data[at + 2], size - at - 3);
        at += 3;
        channel.deliver(std::vector<unsigned char>(data + at, data + at + length));
        at += length;
        PrintRequestReader in(channel);
        try {
            readOne(in, request, revision);
        } catch (CS_Exception&) {
            CS_ProgramMonitor::getDefaultMonitor()->reset();
        } catch (std::length_error&) {
        }
        // What a reader left unread belongs to no later request.
        while (channel.available() > 0)
            channel.read();
    }
    return 0;
}
