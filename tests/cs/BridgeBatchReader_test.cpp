// The batch reader on its own, over a fake of the channels its bridge gives it: which channels it
// asks for and when, and what reaches them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cs/bridge/CS_BridgeBatchReader.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeInboundChannels.h"
#include "cs/bridge/CS_BridgeWire.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Channels made on demand, without a bridge, each drained by one listener; ids in refuse are
// refused, and every question is logged in order.
class FakeChannels final : public CS_BridgeInboundChannels {
public:
    FakeChannels(DrainingListener& listener, CS_RCPtr<CS_ProgramMonitor*> monitor)
        : m_listener(listener), m_monitor(std::move(monitor))
    {
    }
    ~FakeChannels()
    {
        for (auto& [id, channel] : m_channels)
            channel->selectListener(nullptr);
    }

    CS_RCPtr<CS_BridgeChannel*> channelOpenedByPeer(int id, bool& refused) override
    {
        opened.push_back(id);
        refused = refuse.count(id) != 0;
        if (refused)
            return CS_RCPtr<CS_BridgeChannel*>();
        CS_RCPtr<CS_BridgeChannel*>& channel = m_channels[id];
        if (!channel) {
            channel = new CS_BridgeChannel();
            channel->initialize(CS_RCPtr<CS_Bridge*>(), id);
            channel->selectListener(&m_listener);
        }
        return channel;
    }
    CS_RCPtr<CS_BridgeChannel*> channelForPeer(int id) override
    {
        lookedUp.push_back(id);
        auto it = m_channels.find(id);
        return it != m_channels.end() ? it->second : CS_RCPtr<CS_BridgeChannel*>();
    }
    CS_RCPtr<CS_ProgramMonitor*> inboundMonitor() const override { return m_monitor; }

    void forget(int id) { m_channels.erase(id); }

    std::set<int> refuse;
    std::vector<int> opened;
    std::vector<int> lookedUp;

private:
    DrainingListener& m_listener;
    CS_RCPtr<CS_ProgramMonitor*> m_monitor;
    std::map<int, CS_RCPtr<CS_BridgeChannel*>> m_channels;
};

Bytes message(int channel, Bytes const& content)
{
    return wireInt(CS_BridgeWire::ChannelMarker) + wireInt(channel) + wireInt(static_cast<int>(content.size())) +
           content;
}

Bytes batchBody(int messageCount, Bytes const& payload)
{
    return wireInt(2) + wireInt(static_cast<int>(payload.size())) + wireInt(messageCount) + payload;
}

class BatchReaderOnFake : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = new SituationRecorder();
        channels = std::make_unique<FakeChannels>(listener, CS_RCPtr<CS_ProgramMonitor*>(reports));
        reader = std::make_unique<CS_BridgeBatchReader>(*channels);
        wchar_t const* failure = nullptr;
        ASSERT_TRUE(reader->initialize(failure));
        connection = new MemoryChannel(GetParam());
        connection->initialize(CS_RCPtr<CS_Component*>());
    }
    void TearDown() override
    {
        connection->release();
        connection.reset();
        reader.reset();
        channels.reset();
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    void read(Bytes const& body)
    {
        connection->deliver(body);
        reader->read(*connection, 0);
    }

    DrainingListener listener;
    CS_RCPtr<SituationRecorder*> reports;
    std::unique_ptr<FakeChannels> channels;
    std::unique_ptr<CS_BridgeBatchReader> reader;
    CS_RCPtr<MemoryChannel*> connection;
};

INSTANTIATE_TEST_SUITE_P(Chunks, BatchReaderOnFake, ::testing::Values(1, 3, 4096));

// Each change of channel asks for the channel the peer names; a refused one is reported once the
// batch has ended, its bytes go nowhere, and the messages after it still reach their channels.
TEST_P(BatchReaderOnFake, AsksForEachNamedChannelOnceAndDropsTheRefusedOnesBytes)
{
    channels->refuse = {11};
    Bytes a = bytes({1, 2, 3}), b = bytes({4}), c = bytes({5, 6}), d = bytes({7, 8, 9, 10}), e = bytes({11});
    read(batchBody(5, message(7, a) + message(7, b) + message(9, c) + message(11, d) + message(7, e)));
    EXPECT_EQ(channels->opened, (std::vector<int>{7, 9, 11, 7}));
    // Only the refused channel is looked up again before its bytes are dropped.
    EXPECT_EQ(channels->lookedUp, std::vector<int>{11});
    EXPECT_EQ(listener.drained(7), a + b + e);
    EXPECT_EQ(listener.drained(9), c);
    EXPECT_TRUE(listener.drained(11).empty());
    EXPECT_TRUE(!reports->withId(static_cast<int>(corvane::msg::NoChannelMade)).empty());
}

// The next batch that goes on with the last batch's channel looks it up without opening it; once
// that channel is gone, its bytes are dropped and reported.
TEST_P(BatchReaderOnFake, TheLastChannelIsLookedUpAgainAndItsBytesDroppedOnceItIsGone)
{
    read(batchBody(1, message(7, bytes({1}))));
    read(batchBody(1, message(7, bytes({2}))));
    EXPECT_EQ(channels->opened, std::vector<int>{7});
    EXPECT_EQ(channels->lookedUp, std::vector<int>{7});
    EXPECT_EQ(listener.drained(7), bytes({1, 2}));
    EXPECT_TRUE(reports->responses() == 0);

    channels->forget(7);
    listener.forget();
    read(batchBody(2, message(7, bytes({3})) + message(9, bytes({4}))));
    EXPECT_EQ(channels->lookedUp, (std::vector<int>{7, 7}));
    EXPECT_TRUE(listener.drained(7).empty());
    EXPECT_EQ(listener.drained(9), bytes({4}));
    EXPECT_TRUE(!reports->withId(static_cast<int>(corvane::msg::NoSuchChannel)).empty());
}

}  // namespace
