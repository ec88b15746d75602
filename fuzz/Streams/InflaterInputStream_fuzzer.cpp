// InflaterInputStream over host bytes delivered a few at a time. The first byte picks the
// mode: bit 0 clear inflates the rest as compressed data; bit 0 set deflates the rest, with a
// sync flush wherever a 0x00 byte stands, and requires that inflating gives it back. Bits 1-3
// set the chunk size of the source, bits 4-5 the read operation (a skip that reaches the end of
// the source raises, so skipped data is not compared).

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/InflaterInputStream.h"
#include "Streams/Throwable.h"
#include "tests/support/FragmentingInputStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> deflated(const std::vector<unsigned char>& plain)
{
    ByteArrayOutputStream wire;
    DeflaterOutputStream out(&wire, 64);
    for (std::size_t at = 0; at < plain.size(); ++at) {
        out.write(plain[at]);
        if (plain[at] == 0)
            out.flush();
    }
    out.flush();
    return std::vector<unsigned char>(wire.getByteArray(nullptr), wire.getByteArray(nullptr) + wire.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned mode = data[0];
    const std::vector<unsigned char> rest(data + 1, data + size);
    const bool roundTrip = (mode & 1) != 0;
    const unsigned operation = (mode >> 4) & 3;
    const bool compared = roundTrip && operation != 1;
    FragmentingInputStream source(roundTrip ? deflated(rest) : rest, 1 + static_cast<int>((mode >> 1) & 7) * 5);
    InflaterInputStream in(&source, 512);
    std::vector<unsigned char> out;
    unsigned char b[1500];
    try {
        while (out.size() < (1u << 20)) {
            switch (operation) {
            case 0:
                out.push_back(in.read());
                break;
            case 1: {
                const int skipped = in.skip(700);
                if (skipped <= 0)
                    return 0;
                out.insert(out.end(), static_cast<std::size_t>(skipped), 0);
                break;
            }
            default: {
                in.available();
                const int n = in.read(b, 0, sizeof(b));
                if (n < 0)
                    return 0;
                out.insert(out.end(), b, b + n);
                break;
            }
            }
            if (roundTrip && out.size() >= rest.size())
                break;
        }
    } catch (const Throwable&) {
        // The source ended or held corrupt data: the stream reported it.
        if (compared && out.size() < rest.size())
            __builtin_trap();
    }
    if (compared) {
        out.resize(rest.size());
        if (out != rest)
            __builtin_trap();
    }
    return 0;
}
