// Feeds arbitrary bytes to either side of the handshake as the peer's messages: cookies, class
// version maps, schema flags, connection ids and id ranges, through the stream stack the
// options choose (plain, buffered, compressed).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClient.h"
#include "cs/connection/QVPServer.h"

namespace {

constexpr unsigned int OptionChoices[] = {0x2a00, 0x2a01, 0x2200, 0x2201};
constexpr short VersionChoices[] = {3, 4, 5, 6};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const bool started = CS_ComponentServer::initialize(0, 0);
    (void)started;
    if (size < 1)
        return 0;
    const unsigned int options = OptionChoices[(data[0] >> 1) & 3];
    const short version = VersionChoices[(data[0] >> 3) & 3];
    std::vector<unsigned char> peer(data + 1, data + size);
    ByteArrayInputStream input(peer.data(), static_cast<int>(peer.size()));
    ByteArrayOutputStream output;

    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    {
        CS_RCPtr<corvane::ProtocolHandler*> handler;
        if ((data[0] & 1) != 0)
            handler = new corvane::QVPClient(connection.get(), &input, &output, options, version);
        else
            handler = new corvane::QVPServer(connection.get(), &input, &output, options, version);
        try {
            handler->initialize(nullptr);
        } catch (corvane::Exception const&) {
        }
        handler->release();
    }
    CS_Connection::destroy(connection, true);
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    return 0;
}
