/*
 * Checks how a component obtains a factory for a pair of local and remote class, how the factory
 * creates twins on the peer tree, and how class versions permit or refuse this. Tree a writes
 * pairing and creation requests, which wait until the test calls serve on tree b's channel, so the
 * bytes can be compared before the peer acts. takeSent also empties the record of sent bytes,
 * which separates one step from the next. Tree a's side chooses the ids and tree b reuses them.
 * Both trees share one process, and so the same registered class objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_SessionComponent.h"
#include "tests/cs/support/ScopedRegistration.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// A product whose initialize fails while its class says so; counts the live instances.
class Product : public CS_Component {
public:
    // Counting in the constructor and destructor includes an instance whose initialize throws, so
    // a leaked one shows up in live.
    explicit Product(bool failInitialize) : m_failInitialize(failInitialize) { ++live; }
    ~Product() override { --live; }
    void initialize() override
    {
        // The base part is initialized before the failure, so whoever created the product has to
        // undo a component that is already partly set up.
        CS_Component::initialize();
        if (m_failInitialize)
            throw CS_Exception(3014, nullptr);
    }
    static int live;

private:
    bool m_failInitialize;
};

int Product::live = 0;

class ProductClass : public CS_Class {
public:
    // On the wire this version is four 16-bit parts, 00 04 00 00 00 02 00 00, as seen in the
    // expected bytes below.
    ProductClass() : CS_Class(CS_Version(4, 0, 2, 0)) {}
    int getDefaultRequestRouting() const override { return 7; }
    CS_Component* newInstance() override { return new Product(failInitialize); }
    // Products made by newInstance end here. Deleting null is harmless, and the result then is
    // false.
    bool release(CS_Component* component) override
    {
        delete component;
        return component != nullptr;
    }
    // Read at each newInstance and copied into the product, so a change affects later products
    // only. Both trees use the same class object, so it applies to twins too.
    bool failInitialize = false;
};

TEST(ClassSchema, SameMajorAndMinorVersionIsAccepted)
{
    CS_InstantiatorOf<CS_Component> cls(CS_Version(4, 0, 3, 0));
    struct Case {
        CS_Version peer;
        bool accepted;
    } const cases[] = {{CS_Version(4, 0, 0, 0), true},
                       {CS_Version(4, 0, 9, 1), true},
                       {CS_Version(4, 1, 0, 0), false},
                       {CS_Version(3, 0, 3, 0), false}};
    for (Case const& c : cases)
        EXPECT_EQ(cls.getSchema(c.peer), c.accepted) << c.peer.getMajorVersion() << "." << c.peer.getMinorVersion();
}

TEST(ClassSchema, ByNameNeedsThePeersVersionAndALocalClass)
{
    TwoTrees trees;
    ProductClass productClass;
    ScopedRegistration registration(L"Test::Product", &productClass);
    // Each entry prepares one outcome: Test::Product matches a registered class, Test::Elsewhere
    // has a peer version but no local class, and the component class differs in its minor version.
    trees.a.setPeerVersions({{L"Test::Product", CS_Version(4, 0, 7, 7)},
                             {L"Test::Elsewhere", CS_Version(4, 0, 0, 0)},
                             {CS_Component::m_className, CS_Version(4, 1, 0, 0)}});
    CS_Component* root = trees.a.root;

    EXPECT_TRUE(CS_Class::getSchema(L"Test::Product", root));
    // Incompatible versions are an ordinary false. Null arguments, a class missing from the peer's
    // map (11043) and one missing locally (11042) are thrown.
    EXPECT_FALSE(CS_Class::getSchema(CS_Component::m_className, root));
    EXPECT_EQ(failureCode([&] { CS_Class::getSchema(nullptr, root); }), 3015);
    EXPECT_EQ(failureCode([&] { CS_Class::getSchema(L"Test::Product", nullptr); }), 3015);
    EXPECT_EQ(failureCode([&] { CS_Class::getSchema(L"Test::Unknown", root); }), 11043);
    EXPECT_EQ(failureCode([&] { CS_Class::getSchema(L"Test::Elsewhere", root); }), 11042);
}

// Two trees whose owners K (id 5) are twins. Tree a knows the peer's version of the product
// class from its handshake map; tree b learns it from the pairing request.
class PairingTest : public ::testing::TestWithParam<int> {
protected:
    PairingTest() : trees(CS_Version(4, 0, 3, 0), GetParam()), registration(L"Test::Product", &productClass)
    {
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {L"Test::Product", CS_Version(4, 0, 2, 0)}});
        owners = trees.addTwins<CS_Component>(5, L"Test::Owner");
        // Product::live is static and runs on across tests, so live() subtracts the count found
        // here.
        m_liveBefore = Product::live;
    }

    CS_RCPtr<CS_ClassFactory*> pairedFactory()
    {
        // Serving lets tree b create its factory, and takeSent drops the pairing bytes, so later
        // checks see only what the test itself causes. The peer's factory then has the same id as
        // the one returned.
        CS_RCPtr<CS_ClassFactory*> factory = owners.first->getClassFactory(L"Test::Product", L"Test::Product", true);
        trees.b.channel->serve();
        trees.a.channel->takeSent();
        return factory;
    }

    static CS_RCPtr<CS_ClassFactory*> factoryAt(CS_RCPtr<CS_Component*> const& owner, unsigned int id)
    {
        // An id with no child makes getChild throw 11068; a child of another kind gives a null
        // pointer through the cast.
        CS_Component* child = owner->getChild(id);
        return CS_RCPtr<CS_ClassFactory*>(dynamic_cast<CS_ClassFactory*>(child));
    }

    // True when the owner's id manager hands out id once 21 younger ids wait behind it, that is
    // when id was given back before them.
    static bool wasGivenBack(CS_RCPtr<CS_Component*> const& owner, unsigned int id)
    {
        // 0x10000100 up to 0x10000114 are the 21 younger ids. The check changes the id manager,
        // adding these and taking one out, so it gives a clear answer only once for each owner.
        for (unsigned int other = 0x10000100; other < 0x10000115; ++other)
            owner->getIdManager()->releaseId(other);
        return owner->getIdManager()->createId() == id;
    }

    // Products alive that this test made.
    int live() const { return Product::live - m_liveBefore; }

    // Members are destroyed in reverse order, so the class object outlives the registration and
    // the trees whose components refer to it.
    ProductClass productClass;
    TwoTrees trees;
    ScopedRegistration registration;
    std::pair<CS_RCPtr<CS_Component*>, CS_RCPtr<CS_Component*>> owners;

private:
    int m_liveBefore = 0;
};

// Each PairingTest runs with 1, 3 and 4096 handed to TwoTrees. The expected bytes are the same for
// all three, so they must not depend on that value.
INSTANTIATE_TEST_SUITE_P(Chunks, PairingTest, ::testing::Values(1, 3, 4096));

TEST_P(PairingTest, FactoryCreatesItsTwinOnThePeerTreeWithTheSameId)
{
    CS_RCPtr<CS_ClassFactory*> factory = owners.first->getClassFactory(L"Test::Product", L"Test::Product", true);
    ASSERT_TRUE(factory);
    // The factory is itself a child of the owner and takes the first id; the first product then
    // gets 0x10000002.
    unsigned int const i = 0x10000001;
    EXPECT_EQ(factory->getId(), i);
    // True although tree b has not served anything yet: it says that the peer was asked, not that
    // the peer's factory exists.
    EXPECT_TRUE(factory->hasPeer());
    // Only the pairing request 0x1001: the product's peer version came with the handshake.
    EXPECT_EQ(trees.a.channel->takeSent(),
              bytes({0x40, 0x01, 0x05, 0xA0, 0x01, 0x88, 0x80, 0x80, 0x00, 0x01,
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                     0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    trees.b.channel->serve();
    CS_RCPtr<CS_ClassFactory*> peerFactory = factoryAt(owners.second, i);
    ASSERT_TRUE(peerFactory);
    // The link is one-sided. The factory on tree b was made by request, so it does not count tree
    // a's as its peer.
    EXPECT_FALSE(peerFactory->hasPeer());

    CS_RCPtr<CS_Component*> product = factory->newInstance(0);
    unsigned int const j = 0x10000002;
    ASSERT_TRUE(product);
    EXPECT_EQ(product->getId(), j);
    // The product becomes a child of the factory's owner, not of the factory.
    EXPECT_EQ(owners.first->getChild(j), product);
    // Request 1 to the peer factory at the path 5, i: the twin's id j.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0x01,
                                                  0x88, 0x80, 0x80, 0x00, 0x02}));
    // serve returns the number of requests handled, here just the creation.
    EXPECT_EQ(trees.b.channel->serve(), 1);
    CS_RCPtr<CS_Component*> twin = owners.second->getChild(j);
    ASSERT_TRUE(twin);
    EXPECT_NE(twin, product);
    EXPECT_EQ(twin->getOwner(), owners.second);
    EXPECT_EQ(std::wstring(twin->getLocalClassName()), L"Test::Product");
    EXPECT_EQ(twin->getClass(), &productClass);
    EXPECT_TRUE(trees.b.channel->takeSent().empty()) << "the twin does not ask back";
    // One product in each tree.
    EXPECT_EQ(live(), 2);
}

TEST_P(PairingTest, KnownFactoryIsReturnedAndAsksForItsPeerAgainAfterSuspend)
{
    CS_RCPtr<CS_ClassFactory*> factory = pairedFactory();
    // The owner keeps its factories by class pair, so asking again gives the same object and sends
    // nothing.
    EXPECT_EQ(owners.first->getClassFactory(L"Test::Product", L"Test::Product", true), factory);
    EXPECT_TRUE(trees.a.channel->takeSent().empty());

    // Suspending clears only the link to the peer and keeps the factory. The next lookup after the
    // resume returns it and sends the pairing request again.
    owners.first->onSuspend();
    EXPECT_FALSE(factory->hasPeer());
    owners.first->onResume(CS_Component::ClientRoles(2));
    EXPECT_EQ(owners.first->getClassFactory(L"Test::Product", L"Test::Product", true), factory);
    std::vector<unsigned char> sent = trees.a.channel->takeSent();
    // The size is asserted first because the next line copies five bytes. Those hold the owner's
    // path and request 0x1001, enough to recognise the pairing.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(std::vector<unsigned char>(sent.begin(), sent.begin() + 5), bytes({0x40, 0x01, 0x05, 0xA0, 0x01}));
    EXPECT_TRUE(factory->hasPeer());
}

TEST_P(PairingTest, FactoryWithoutRemoteClassAsksThePeerNothing)
{
    // A null remote class makes a purely local factory: it has no peer, and its products are
    // created without any request.
    CS_RCPtr<CS_ClassFactory*> local = owners.first->getClassFactory(L"Test::Product", nullptr, true);
    EXPECT_EQ(owners.first->getClassFactory(L"Test::Product", nullptr, true), local);
    EXPECT_NE(owners.first->getClassFactory(L"Test::Product", L"Test::Product", false), local)
        << "a pair with a remote class has a key of its own";
    CS_RCPtr<CS_Component*> product = local->newInstance(0);
    EXPECT_EQ(product->getOwner(), owners.first);
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
    // The factory answers for 0x1002 itself with 3, but passes request 1 on to the product class,
    // whose routing is 7.
    EXPECT_EQ(local->getDataType(0x1002), 3);
    EXPECT_EQ(local->getDataType(1), 7) << "the product class's routing";
}

TEST_P(PairingTest, PeerVersionIsAskedForOnlyWhenTheHandshakeMapLacksIt)
{
    CS_RCPtr<CS_ClassFactory*> factory = pairedFactory();
    EXPECT_TRUE(factory->loadClass(true));
    EXPECT_TRUE(trees.a.channel->takeSent().empty());

    CS_Version dropped;
    // Removing the entry is what forces the question; the factory and its pairing stay as they
    // were.
    ASSERT_TRUE(trees.a.root->getVersionsOfClassesInPeerProcess()->remove(L"Test::Product", dropped));
    // No serve call is needed here. The version request waits for its answer, so tree b has
    // already served it and sent the reply when loadClass returns.
    EXPECT_TRUE(factory->loadClass(true));
    // Request 4: local class, its version, remote class.
    EXPECT_EQ(trees.a.channel->takeSent(),
              bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0x04,
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                     0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't'}));
    // The reply: ok and the peer's version of the class.
    EXPECT_EQ(trees.b.channel->takeSent(), bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0xA0, 0x02, 0x01,
                                                  0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    // The reply's version must have been stored in tree a's map, which is why the loadClass after
    // it sends nothing.
    CS_Version learned;
    EXPECT_TRUE(trees.a.root->lookupVersionOfClassInPeerProcess(L"Test::Product", learned));
    EXPECT_EQ(learned, CS_Version(4, 0, 2, 0));
    EXPECT_TRUE(factory->loadClass(true));
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
}

TEST_P(PairingTest, PeerThatLacksTheClassRefusesTheVersionRequest)
{
    ProductClass remoteClass;
    CS_RCPtr<CS_ClassFactory*> factory;
    {
        // Test::Remote is registered only within this block, long enough for the pairing to
        // succeed. Afterwards the peer factory exists but its class can no longer be found. The
        // class object is declared outside so that it outlives that factory's use of it.
        ScopedRegistration remote(L"Test::Remote", &remoteClass);
        trees.a.root->addVersionOfClassInPeerProcess(L"Test::Remote", CS_Version(4, 0, 1, 0));
        factory = owners.first->getClassFactory(L"Test::Product", L"Test::Remote", true);
        trees.b.channel->serve();
        trees.a.channel->takeSent();
    }
    CS_Version dropped;
    trees.a.root->getVersionsOfClassesInPeerProcess()->remove(L"Test::Remote", dropped);
    // loadClass reports this failure by false and a recorded error, so an older error must not be
    // left to be mistaken for it.
    clearLastError();
    EXPECT_FALSE(factory->loadClass(true));
    // Tree a records its own code 11046. The peer's reason, 11045 or 0x2B25, is seen only in the
    // reply bytes.
    EXPECT_EQ(lastError(), 11046u);
    // Not ok, then the peer's error 11045 (class not registered) in the four-byte int form.
    EXPECT_EQ(trees.b.channel->takeSent(), bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0xA0, 0x02, 0x00,
                                                  0x80, 0x80, 0x2B, 0x25}));
    // A refusal must not leave a version in the map, or later calls would take the class as known.
    EXPECT_FALSE(trees.a.root->lookupVersionOfClassInPeerProcess(L"Test::Remote", dropped));
}

TEST_P(PairingTest, IncompatiblePeerClassLeavesNoFactoryForThePair)
{
    // This replaces the version from the fixture. The minor version 1 does not match the local
    // 4.0, and the check comes before anything is sent.
    trees.a.root->addVersionOfClassInPeerProcess(L"Test::Product", CS_Version(4, 1, 0, 0));
    EXPECT_EQ(failureCode([&] { owners.first->getClassFactory(L"Test::Product", L"Test::Product", true); }), 11188);
    EXPECT_TRUE(trees.a.channel->takeSent().empty());

    trees.a.root->addVersionOfClassInPeerProcess(L"Test::Product", CS_Version(4, 0, 5, 0));
    CS_RCPtr<CS_ClassFactory*> factory = owners.first->getClassFactory(L"Test::Product", L"Test::Product", true);
    EXPECT_TRUE(factory->hasPeer()) << "the failed attempt kept no entry, so a new factory was paired";
}

TEST_P(PairingTest, RequestsTwoAndThreeChangeNothingAndAreNotAnswered)
{
    pairedFactory();
    unsigned int* ids = nullptr;
    // enumChildren returns the number of children and hands out an array of their ids, which the
    // caller frees with delete[].
    int before = owners.second->enumChildren(ids);
    delete[] ids;
    // One header with the path 5, 0x10000001 is followed by two request ids, 2 and 3. The second
    // needs no header of its own because it goes to the same component, and serve counts both.
    trees.b.channel->deliver(bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0x02, 0x03}));
    EXPECT_EQ(trees.b.channel->serve(), 2);
    EXPECT_TRUE(trees.b.channel->takeSent().empty());
    EXPECT_EQ(owners.second->enumChildren(ids), before);
    delete[] ids;
}

TEST_P(PairingTest, ExhaustedIdRangeCreatesNothing)
{
    CS_RCPtr<CS_ClassFactory*> factory = pairedFactory();
    // The range holds the single id 0x7000, which the next line takes, so newInstance finds none
    // left. The pairing has to come first, since the factory needs an id too.
    owners.first->setIdRange(0x7000, 0x7000);
    ASSERT_EQ(owners.first->getIdManager()->createId(), 0x7000u);
    EXPECT_EQ(failureCode([&] { factory->newInstance(0); }), 3015);
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
}

// A failed newInstance releases what it made; the id goes back to the owner only when the
// factory took it there, never when the caller chose it.
TEST_P(PairingTest, FailedNewInstanceGivesBackOnlyAnIdItTookItself)
{
    struct Case {
        char const* what;
        unsigned int requested;
        bool failInitialize;
        bool failSend;
    } const cases[] = {{"supplied id, initialize fails", 0x10000050, true, false},
                       {"new id, initialize fails", 0, true, false},
                       {"supplied id, the request to the peer fails", 0x10000060, false, true},
                       {"new id, the request to the peer fails", 0, false, true}};
    // Every case gets owners of its own, 20 to 23. Their id managers are fresh, so the expected
    // new id is 0x10000002 each time and the check with wasGivenBack in one case cannot disturb
    // the next.
    unsigned int ownerId = 20;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        owners = trees.addTwins<CS_Component>(ownerId++, L"Test::Owner");
        CS_RCPtr<CS_ClassFactory*> factory = pairedFactory();
        productClass.failInitialize = c.failInitialize;
        // The channel is taken away only after the pairing, so the failure arises in newInstance
        // and not in getClassFactory. It is put back at once because the next case pairs again.
        if (c.failSend)
            trees.a.root->setChannel(CS_RCPtr<CS_Channel*>());
        EXPECT_NE(failureCode([&] { factory->newInstance(c.requested); }), -1);
        trees.a.root->setChannel(CS_RCPtr<CS_Channel*>(trees.a.channel));
        // The factory itself took 0x10000001 from the fresh owner.
        unsigned int const id = c.requested != 0 ? c.requested : 0x10000002;
        // 11068 means that the owner has no child with this id, so the failed product was taken
        // out of it.
        EXPECT_EQ(failureCode([&] { owners.first->getChild(id); }), 11068);
        EXPECT_EQ(live(), 0);
        EXPECT_EQ(wasGivenBack(owners.first, id), c.requested == 0);
        EXPECT_TRUE(trees.a.channel->takeSent().empty());
    }
}

TEST_P(PairingTest, TwinWhoseInitializeFailsIsNotLeftInTheOwner)
{
    CS_RCPtr<CS_ClassFactory*> factory = pairedFactory();
    CS_RCPtr<CS_Component*> product = factory->newInstance(0);
    // Set between the creation on tree a and the serving on tree b, so the product succeeds and
    // only its twin fails.
    productClass.failInitialize = true;
    // The exception leaves through serve on tree b. Tree a is not told, and its product stays
    // alive as the one counted below.
    EXPECT_THROW(trees.b.channel->serve(), CS_Exception);
    EXPECT_EQ(failureCode([&] { owners.second->getChild(product->getId()); }), 11068);
    EXPECT_EQ(live(), 1);
    // An id belongs to the side that chose it. If tree b gave it back, its manager could hand it
    // out while tree a's product still uses it.
    EXPECT_FALSE(wasGivenBack(owners.second, product->getId())) << "the peer chose that id";
}

}  // namespace

namespace {

// Each resume has the peer factory create the twin again under the component's own id.
TEST_P(PairingTest, SessionComponentRecreatesItsTwinOnEveryResume)
{
    // The fixture's map lacks this class; with the version entered, the factory need not ask the
    // peer for it.
    trees.a.root->addVersionOfClassInPeerProcess(CS_SessionComponent::m_className, CS_Version(4, 0, 0, 0));
    CS_RCPtr<CS_ClassFactory*> factory =
        owners.first->getClassFactory(CS_SessionComponent::m_className, CS_SessionComponent::m_className, true);
    CS_RCPtr<CS_Component*> session = factory->newInstance(0);
    trees.b.channel->serve();
    trees.a.channel->takeSent();
    unsigned int const id = session->getId();
    CS_RCPtr<CS_Component*> twin = owners.second->getChild(id);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(session->onSuspend());
        // A suspended component has no channel; it comes back with the resume.
        EXPECT_FALSE(session->getChannel(true));
        // The resume itself sends creation request 1 with the component's existing id 0x10000002,
        // so the bytes are those of a first newInstance. The component counts as active before
        // tree b has served the request.
        EXPECT_TRUE(session->onResume(CS_Component::ClientRoles(2)));
        EXPECT_FALSE(session->isInactive());
        EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x02, 0x05, 0x88, 0x80, 0x80, 0x00, 0x01, 0x01,
                                                      0x88, 0x80, 0x80, 0x00, 0x02}));
        trees.b.channel->serve();
        CS_RCPtr<CS_Component*> again = owners.second->getChild(id);
        // The peer puts a new object under the same id in place of the earlier twin, so a
        // reference obtained before the suspend no longer names the current child.
        EXPECT_NE(again, twin);
        EXPECT_TRUE(dynamic_cast<CS_SessionComponent*>(static_cast<CS_Component*>(again)));
        twin = again;
    }
}

TEST_P(PairingTest, SessionComponentWithoutRemoteClassStaysInactive)
{
    // With no remote class there is nothing to recreate on the peer.
    CS_RCPtr<CS_Component*> session =
        owners.first->getClassFactory(CS_SessionComponent::m_className, nullptr, false)->newInstance(0);
    ASSERT_TRUE(session->onSuspend());
    clearLastError();
    // The resume fails by returning false with 3014 recorded, not by throwing. The component stays
    // suspended and sends nothing.
    EXPECT_FALSE(session->onResume(CS_Component::ClientRoles(2)));
    EXPECT_EQ(lastError(), 3014u);
    EXPECT_TRUE(session->isInactive());
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
}

}  // namespace
