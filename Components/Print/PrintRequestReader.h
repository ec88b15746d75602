#pragma once
// Reads the fields of the host's three print requests off the channel: start (1), write (2)
// and end (3). Every count is checked before it sizes anything; the requests' meaning is the
// component's.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "jutl/UTL_String.h"

class CS_Channel;
class ClientPrintJob;

class PrintRequestReader {
public:
    explicit PrintRequestReader(CS_Channel& channel) : m_channel(channel) {}

    // An optional string: a presence flag, then the text when it is there; absent is empty.
    UTL_String optionalText(bool* present = nullptr);

    // Request 1's first nine fields into the job.
    void startFields(ClientPrintJob& job);
    // Request 1's fields of newer peers: the tenth above revision 1, the eleventh from 3 on.
    void revisionFields(ClientPrintJob& job, int revision);

    // Request 2: the job's name and the announced count; std::length_error for a negative
    // count, before any byte is read.
    struct JobHead {
        UTL_String name;
        int count = 0;
    };
    JobHead jobHead();
    // Then its count bytes, handed to take in pieces as they arrive, so that none is held
    // longer than its piece. When take refuses a piece, the rest is read and dropped and the
    // result is false. CS_Exception when the channel fails.
    bool jobBytes(int count, std::function<bool(unsigned char const*, size_t)> const& take);
    // The whole request 2, its bytes in one buffer.
    struct JobData {
        UTL_String name;
        int count = 0;
        std::vector<unsigned char> bytes;
    };
    JobData jobData();

    // Request 3: the job's name; none when its presence flag is false.
    std::optional<UTL_String> endName();

private:
    CS_Channel& m_channel;
};
