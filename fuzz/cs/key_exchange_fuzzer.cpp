// Feeds arbitrary bytes to either side of the plain-TCP key exchange as the peer's messages:
// lengths, big numbers and the enciphered challenge blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "Streams/Exception.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/TCPKeyExchange.h"

namespace {

// Plays the connecting side. The peer's whole half is in memory before the first call, so nothing
// the client sends can change what it reads back. An exception in one step skips the rest.
void runClient(std::vector<unsigned char>& peer)
{
    ByteArrayInputStream input(peer.data(), static_cast<int>(peer.size()));
    ByteArrayOutputStream output;
    corvane::TCPKeyExchangeClient client;
    client.createKeyExchangeStreams(&input, &output);
    client.sendPublicKey();
    client.createCipher();
    client.sendChallenge();
    client.validateResponse();
}

void runServer(std::vector<unsigned char>& peer)
{
    ByteArrayInputStream input(peer.data(), static_cast<int>(peer.size()));
    ByteArrayOutputStream output;
    corvane::TCPKeyExchangeServer server;
    server.run(&input, &output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // A local static, so the set-up runs once per process, on the first input, ahead of the size
    // check.
    static const bool monitors = CS_ProgramMonitor::init(0xFFFF, -1);
    (void)monitors;
    if (size < 1)
        return 0;
    // The first byte only picks the side: 01 AA gives the client the single byte AA, 00 AA gives
    // it to the server.
    std::vector<unsigned char> peer(data + 1, data + size);
    try {
        if ((data[0] & 1) != 0)
            runClient(peer);
        else
            runServer(peer);
    } catch (CS_Exception const&) {
    } catch (::Exception const&) {
    }
    // Reached after a caught failure too, so that each input starts with a monitor that has been
    // reset.
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    return 0;
}
