// Drives the stream library for the outside oracles (Java's modified UTF-8, Python's zlib),
// which run this program and compare its answers with their own.
//
//   utf-encode   each input line holds hex code points; prints writeUTF's bytes in hex (for a
//                text with U+0000, which writeUTF's zero-terminated argument cannot carry,
//                the bytes of the encoder writeUTF uses)
//   utf-decode   each input line holds writeUTF bytes in hex; prints the code points decoded
//                (U+0000 included, which ends readUTF's zero-terminated result for its
//                callers), after checking that readUTF gives the same up to the first U+0000
//                (either prints "ERR <message>" on failure)
//   deflate [n]  input: frames of a 4-byte big-endian length and the bytes; each frame is
//                written and flushed through a DeflaterOutputStream with an n-byte buffer;
//                output: one frame per flush holding what that flush sent
//   inflate      input: frames of the plain length, the compressed length and the compressed
//                bytes; each frame is decoded on its own through an InflaterInputStream fed a
//                few bytes at a time; output: the plain bytes

#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/InflaterInputStream.h"
#include "Streams/Throwable.h"
#include "Streams/WireEncoding.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/support/FragmentingInputStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

Bytes unhex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string failure(const Throwable& e)
{
    return std::string("ERR ") + (e.getMessage() ? e.getMessage() : "");
}

int utfEncode()
{
    for (std::string line; std::getline(std::cin, line);) {
        std::wstring text;
        std::istringstream points(line);
        for (std::string point; points >> point;)
            text.push_back(static_cast<wchar_t>(std::stoul(point, nullptr, 16)));
        if (text.find(L'\0') != std::wstring::npos) {
            const std::size_t count = wire::utfLength(text.data(), text.size());
            if (count > static_cast<std::size_t>(wire::kMaxUTFBytes)) {
                std::cout << "ERR too long\n";
                continue;
            }
            Bytes bytes(wire::kShortBytes + count);
            wire::encodeShort(static_cast<std::uint16_t>(count), bytes.data());
            wire::encodeUTFChars(text.data(), text.size(), bytes.data() + wire::kShortBytes);
            std::cout << hex(bytes) << '\n';
            continue;
        }
        RecordingOutputStream sink;
        DataOutputStream out(&sink);
        try {
            out.writeUTF(text.c_str());
            std::cout << hex(sink.bytes) << '\n';
        } catch (const Throwable& e) {
            std::cout << failure(e) << '\n';
        }
    }
    return 0;
}

std::string codePoints(const wchar_t* s, int n)
{
    std::string points;
    for (int i = 0; i < n; ++i) {
        char point[16];
        std::snprintf(point, sizeof(point), "%s%x", i == 0 ? "" : " ", static_cast<unsigned>(s[i]));
        points += point;
    }
    return points;
}

int utfDecode()
{
    for (std::string line; std::getline(std::cin, line);) {
        const Bytes bytes = unhex(line);
        FragmentingInputStream source(bytes, 1);
        DataInputStream in(&source);
        try {
            wchar_t* s = in.readUTF();
            const std::string prefix = codePoints(s, static_cast<int>(std::wcslen(s)));
            in.releaseUTF(s);

            // The whole sequence, U+0000 included, from the decoder readUTF uses.
            std::size_t at = wire::kShortBytes;
            std::vector<wchar_t> all(wire::decodeShort(bytes.data()) + 1u);
            int length = 0;
            wire::decodeUTF(static_cast<int>(all.size() - 1), [&] { return bytes.at(at++); }, all.data(), &length);
            const std::string points = codePoints(all.data(), length);
            if (points.compare(0, prefix.size(), prefix) != 0)
                std::cout << "ERR readUTF gives " << prefix << '\n';
            else
                std::cout << points << '\n';
        } catch (const Throwable& e) {
            std::cout << failure(e) << '\n';
        }
    }
    return 0;
}

bool readLength(std::FILE* in, std::size_t& length)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, in) != 4)
        return false;
    length = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    return true;
}

bool readFrame(std::FILE* in, Bytes& bytes)
{
    std::size_t length;
    if (!readLength(in, length))
        return false;
    bytes.resize(length);
    return bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
}

void writeBytes(std::FILE* out, const Bytes& bytes)
{
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), out);
}

void writeFrame(std::FILE* out, const Bytes& bytes)
{
    const auto n = static_cast<std::uint32_t>(bytes.size());
    const unsigned char length[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    std::fwrite(length, 1, 4, out);
    writeBytes(out, bytes);
}

int deflate(int size)
{
    RecordingOutputStream wire;
    DeflaterOutputStream out(&wire, size);
    std::size_t sent = 0;
    for (Bytes message; readFrame(stdin, message);) {
        const unsigned char none = 0;
        out.write(message.empty() ? &none : message.data(), 0, static_cast<int>(message.size()));
        out.flush();
        writeFrame(stdout, Bytes(wire.bytes.begin() + static_cast<long>(sent), wire.bytes.end()));
        sent = wire.bytes.size();
    }
    return 0;
}

int inflate()
{
    FragmentingInputStream source({}, 5);
    InflaterInputStream in(&source);
    DataInputStream data(&in);
    std::size_t plainLength;
    Bytes compressed;
    try {
        while (readLength(stdin, plainLength) && readFrame(stdin, compressed)) {
            source.append(compressed);
            Bytes plain(plainLength);
            data.readFully(plain.data(), 0, static_cast<int>(plain.size()));
            writeBytes(stdout, plain);
        }
    } catch (const Throwable& e) {
        std::fprintf(stderr, "%s\n", failure(e).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "utf-encode")
        return utfEncode();
    if (mode == "utf-decode")
        return utfDecode();
    if (mode == "deflate")
        return deflate(argc > 2 ? std::atoi(argv[2]) : 4096);
    if (mode == "inflate")
        return inflate();
    std::fprintf(stderr, "usage: %s utf-encode|utf-decode|deflate [size]|inflate\n", argv[0]);
    return 2;
}
