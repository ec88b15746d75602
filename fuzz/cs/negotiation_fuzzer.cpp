// Feeds arbitrary bytes to the option negotiation as the peer's side: to the 8-byte block's
// decoder (whose value must survive a re-encoding), to the connecting side as the host's reply
// and what follows it, and to the accepting side as the client's block and what follows it.
// The first byte chooses the side and the options asked for or offered.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/connection/QVPNegotiationBlock.h"
#include "cs/connection/QVPServerNegotiator.h"
#include "cs/runtime/Exception.h"
#include "fuzz/cs/PeerAddressSocket.h"

using corvane::QVPClientNegotiator;
using corvane::QVPNegotiationBlock;
using corvane::QVPServerNegotiator;

namespace {

// Plain TCP, with or without compression and the buffered framing; the accepting side is local,
// so that it offers plain TCP whatever it is given.
constexpr unsigned int OptionChoices[] = {0x2a00, 0x2a01, 0x2200, 0x3a03};

// A decoded block encodes back to the same version and value.
void checkBlock(unsigned char const* bytes)
{
    const QVPNegotiationBlock block = QVPNegotiationBlock::decode(bytes);
    unsigned char again[QVPNegotiationBlock::Size];
    block.encode(again);
    const QVPNegotiationBlock decoded = QVPNegotiationBlock::decode(again);
    if (decoded.version() != block.version() || decoded.value() != block.value())
        std::abort();
}

// Runs one negotiation and the handler's set-up over the peer's bytes; every failure is one the
// negotiator reports.
void negotiate(corvane::ProtocolNegotiator& negotiator, CS_Connection* connection, std::vector<unsigned char>& peer)
{
    ByteArrayInputStream input(peer.data(), static_cast<int>(peer.size()));
    ByteArrayOutputStream output;
    unsigned char data[QVPNegotiationBlock::Size] = {};
    unsigned long length = sizeof data;
    try {
        negotiator.negotiateProtocol(connection, &input, &output, data, &length);
    } catch (corvane::Exception const&) { // CS_Exception included
    }
    if (length > sizeof data)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const bool started = CS_ComponentServer::initialize(0, 0);
    (void)started;
    if (size < 1)
        return 0;
    const unsigned int options = OptionChoices[(data[0] >> 1) & 3];
    std::vector<unsigned char> peer(data + 1, data + size);
    if (peer.size() >= QVPNegotiationBlock::Size)
        checkBlock(peer.data());

    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    if ((data[0] & 1) != 0) {
        QVPClientNegotiator negotiator(options, nullptr);
        negotiate(negotiator, connection.get(), peer);
    } else if (!peer.empty()) {
        // The accepting side needs a socket to learn where the peer is (an in-memory one, so
        // that no input takes a port); the block itself comes from the bytes. Without a byte to
        // read it would wait out its time-out.
        connection->acceptSocket(makePeerAddressSocket().release());
        QVPServerNegotiator negotiator(options);
        negotiator.setNegotiationTimeout(0);
        negotiate(negotiator, connection.get(), peer);
    }
    CS_Connection::destroy(connection, true);
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    return 0;
}
