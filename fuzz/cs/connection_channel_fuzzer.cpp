// Feeds arbitrary bytes to a connection channel as the host might send them: packet headers and
// their lengths, request headers in the connection form, the connection's own requests, and the
// skipping of damaged frames that the read loop does to recover.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Streams/OutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "tests/support/FragmentingInputStream.h"
#include "tests/support/MemoryChannel.h"
#include "tests/support/TwoTrees.h"

namespace {

class DiscardingOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(unsigned char) override {}
    void write(unsigned char const*, int, int) override {}
};

constexpr int MaxRequests = 256;

// One request as the read loop takes it: the header, then the target's handler (a reply goes
// to postReply).
void dispatchOne(CS_RCPtr<CS_ConnectionChannel*> const& channel)
{
    int id = 0;
    CS_RCPtr<CS_Component*> target = channel->readComponent(&id);
    CS_InRequest request(CS_RCPtr<CS_Channel*>(channel), target, id);
    try {
        if (id == 0x1002)
            channel->postReply(request);
        else
            target->processRequest(request);
    } catch (...) {
        request.release();
        throw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    CS_ComponentServer::initialize(0, 0);
    {
        CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
        CS_RCPtr<CS_Component*> owner(connection);
        CS_RCPtr<CS_Component*> child(attachComponent<CS_Component>(owner, 5, L"Test::Child"));
        CS_RCPtr<CS_Component*> grandchild(attachComponent<CS_Component>(child, 1, L"Test::Grandchild"));

        FragmentingInputStream input({}, 1 + data[0] % 7);
        input.setAvailable(FragmentingInputStream::Available::Everything);
        input.append(data + 1, size - 1);
        DiscardingOutputStream output;
        CS_RCPtr<CS_ConnectionChannel*> channel(new CS_ConnectionChannel());
        channel->initialize(owner, &input, &output, nullptr);
        if (data[0] & 0x80)
            channel->startFraming();

        for (int i = 0; i < MaxRequests; ++i) {
            try {
                if (channel->available() == 0 && input.size() == 0)
                    break;
                dispatchOne(channel);
            } catch (corvane::Exception&) {
                CS_ProgramMonitor::getDefaultMonitor()->reset();
                int type = channel->getInputPacketType();
                if (type != CS_ConnectionChannel::FrameContinues && type != CS_ConnectionChannel::FrameEnds)
                    break;
                try {
                    channel->skipCurrentInputFrame();
                } catch (corvane::Exception&) {
                    CS_ProgramMonitor::getDefaultMonitor()->reset();
                    break;
                }
            }
        }
        channel->release();
        channel.reset();
        grandchild.reset();
        child.reset();
        owner.reset();
        connection->release();
    }
    CS_ComponentServer::shutdown();
    return 0;
}
