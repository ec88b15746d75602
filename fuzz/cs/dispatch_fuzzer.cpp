// Feeds arbitrary bytes to a component tree's request dispatch over the in-memory channel:
// headers, framework requests and their arguments as a hostile peer might send them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/support/TwoTrees.h"

namespace {

// The class of the twins, so that factory requests can pair factories for it.
class TwinClass : public CS_Class {
public:
    TwinClass() : CS_Class(CS_Version(4, 0, 3, 0)) {}
    CS_Component* newInstance() override { return new CS_Component(); }
    bool release(CS_Component* component) override
    {
        delete component;
        return component != nullptr;
    }
};

TwinClass g_twinClass;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    TwoTrees trees;
    auto twins = trees.addTwins<CS_Component>(5);
    attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(twins.second), 1, L"Test::Child");
    attachComponent<CS_ProgramMonitor>(trees.b.owner(), 6, L"Test::Monitor");
    CS_ComponentServer::getServer()->registerClass(L"Test::Twin", &g_twinClass);

    trees.b.channel->setChunk(size > 0 ? 1 + data[0] % 7 : 1);
    trees.b.channel->deliver(std::vector<unsigned char>(data, data + size));
    // Every request runs until one fails, which would end a real connection.
    try {
        trees.b.channel->serve();
    } catch (CS_Exception&) {
        CS_ProgramMonitor::getDefaultMonitor()->reset();
    }
    // Replies the tree wrote go to the other side, which must cope with them as well.
    try {
        trees.a.channel->serve();
    } catch (CS_Exception&) {
        CS_ProgramMonitor::getDefaultMonitor()->reset();
    }
    CS_Class* cls = nullptr;
    CS_ComponentServer::getServer()->unregisterClass(L"Test::Twin", &cls);
    return 0;
}
