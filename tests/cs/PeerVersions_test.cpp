// The peer's class versions are read on other threads (the reading thread's dispatch, senders
// checking revisions) while a connection's close drops them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_Version.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/support/TwoTrees.h"

namespace {

// The using-declaration makes the drop callable from the test, which can then run it without
// closing a connection.
class Dropping : public CS_Component {
public:
    using CS_Component::dropVersionsOfClassesInPeerProcess;
};

TEST(PeerVersions, AReaderOnAnotherThreadOutlivesADroppedMap)
{
    FrameworkScope framework;
    CS_RCPtr<Dropping*> component = attachComponent<Dropping>(CS_RCPtr<CS_Component*>(), 1, L"Test::Dropping");
    CS_ClassVersionMap versions;
    ASSERT_TRUE(versions.add(L"Test::Peer", CS_Version(4, 0, 1, 0)));
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread reader([&] {
        while (!done.load()) {
            CS_Version version;
            try {
                // Counting just lookups that return major version 4 means that an entry with wrong
                // contents does not pass as found.
                if (component->lookupVersionOfClassInPeerProcess(L"Test::Peer", version) && version.getMajorVersion() == 4)
                    ++found;
            } catch (CS_Exception const&) {
                // Between a drop and the next set there is no map.
            }
        }
    });
    // Each drop follows its set at once, so over 2000 rounds the reader's lookups can overlap both
    // changes.
    for (int round = 0; round < 2000; ++round) {
        ASSERT_TRUE(component->setVersionsOfClassesInPeerProcess(versions, CS_Component::ExecuteLocally));
        component->dropVersionsOfClassesInPeerProcess();
    }
    // The map is set once more and left in place, because the reader may have missed every short
    // window in the loop. The ten-second deadline turns a reader that never finds the entry into a
    // failure, not a hang.
    ASSERT_TRUE(component->setVersionsOfClassesInPeerProcess(versions, CS_Component::ExecuteLocally));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (found.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The reader must be stopped and joined before the component it uses is released.
    done = true;
    reader.join();
    EXPECT_GT(found.load(), 0) << "the reader saw the versions while they were set";
    component->release();
}

} // namespace
