/*
 * Starts and stops the process-wide component server and checks what a start sets up, what the
 * last shutdown takes down, and in which order. Starts are counted, so a test must balance its
 * initialize and shutdown calls or the next test finds a server still running; StartedServer does
 * this for tests that just need one. RecordedFacilities swaps the facility hooks for ones that log
 * to g_events, and ModuleClass notes in g_module how far the server had got when it was made and
 * deleted. The tests compare those globals with the server's own answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/component/CS_SessionComponent.h"
#include "tests/support/Failures.h"

namespace {

// False means either that no server exists or that it does not know the name, so this can be asked
// at any stage of a start or shutdown. The null second argument asks for the answer without the
// class itself.
bool isRegistered(wchar_t const* name)
{
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    return server != nullptr && server->getClassByName(name, nullptr);
}

// A module outside the framework that provides its built-in class at link time, as the pinger
// does. Its instantiator notes what was registered when it was made and when it went.
struct ModuleObservations {
    bool madeAfterTheFourth = false;
    bool madeBeforeTheLast = false;
    bool deletedAfterTheFirst = false;
    // Instances alive now: a start adds one and the last shutdown takes it away, so tests compare
    // it with an earlier reading.
    int live = 0;
} g_module;

class ModuleClass : public CS_InstantiatorOf<CS_Component> {
public:
    ModuleClass() : CS_InstantiatorOf(CS_Version(4, 0, 3, 0))
    {
        ++g_module.live;
        // The session component is fourth in the built-in table and this class is seventh, so it
        // must be there already if classes are registered in table order.
        g_module.madeAfterTheFourth = isRegistered(CS_SessionComponent::m_className);
        // ProgramMonitor_c is ninth and last in the table, so it must still be missing at this
        // point.
        g_module.madeBeforeTheLast = !isRegistered(L"Corvane::ComponentServer::ProgramMonitor_c");
    }
    ~ModuleClass() override
    {
        --g_module.live;
        g_module.deletedAfterTheFirst = !isRegistered(CS_Component::m_className);
    }
};

// Runs during static initialization and hands over only a factory function; the instance is made
// later, by a server start. The name has to be one from the built-in table, since provide refuses
// others.
CS_BuiltInClassRegistration const g_moduleRegistration(L"Corvane::ComponentServer::Pinger_c",
                                                       &makeBuiltInClass<ModuleClass>);

// Facility hooks that note their calls; the TLS start fails on request.
std::vector<std::string> g_events;
// Read when the hook runs, not when it is installed, so a test can change it between two starts.
bool g_failTlsStart = false;
bool g_connectionsStopResult = true;

// Has to be constructed before the first initialize and outlive the last shutdown, so that the
// start and stop of a server both go through the recording hooks.
struct RecordedFacilities {
    RecordedFacilities()
    {
        // The current hooks are saved before the first provide call below replaces them.
        for (auto facility : kFacilities)
            m_saved[facility] = CS_ServerFacilities::hooks(facility);
        g_events.clear();
        g_failTlsStart = false;
        g_connectionsStopResult = true;
        // A pair of hooks is the start operation, then the stop operation. The lambdas capture
        // nothing, which is why the log and the wanted results are globals.
        CS_ServerFacilities::provide(CS_ServerFacilities::Connections,
                                     {[] { return note("connections+", true); },
                                      [] { return note("connections-", g_connectionsStopResult); }});
        CS_ServerFacilities::provide(CS_ServerFacilities::TlsLibrary,
                                     {[] { return note("tls+", !g_failTlsStart); }, [] { return note("tls-", true); }});
        CS_ServerFacilities::provide(CS_ServerFacilities::SharedRequestBuffers,
                                     {[] { return note("buffers+", true); }, [] { return note("buffers-", true); }});
    }
    ~RecordedFacilities()
    {
        for (auto facility : kFacilities)
            CS_ServerFacilities::provide(facility, m_saved[facility]);
    }
    // Passes the result through, so that a hook can log its call and answer in one expression.
    static bool note(char const* event, bool result)
    {
        g_events.push_back(event);
        return result;
    }

    // The modules' own operations come back afterwards.
    static constexpr CS_ServerFacilities::Facility kFacilities[] = {
        CS_ServerFacilities::Connections, CS_ServerFacilities::TlsLibrary, CS_ServerFacilities::SharedRequestBuffers};
    // Indexed by the facility's own value, hence sized by FacilityCount.
    CS_ServerFacilities::Hooks m_saved[CS_ServerFacilities::FacilityCount] = {};
};

// Probes the channel layer from outside: reserving a storage slot yields a negative number unless
// the layer is started.
bool channelsStarted()
{
    int slot = CS_Channel::reserveStorage([](int) {});
    if (slot < 0)
        return false;
    // The slot is given back so that repeated probes do not use up storage.
    CS_Channel::freeStorage(slot);
    return true;
}

TEST(ComponentServer, StartsOnceAndStopsWithTheLastShutdown)
{
    RecordedFacilities facilities;
    // Seven starts need seven shutdowns: the six in the loop below return false, and the seventh
    // stops the server and returns true.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(CS_ComponentServer::initialize(0, 0));
    // One entry per facility despite seven calls: only the first start runs the hooks.
    EXPECT_EQ(g_events, (std::vector<std::string>{"connections+", "tls+", "buffers+"}));
    EXPECT_TRUE(channelsStarted());
    EXPECT_FALSE(CS_ProgramMonitor::getDefaultMonitor().isNull());
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(CS_ComponentServer::shutdown());
    EXPECT_NE(CS_ComponentServer::getServer(), nullptr);
    EXPECT_EQ(g_events.size(), 3u);

    EXPECT_TRUE(CS_ComponentServer::shutdown());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
    // The stop order is not the start order reversed: TLS goes before the buffers, and the
    // connections, started first, go last.
    EXPECT_EQ(g_events, (std::vector<std::string>{"connections+", "tls+", "buffers+", "tls-", "buffers-",
                                                  "connections-"}));
    EXPECT_FALSE(channelsStarted());
    EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor().isNull());
    // With no server left, an extra shutdown returns false and does nothing that the next start
    // would notice.
    EXPECT_FALSE(CS_ComponentServer::shutdown());

    // The stopping call answers with the connection facility's result.
    g_connectionsStopResult = false;
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    // False here does not mean that other users remain; the null server on the next line shows
    // that it did stop.
    EXPECT_FALSE(CS_ComponentServer::shutdown());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

TEST(ComponentServer, FailedStartUndoesWhatItDid)
{
    RecordedFacilities facilities;
    // Must come after the constructor of facilities, which resets the flag.
    g_failTlsStart = true;
    int const modulesBefore = g_module.live;
    EXPECT_FALSE(CS_ComponentServer::initialize(0, 0));
    // The failed TLS start is logged as an attempt but gets no matching stop, the buffers are not
    // tried at all, and only the connections, which did start, are stopped.
    EXPECT_EQ(g_events, (std::vector<std::string>{"connections+", "tls+", "connections-"}));
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
    EXPECT_FALSE(channelsStarted());
    EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor().isNull());
    EXPECT_EQ(g_module.live, modulesBefore) << "the built-in classes made so far are deleted";

    g_failTlsStart = false;
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    // A single shutdown is the last one, so the failed start left no count behind.
    EXPECT_TRUE(CS_ComponentServer::shutdown());
}

TEST(ComponentServer, IdRangeOfTheFirstStart)
{
    // Both bounds must be nonzero to be used. With {5, 0} or {0, 9} the whole default range
    // applies, not a mix of the given bound and a default one.
    struct Case {
        unsigned int low;
        unsigned int high;
        unsigned int expectedLow;
        unsigned int expectedHigh;
    } const cases[] = {{0, 0, 0x10000001, 0x20000000},
                       {5, 0, 0x10000001, 0x20000000},
                       {0, 9, 0x10000001, 0x20000000},
                       {0x30000001, 0x40000000, 0x30000001, 0x40000000}};
    for (Case const& c : cases) {
        ASSERT_TRUE(CS_ComponentServer::initialize(c.low, c.high));
        // A later start only adds to the count; its range is ignored while the server runs.
        ASSERT_TRUE(CS_ComponentServer::initialize(0x50000001, 0x60000000));
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        EXPECT_EQ(server->getLowId(), c.expectedLow);
        EXPECT_EQ(server->getHighId(), c.expectedHigh);
        CS_RCPtr<CS_Component*> component(new CS_Component());
        component->initialize();
        // Ids are handed out from the low bound itself: the last row gives 0x30000001 first.
        EXPECT_EQ(component->getIdManager()->createId(), c.expectedLow);
        // The component is let go while its server still exists.
        component.reset();
        // Two shutdowns for the two starts, so that the next row is a first start again and its
        // range counts.
        CS_ComponentServer::shutdown();
        CS_ComponentServer::shutdown();
    }
}

class StartedServer : public ::testing::Test {
protected:
    StartedServer() { CS_ComponentServer::initialize(0, 0); }
    ~StartedServer() override { CS_ComponentServer::shutdown(); }

    // Dereferences without a check, so it may be called only while a start is in force.
    CS_ComponentServer& server() { return *CS_ComponentServer::getServer(); }
};

TEST_F(StartedServer, BuiltInClassesFollowTheTableAndModulesProvideTheirs)
{
    // In table order, because the loop below compares by index.
    wchar_t const* const names[] = {CS_Component::m_className,
                                    L"Corvane::ComponentServer::CS_Connection",
                                    CS_ClassFactory::m_className,
                                    CS_SessionComponent::m_className,
                                    L"Corvane::ComponentServer::CS_Bridge",
                                    L"Corvane::ComponentServer::CS_BridgeRouter",
                                    L"Corvane::ComponentServer::Pinger_c",
                                    L"Corvane::QVP::BrowserComponentClient",
                                    L"Corvane::ComponentServer::ProgramMonitor_c"};
    CS_BuiltInClasses::Entry const* entries = CS_BuiltInClasses::entries();
    for (int i = 0; i < CS_BuiltInClasses::Count; ++i)
        EXPECT_EQ(std::wstring(entries[i].name), names[i]);

    CS_ClassVersionMap versions;
    server().copyRegisteredClassVersionMap(versions);
    struct Case {
        wchar_t const* name;
        CS_Version version;
    } const framework[] = {{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                           {CS_ClassFactory::m_className, CS_Version(4, 0, 0, 0)},
                           {CS_SessionComponent::m_className, CS_Version(4, 0, 0, 0)},
                           {L"Corvane::ComponentServer::CS_Bridge", CS_Version(4, 0, 3, 0)},
                           {L"Corvane::ComponentServer::Pinger_c", CS_Version(4, 0, 3, 0)},
                           {L"Corvane::ComponentServer::ProgramMonitor_c", CS_Version(4, 0, 0, 0)}};
    for (Case const& c : framework) {
        CS_Version found;
        EXPECT_TRUE(versions.lookup(c.name, found)) << c.name;
        EXPECT_EQ(found, c.version);
    }
    // These two flags were set during the start made by the fixture's constructor.
    EXPECT_TRUE(g_module.madeAfterTheFourth);
    EXPECT_TRUE(g_module.madeBeforeTheLast);
    // Modules that were not linked in have no class.
    CS_ComponentServer::setLastError(0);
    EXPECT_FALSE(server().getClassByName(L"Corvane::QVP::BrowserComponentClient", nullptr));
    // The error was cleared just before, so the 1 comes from the failed lookup.
    EXPECT_EQ(CS_ComponentServer::getLastError(), 1);
    EXPECT_FALSE(server().loadClass(L"Corvane::QVP::BrowserComponentClient"));
    EXPECT_TRUE(server().loadClass(CS_Component::m_className));

    // A name outside the table is refused, even with a valid factory.
    EXPECT_FALSE(CS_BuiltInClasses::provide(L"Test::NotBuiltIn", &makeBuiltInClass<ModuleClass>));
}

TEST(ComponentServer, LastShutdownDeletesOnlyItsOwnClasses)
{
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    // Taken after the start, so it includes the instance that this server made.
    int const modules = g_module.live;
    // Reports its own deletion through a flag, which must outlive it; the flags are therefore
    // declared before the objects.
    struct Kept : CS_InstantiatorOf<CS_Component> {
        explicit Kept(bool& gone) : CS_InstantiatorOf(CS_Version(1, 0, 0, 0)), m_gone(gone) {}
        ~Kept() override { m_gone = true; }
        bool& m_gone;
    };
    bool otherGone = false;
    bool replacementGone = false;
    // Both are on the stack, so the server must not delete a class it was merely given through
    // registerClass.
    Kept other(otherGone);
    Kept replacement(replacementGone);
    CS_ComponentServer::getServer()->registerClass(L"Test::Other", &other);
    // Takes over a built-in name, to show that ownership does not follow the name.
    CS_ComponentServer::getServer()->registerClass(CS_SessionComponent::m_className, &replacement);
    CS_Class* found = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(CS_SessionComponent::m_className, &found));
    EXPECT_EQ(found, &replacement) << "registering a name again replaces its class";
    EXPECT_TRUE(CS_ComponentServer::shutdown());
    EXPECT_FALSE(otherGone);
    EXPECT_FALSE(replacementGone);
    // Exactly the one ModuleClass of this server is gone.
    EXPECT_EQ(g_module.live, modules - 1);
    EXPECT_TRUE(g_module.deletedAfterTheFirst);
}

// The session makes its monitor through the built-in class and keeps it as the default: the
// last shutdown lets it go before that class is deleted.
TEST(ComponentServer, DefaultMonitorMadeByABuiltInClassGoesBeforeItsClass)
{
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(L"Corvane::ComponentServer::ProgramMonitor_c", &cls));
    CS_RCPtr<CS_Component*> made(cls->newInstance());
    made->onCreate(CS_RCPtr<CS_Component*>(), 0, L"Corvane::ComponentServer::ProgramMonitor_c", nullptr, cls);
    // The cast gives null if the class made something other than a monitor.
    CS_ProgramMonitor::setDefaultMonitor(
        CS_RCPtr<CS_ProgramMonitor*>(dynamic_cast<CS_ProgramMonitor*>(static_cast<CS_Component*>(made))));
    // Drops the test's own reference, leaving the default holder to decide when the monitor goes.
    made.reset();
    EXPECT_TRUE(CS_ComponentServer::shutdown());
    EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor().isNull());
}

TEST_F(StartedServer, LookupFailuresAreThisThreadsLastError)
{
    CS_ComponentServer::setLastError(0);
    EXPECT_EQ(server().getBridge(L"Unknown"), nullptr);
    EXPECT_EQ(CS_ComponentServer::getLastError(), 14);
    // Starts at -1 so that the 0 expected below can only have been read by the thread.
    int seenElsewhere = -1;
    std::thread([&] { seenElsewhere = CS_ComponentServer::getLastError(); }).join();
    EXPECT_EQ(seenElsewhere, 0);

    CS_ComponentServer::setLastError(0);
    EXPECT_FALSE(server().getClassModuleInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(CS_ComponentServer::getLastError(), 8);
    EXPECT_FALSE(server().getClassByName(nullptr, nullptr));
    // The error was not cleared after the 8 above, so a new failure overwrites the old one.
    EXPECT_EQ(CS_ComponentServer::getLastError(), 1);
}

// The last error lives with the thread: a thread that ends takes it along, so the next thread
// (which may get the same handle) starts from 0, and so does the next server.
TEST_F(StartedServer, LastErrorsDoNotOutliveTheirThreadOrTheirServer)
{
    for (int round = 0; round < 3; ++round) {
        int seen = -1;
        // Joined before the next thread starts, so the system is free to reuse its handle.
        std::thread([] { CS_ComponentServer::setLastError(24); }).join();
        std::thread([&] { seen = CS_ComponentServer::getLastError(); }).join();
        EXPECT_EQ(seen, 0);
    }
    CS_ComponentServer::setLastError(25);
    // Ends the fixture's only start, so the server really goes; the initialize below restores the
    // count for the fixture's destructor.
    CS_ComponentServer::shutdown();
    EXPECT_EQ(CS_ComponentServer::getLastError(), 0);
    // Set while no server exists, to check that such a value does not reach the next server
    // either.
    CS_ComponentServer::setLastError(26);
    CS_ComponentServer::initialize(0, 0);
    // Not compared with 0, because the start itself makes failing lookups, such as the one in
    // ModuleClass's constructor, and these can record an error of their own.
    EXPECT_NE(CS_ComponentServer::getLastError(), 25);
    EXPECT_NE(CS_ComponentServer::getLastError(), 26);
}

TEST_F(StartedServer, BridgesAndRestorersByName)
{
    // Supplies distinct addresses only. The casts below make pointers that must not be
    // dereferenced, so the test keeps to calls that store, compare and return them.
    int handles[3] = {};
    auto* first = reinterpret_cast<CS_Bridge*>(&handles[0]);
    auto* second = reinterpret_cast<CS_Bridge*>(&handles[1]);
    EXPECT_TRUE(server().addBridge(L"Default", first));
    // A taken name is refused and the first bridge stays.
    EXPECT_FALSE(server().addBridge(L"Default", second));
    // A null name stands for "Default".
    EXPECT_EQ(server().getBridge(nullptr), first);
    EXPECT_EQ(server().getBridge(L"Default"), first);
    EXPECT_TRUE(server().removeBridge(L"Default"));
    EXPECT_FALSE(server().removeBridge(L"Default"));
    EXPECT_EQ(server().getBridge(nullptr), nullptr);

    auto* restorer = reinterpret_cast<CS_ConnectionRestorer*>(&handles[0]);
    auto* later = reinterpret_cast<CS_ConnectionRestorer*>(&handles[2]);
    EXPECT_TRUE(server().addConnectionRestorer(L"10.0.0.1", restorer));
    // Unlike a second bridge, a second restorer for the same host is accepted with true, yet the
    // first one remains the one found and removed.
    EXPECT_TRUE(server().addConnectionRestorer(L"10.0.0.1", later));
    EXPECT_EQ(server().lookupConnectionRestorer(L"10.0.0.1"), restorer);
    EXPECT_EQ(server().lookupConnectionRestorer(L"10.0.0.2"), nullptr);
    EXPECT_EQ(server().removeConnectionRestorer(L"10.0.0.1"), restorer);
    EXPECT_EQ(server().removeConnectionRestorer(L"10.0.0.1"), nullptr);
    EXPECT_FALSE(server().addConnectionRestorer(nullptr, restorer));
    EXPECT_TRUE(server().getLocalHostName().length() == 0);
}

TEST_F(StartedServer, VersionMapCopyIsConsistentWhileClassesComeAndGo)
{
    // Registered under many names without being owned, so each name has to be unregistered before
    // this goes out of scope.
    CS_InstantiatorOf<CS_Component> cls(CS_Version(4, 0, 5, 0));
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        wchar_t name[32];
        // Fifty names are reused, and since 3 does not divide 50 each is sometimes left and
        // sometimes removed: Churn1 stays registered at i = 1 and is removed again at i = 51.
        for (unsigned int i = 0; !stop.load(); ++i) {
            std::swprintf(name, 32, L"Test::Churn%u", i % 50);
            server().registerClass(name, &cls);
            if (i % 3 == 0)
                server().unregisterClass(name, nullptr);
        }
    });
    for (int i = 0; i < 300; ++i) {
        CS_ClassVersionMap versions;
        server().copyRegisteredClassVersionMap(versions);
        CS_Version version;
        // This class stays registered throughout, so a copy without it was taken in the middle of
        // a change.
        ASSERT_TRUE(versions.lookup(CS_Component::m_className, version));
    }
    stop.store(true);
    churn.join();
    // Clears whatever the thread left; names that are already gone are simply tried as well.
    for (unsigned int i = 0; i < 50; ++i) {
        wchar_t name[32];
        std::swprintf(name, 32, L"Test::Churn%u", i);
        server().unregisterClass(name, nullptr);
    }

    server().registerClass(L"Test::Null", nullptr);
    CS_ClassVersionMap versions;
    // A null class can be registered, but it has no version to copy, so the copy fails instead of
    // skipping it.
    EXPECT_EQ(failureCode([&] { server().copyRegisteredClassVersionMap(versions); }), 11071);
    server().unregisterClass(L"Test::Null", nullptr);
}

// The process ends without the last shutdown: the monitors that the process-wide holders still
// keep are destroyed with the statics, and their locks must find the lock factory then.
TEST(ComponentServerDeathTest, ProcessMayEndWhileTheServerRuns)
{
    // The statement runs in a child process, so the exit does not end the test program. std::exit
    // destroys the statics, and a crash there would end the child with something other than code
    // 0. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            CS_ComponentServer::initialize(0, 0);
            CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(new CS_ProgramMonitor()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
