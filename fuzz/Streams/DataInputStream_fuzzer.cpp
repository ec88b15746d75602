// DataInputStream over host bytes delivered a few at a time. The first byte sets the chunk
// size, each following byte of a script (taken from the front of the data) picks the next
// typed read. Every int, long and string that decodes must come back the same after being
// written again.

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "Streams/Throwable.h"
#include "tests/support/FragmentingInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkIntRoundTrip(int v)
{
    ByteArrayOutputStream bytes;
    DataOutputStream out(&bytes);
    out.writeInt(v);
    FragmentingInputStream again(std::vector<unsigned char>(bytes.getByteArray(nullptr), bytes.getByteArray(nullptr) + bytes.size()), 1);
    require(DataInputStream(&again).readInt() == v);
}

void checkStringRoundTrip(const wchar_t* s)
{
    ByteArrayOutputStream bytes;
    DataOutputStream out(&bytes);
    out.writeUTF(s);
    FragmentingInputStream again(std::vector<unsigned char>(bytes.getByteArray(nullptr), bytes.getByteArray(nullptr) + bytes.size()), 7);
    DataInputStream in(&again);
    wchar_t* back = in.readUTF();
    require(std::wcscmp(back, s) == 0);
    in.releaseUTF(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int chunk = 1 + data[0] % 8;
    const std::size_t scriptLength = 1 + data[1] % 16;
    if (size < 2 + scriptLength)
        return 0;
    const std::uint8_t* script = data + 2;
    FragmentingInputStream source(std::vector<unsigned char>(data + 2 + scriptLength, data + size), chunk);
    DataInputStream in(&source);
    try {
        for (std::size_t step = 0; step < 64; ++step) {
            switch (script[step % scriptLength] % 6) {
            case 0:
                checkIntRoundTrip(in.readInt());
                break;
            case 1: {
                const long long v = in.readLong();
                ByteArrayOutputStream bytes;
                DataOutputStream(&bytes).writeLong(v);
                FragmentingInputStream again(std::vector<unsigned char>(bytes.getByteArray(nullptr), bytes.getByteArray(nullptr) + bytes.size()), 1);
                require(DataInputStream(&again).readLong() == v);
                break;
            }
            case 2: {
                wchar_t* s = in.readUTF();
                checkStringRoundTrip(s);
                in.releaseUTF(s);
                break;
            }
            case 3:
                in.readBoolean();
                in.readShort();
                break;
            case 4:
                in.readSimpleString();
                break;
            default: {
                unsigned char b[64];
                in.readFully(b, 0, script[step % scriptLength] % 64);
                break;
            }
            }
        }
    } catch (const Throwable&) {
        // The end of the data or a malformed value: the stream reported it.
    }
    return 0;
}
