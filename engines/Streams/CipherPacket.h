#pragma once
// Layout of an enciphered packet: a 4-byte big-endian length L counted from the packet's start
// (so the payload is L - 4 bytes), the payload, then 0x55 padding to whole cipher blocks; all of
// it enciphered as one run.

namespace cipherpacket {
constexpr int kLengthBytes = 4;
// The largest length a reader accepts.
constexpr int kMaxLength = 0x3200000;
constexpr int kMaxPayload = kMaxLength - kLengthBytes;
}
