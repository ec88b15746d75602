#pragma once
// Fuzz input read as host requests: records of an id byte, a big-endian length of one or two
// bytes and that many argument bytes (cut at the input's end). One walker and one sender serve
// every component's request fuzzer, so they all read their inputs alike.

#include <cstddef>
#include <cstdint>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Component.h"

class MemoryChannel;

// Calls record(id, arguments, length) for each record from data + 1 on (byte 0 is the
// fuzzer's own set-up byte).
template <class Record>
void forEachHostRecord(std::uint8_t const* data, std::size_t size, std::size_t lengthBytes, Record&& record)
{
    std::size_t at = 1;
    while (at + 1 + lengthBytes <= size) {
        int const id = data[at];
        std::size_t length = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            length = length << 8 | data[at + 1 + i];
        at += 1 + lengthBytes;
        if (length > size - at)
            length = size - at;
        record(id, data + at, length);
        at += length;
    }
}

// Sends request id from host with the bytes as its arguments.
void sendHostRequest(CS_RCPtr<CS_Component*> const& host, int id, std::uint8_t const* arguments, std::size_t length);

// Serves what arrived on the channel; a framework failure is taken as the component's caller
// takes it (recorded), and the default monitor is reset so that records do not pile up.
void serveRecovering(MemoryChannel& channel);
