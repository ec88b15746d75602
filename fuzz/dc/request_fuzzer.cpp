// Reads arbitrary bytes as a stream of display requests (an id, then its fields) into a headless
// session of 64 x 48 with its object model, as the display component does: a request whose
// fields end early or do not decode ends, and the next id is read after the last byte consumed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cs/CS_Exception.h"
#include "dc/DCObjectFactory.h"
#include "dc/GlobalData.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "dc/requests/DCRequests.h"
#include "dc/requests/WndGfxTarget.h"
#include "tests/dc/support/DisplayFakes.h"
#include "tests/support/TwoTrees.h"

namespace {
constexpr unsigned int Session = 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDCHeadless(true);
    FakeRootWindowAccess shell;
    shell.sessions[Session].screen = DCRect{0, 0, 63, 47};
    GlobalData* registry = GlobalData::getGlobalData();
    GlobalData::addRef(registry);
    SessionData* state = registry->getSessionData(Session);
    state->createBackingStore(Session);
    auto* screen = new gfxSurfaceRIP();
    screen->init(Session);
    screen->createTopLevelSurface();
    state->setTopLevelSurface(screen);
    auto* model = new WndGfxImpl(Session);
    state->setGraphics(model);
    model->setApplicationId(1);

    {
        TwoTrees trees(CS_Version(4, 0, 3, 0), 3);
        MemoryChannel& channel = *trees.b.channel;
        channel.deliver(std::vector<unsigned char>(data, data + size));
        WndGfxTarget target(*model);
        DCFieldReader fields(&channel, state->getPointContext(), state->getSizeContext());
        DCRequestContext context{fields, *state, &target};
        while (channel.available() > 0) {
            try {
                DCRunRequest(channel.readInt(), context);
            } catch (const CS_Exception&) {
                // The request ends; the next id follows its last byte read.
            }
        }
    }
    GlobalData::release(registry);
    return 0;
}
