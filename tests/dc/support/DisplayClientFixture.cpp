/*
 * Plays the host against a display component: requests written on side a are flushed to side b,
 * where serve reads each id and the component reads the fields. What the component sends back is
 * taken off side b's channel by sent and replayed through a HostReader's own memory channel. There
 * header must be called before a request's fields are read, since all reads advance the same
 * position.
 */
#include "tests/dc/support/DisplayClientFixture.h"

#include "dc/EventSession.h"
#include "dc/GlobalData.h"

HostReader::HostReader(CS_RCPtr<CS_Component*> const& owner, std::vector<unsigned char> const& bytes,
                       unsigned int componentId)
    : m_channel(new MemoryChannel()), m_componentId(componentId)
{
    m_channel->initialize(owner);
    m_channel->deliver(bytes);
}

HostReader::~HostReader()
{
    m_channel->release();
}

int HostReader::header()
{
    EXPECT_EQ(i(), CS_Channel::FullHeaderMarker);
    EXPECT_EQ(i(), 1) << "one id below the root";
    EXPECT_EQ(static_cast<unsigned int>(i()), m_componentId);
    return i();
}

int HostReader::i()
{
    return m_channel->readInt();
}

unsigned char HostReader::b()
{
    return m_channel->read();
}

bool HostReader::atEnd()
{
    return m_channel->available() == 0;
}

int HostReader::remaining()
{
    return m_channel->available();
}

DisplayClientFixture::DisplayClientFixture() : trees(CS_Version(4, 0, 3, 0), GetParam())
{
    // The edges are inclusive: 0 to 63 and 0 to 47 make 64 x 48.
    shell.sessions[Session].screen = DCRect{0, 0, 63, 47};
    client = addClient(ClientId);
}

DisplayClientFixture::~DisplayClientFixture()
{
    for (auto& other : others)
        other->release();
    // The components are released before the check below, which expects no global data to be left.
    if (client)
        client->release();
    eventSessionId = 0;
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr) << "every component released its references";
}

CS_RCPtr<DisplayClient*> DisplayClientFixture::addClient(unsigned int id)
{
    CS_RCPtr<DisplayClient*> component =
        attachComponent<DisplayClient>(trees.b.owner(), id, DisplayClient::m_className, DisplayClient::m_peerClassName);
    // The constructor's call finds client still null, so the first component is held there alone;
    // later ones join others.
    if (client)
        others.push_back(component);
    return component;
}

std::string DisplayClientFixture::serve(DisplayClient& component)
{
    trees.a.channel->flush();
    MemoryChannel& in = *trees.b.channel;
    ::testing::internal::CaptureStdout();
    // No length separates requests, so processRequest must consume exactly its own fields, or the
    // next readInt takes a field for an id.
    while (in.available() > 0)
        component.processRequest(in.readInt(), &in);
    return ::testing::internal::GetCapturedStdout();
}

void DisplayClientFixture::writeShownAndActivatedWindowBatch()
{
    host().i(-43).i(0);
    host().i(-53).i(100).i(0).i(0x4 | 0x8).i(0);
    host().i(-4).b(1).b(0);
    host().i(-63);
    for (int i = 0; i < 4; ++i)
        host().i(-21).i(100);
    host().i(-44);
}

HostReader DisplayClientFixture::sent()
{
    return HostReader(trees.a.owner(), trees.b.channel->takeSent(), ClientId);
}
