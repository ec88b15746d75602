#pragma once
// The request that the bridge tests and the soak ask on bridge channels, as the Python host's
// bridge peer serves it (tests/host/qvphost/bridge.py): ASK (0x41) with a sequence number and a
// size, answered by a reply with the sequence, the size and that many bytes of a pattern of the
// sequence. PatternAsker asks on the calling thread's channel; PatternAnswerer answers on our
// own host.

#include <vector>

#include "cs/component/CS_Component.h"

using PatternBytes = std::vector<unsigned char>;

// Bytes that depend on the seed and their position, so that a lost or moved byte shows.
PatternBytes pattern(int seed, int size);

class PatternAsker : public CS_Component {
public:
    static constexpr int Ask = 0x41;

    // Asks for size bytes; true when the reply is the one for sequence, byte for byte.
    bool ask(int sequence, int size, unsigned int ms);
    // Asks and returns the code the request fails with (the calling thread's last error where it
    // failed), -1 when it does not fail.
    int askFailure(int sequence, int size, unsigned int ms);

    // Sends a one-way request of id requestId with the bytes; the code it fails with as for
    // askFailure.
    int sendFailure(int requestId, PatternBytes const& bytes);

private:
    // The failure code as for askFailure; intact tells whether the reply was the right one.
    int exchange(int sequence, int size, unsigned int ms, bool& intact);
};

class PatternAnswerer : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override;
};
