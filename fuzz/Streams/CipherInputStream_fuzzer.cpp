// CipherInputStream over arbitrary transport bytes with a DES-CBC key. The first input byte
// picks the mode: bit 0 set means the rest is a plain run that is enciphered first, so that the
// fuzzer steers the length fields; bits 1 and 2 pick the read operation.

#include "Streams/ByteArrayInputStream.h"
#include "Streams/CBCCipher.h"
#include "Streams/CipherInputStream.h"
#include "Streams/DES.h"
#include "Streams/IOException.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
constexpr long long kKey = 0x0123456789ABCDEF;
const unsigned char kIv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned mode = data[0];
    std::vector<unsigned char> wire(data + 1, data + size);
    const DES des(kKey);
    if ((mode & 1) != 0) {
        CBCCipher writer(&des, kIv);
        int len = 0;
        auto enciphered = writer.encipher(wire.data(), 0, static_cast<int>(wire.size()), len);
        wire.assign(enciphered.get(), enciphered.get() + len);
    }
    ByteArrayInputStream transport(wire.data(), static_cast<int>(wire.size()));
    CBCCipher reader(&des, kIv);
    CipherInputStream in(&transport, &reader);
    unsigned char buf[4096];
    try {
        for (;;) {
            switch ((mode >> 1) & 3) {
            case 0:
                in.read();
                break;
            case 1:
                in.skip(1000);
                break;
            default:
                in.read(buf, 0, static_cast<int>(sizeof buf));
                break;
            }
            in.available();
        }
    } catch (const IOException&) {
        // The end of the transport or a bad length: the stream reported it.
    }
    return 0;
}
