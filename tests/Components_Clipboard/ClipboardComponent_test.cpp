/*
 * Runs a real clipboard component against a scripted host peer, the two joined by a pair of
 * component trees whose channels carry the bytes. Requests go both ways: the host's requests are
 * served by the client and its replies compared byte by byte, while the client's own calls are
 * checked through what the peer recorded. The revision the host claims decides which requests get
 * a reply, so the claimed version and the peer's behaviour have to change together. The pasteboard
 * side is a recording one supplied through a factory hook. That hook, the prepared clipboard bytes
 * and the current peer are shared by the whole process, so tests have to put them back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Components/Clipboard/ClipboardComponent.h"
#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardImplFactory.h"
#include "Components/Clipboard/ClipboardMessages.h"
#include "Components/Clipboard/ClipboardWatcher.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/Components_Clipboard/support/RecordingClipboard.h"
#include "tests/support/HeldUntilShutdown.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::ClipboardServer";
constexpr unsigned int Id = 7;

// The i / 251 term keeps the bytes from repeating with period 256, so a chunk placed at a wrong
// offset shows up: index 0 gives 0, while index 256 gives 1792 + 1, which is 1 as a byte.
std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

// The host's clipboard peer: records the client's requests and answers them as a host of the
// configured revision would.
class ClipboardHost : public CS_Component {
public:
    // Each branch has to read its request's fields in the order the client writes them. The id is
    // recorded first, so ids without a branch are noted too.
    void processRequest(int requestId, CS_Channel* channel) override
    {
        requests.push_back(requestId);
        switch (requestId) {
        case ClipboardComponent::PostFormats: {
            // The ids come first as one block, then one flag per format, each set flag followed
            // directly by that format's name. Hence two loops over the same count.
            int n = channel->readInt();
            posted.clear();
            for (int i = 0; i < n; ++i)
                posted.push_back({static_cast<unsigned int>(channel->readInt()), std::nullopt});
            for (int i = 0; i < n; ++i)
                if (channel->readBoolean())
                    posted[static_cast<size_t>(i)].second = text(*channel);
            // From revision 2 on a post is one way; a status sent then would be a reply nobody
            // waits for.
            if (revision < 2)
                status(*channel, true);
            break;
        }
        case ClipboardComponent::InitData: {
            unsigned int format = static_cast<unsigned int>(channel->readInt());
            initFormats.push_back(format);
            // Formats from 0xC000 up are followed by a name; format 13 is not, and trying to read
            // one would take bytes that are not there.
            if (format >= 0xC000)
                initNames.push_back(text(*channel));
            prepareReply(channel);
            // The size follows only a presence byte of 1; with empty contents the reply is the
            // single byte 0.
            channel->write(static_cast<unsigned char>(contents.empty() ? 0 : 1));
            if (!contents.empty())
                channel->writeInt(static_cast<int>(contents.size()));
            channel->flush();
            break;
        }
        case ClipboardComponent::ReadData: {
            int offset = channel->readInt();
            int total = channel->readInt();
            reads.push_back({offset, total});
            // The last chunk is cut to what remains: with 150000 bytes and a chunk of 60000, the
            // read at offset 120000 gets 30000.
            int length = std::min(chunk, static_cast<int>(contents.size()) - offset);
            // The current read is already in the list, so a limit of 1 serves the first read and
            // answers the second with length 0.
            if (static_cast<int>(reads.size()) > chunksBeforeSilence)
                length = 0;
            prepareReply(channel);
            // The announced surplus is really sent, as 0xEE filler below, so the stream stays in
            // step and the wrong length is the one thing amiss.
            channel->writeInt(length + lie);
            channel->write(contents.data() + offset, length);
            for (int i = 0; i < lie; ++i)
                channel->write(0xEE);
            channel->flush();
            break;
        }
        case ClipboardComponent::InitClient:
            initFlags.push_back(channel->readBoolean());
            if (revision >= 1) {
                // Reads as many raw bytes as the encoding of 1 takes and keeps them undecoded, so
                // a test can compare the wire form of the mode. This fits only modes whose
                // encoding is as long as that of 1.
                unsigned char expected[wire::kMaxUnsignedIntBytes];
                int n = wire::encodeUnsignedInt(1, expected);
                modeBytes.clear();
                for (int i = 0; i < n; ++i)
                    modeBytes.push_back(channel->read());
            }
            // A host of revision 2 or later answers with a number; older ones leave the request
            // unanswered.
            if (revision >= 2) {
                prepareReply(channel);
                channel->writeInt(initAnswer);
                channel->flush();
            }
            break;
        case ClipboardComponent::Owner:
            owners.push_back(channel->readBoolean());
            if (revision < 2)
                status(*channel, ownerAccepted);
            break;
        case ClipboardComponent::DestroyWindow:
            // With answerDestroy off, an old host stays silent and the client is left to its own
            // time limit.
            if (revision < 2 && answerDestroy)
                status(*channel, true);
            break;
        default:
            break;
        }
    }
    using CS_Component::processRequest;

    static std::wstring text(CS_Channel& channel)
    {
        // The string from readUTF has to go back through releaseUTF, so it is copied before that.
        wchar_t* t = channel.readUTF();
        std::wstring copy(t);
        CS_Channel::releaseUTF(t);
        return copy;
    }
    // A status reply is one byte, 1 or 0, sent off by the flush.
    void status(CS_Channel& channel, bool ok)
    {
        prepareReply(&channel);
        channel.write(static_cast<unsigned char>(ok ? 1 : 0));
        channel.flush();
    }

    // Has to agree with the version the client believes its peer has; useRevision sets both.
    int revision = 1;
    std::vector<int> requests;
    // Holds the latest post alone, since each new one clears it; a format without a name has
    // nullopt.
    std::vector<std::pair<unsigned int, std::optional<std::wstring>>> posted;
    std::vector<unsigned int> initFormats;
    std::vector<std::wstring> initNames;
    // Offset and total of each read request, in order of arrival. Its length also drives
    // chunksBeforeSilence, so a test that sets that limit clears this first.
    std::vector<std::pair<int, int>> reads;
    std::vector<bool> initFlags;
    std::vector<unsigned char> modeBytes;
    std::vector<bool> owners;
    std::vector<unsigned char> contents;
    // The most content bytes one read reply carries.
    int chunk = 65535;
    int lie = 0;
    // The default is far beyond the number of reads a test makes, so the host does not fall
    // silent.
    int chunksBeforeSilence = 1 << 30;
    int initAnswer = 0;
    bool ownerAccepted = true;
    bool answerDestroy = true;
};

// Points at the side made last without owning it. The component owns the side, so the pointer is
// good only while that component lives.
RecordingClipboard* g_lastSide = nullptr;

std::unique_ptr<IGenericClipboard> makeRecordingSide()
{
    auto side = std::make_unique<RecordingClipboard>();
    g_lastSide = side.get();
    return side;
}

// Stands for a factory that has no pasteboard side to give.
std::unique_ptr<IGenericClipboard> makeNoSide()
{
    return nullptr;
}

// A clipboard component under tree a with a recording pasteboard side, its host peer under
// tree b; channels hand out the parameter's number of bytes per read.
class ClipboardTest : public ::testing::TestWithParam<int> {
protected:
    // The maker has to be in place before the client is attached, because the component gets its
    // side while it is being created, and g_lastSide is read right after. useRevision(1) runs
    // before the host exists, so it sets only the version the client sees; the host's own default
    // is 1 as well.
    ClipboardTest() : trees(CS_Version(4, 0, 3, 0), GetParam())
    {
        ClipboardImplFactory::setMaker(&makeRecordingSide);
        ClipboardComponent::FreeCurrentClipboardDataBytes();
        useRevision(1);
        client = attachComponent<ClipboardComponent>(trees.a.owner(), Id, ClipboardComponent::m_className, HostClass);
        side = g_lastSide;
        host = attachComponent<ClipboardHost>(trees.b.owner(), Id, HostClass, ClipboardComponent::m_className);
    }
    ~ClipboardTest() override
    {
        // These three outlive the fixture. Left as they are, the next test could start with this
        // one's maker, prepared bytes or peer.
        ClipboardImplFactory::setMaker(nullptr);
        ClipboardComponent::FreeCurrentClipboardDataBytes();
        clipboard::SetPeer(nullptr);
    }

    // The revision is the third number of the host class's version, so revision 2 is announced as
    // 4.0.2.0. The host handle is still empty when the constructor calls this.
    void useRevision(short revision)
    {
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {HostClass, CS_Version(4, 0, revision, 0)}});
        if (host)
            host->revision = revision;
    }

    // Sends a host request; the client's answer, or nothing when it sends none. How many times
    // the client flushed its channel for it is kept in clientFlushes.
    std::optional<std::vector<unsigned char>> hostSends(int requestId, std::function<void(CS_Channel&)> const& write)
    {
        // Drops bytes and flushes left from earlier traffic, so what is taken below belongs to
        // this request alone.
        trees.a.channel->takeSent();
        trees.a.channel->takeFlushes();
        {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
            if (write)
                write(*request.channel());
            request.execute();
            request.release();
        }
        // The request waits in the client's channel until this call, which runs the client's
        // handler on the test's own thread.
        trees.a.channel->serve();
        // Taken before the early return, so the count is also right for requests that get no
        // answer.
        clientFlushes = trees.a.channel->takeFlushes();
        std::vector<unsigned char> sent = trees.a.channel->takeSent();
        if (sent.empty())
            return std::nullopt;
        // The test reads the reply here; it leaves the host's inbox unserved.
        std::vector<unsigned char> drained(sent.size());
        // The sent bytes also lie in the host's inbox. Without taking out the same number, the
        // next reply read there would start with this old one.
        trees.b.channel->readFully(drained.data(), 0, static_cast<int>(drained.size()));
        return sent;
    }

    // Sends a host request and reads the reply through reader.
    void hostAsks(int requestId, std::function<void(CS_Channel&)> const& write, std::function<void(CS_Channel&)> const& read)
    {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
        write(*request.channel());
        CS_InRequest reply(request);
        // No serve call is needed here, unlike in hostSends: executing with a reply waits for the
        // answer, within the given bound.
        request.execute(reply, 1000);
        read(*reply.channel());
        reply.release();
        request.release();
    }

    // The reply is a length followed by that many bytes. An empty result means that the client
    // served nothing for this offset and total.
    std::vector<unsigned char> readChunk(int offset, int total)
    {
        std::vector<unsigned char> chunk;
        hostAsks(
            ClipboardComponent::ReadData,
            [&](CS_Channel& out) {
                out.writeInt(offset);
                out.writeInt(total);
            },
            [&](CS_Channel& in) {
                chunk.resize(static_cast<size_t>(in.readInt()));
                in.readFully(chunk.data(), 0, static_cast<int>(chunk.size()));
            });
        return chunk;
    }

    // The session drops: the client's tree has no channel any more, and the component is held by
    // its owner alone.
    ClipboardComponent* dropSessionHeldByTheOwnerAlone()
    {
        trees.a.root->setChannel(CS_RCPtr<CS_Channel*>());
        // The raw pointer is taken before the handle is dropped. It stays valid because the owner
        // still holds a reference, but only until the component releases itself.
        ClipboardComponent* component = client.get();
        client.reset();
        return component;
    }
    // The component released itself for want of a channel, left the tree and went.
    void expectGoneForWantOfAChannel()
    {
        // One NoChannel record shows that the release happened once, and the failing lookup shows
        // that the tree has let the component go. The channel is put back last, so that the tree
        // has one again at teardown.
        EXPECT_EQ(recorder->withId(clipboard::NoChannel).size(), 1u);
        EXPECT_THROW(trees.a.root->getChild(Id), CS_Exception);
        EXPECT_EQ(clipboard::GetPeer(), nullptr);
        trees.a.root->setChannel(CS_RCPtr<CS_Channel*>(trees.a.channel));
    }

    // The reply header this component's replies start with.
    static std::vector<unsigned char> replyHeader() { return {0x40, 0x01, Id, 0xA0, 0x02}; }
    // With status 1 the full reply is the five header bytes and then 0x01.
    static std::vector<unsigned char> statusReply(int status)
    {
        std::vector<unsigned char> reply = replyHeader();
        reply.push_back(static_cast<unsigned char>(status));
        return reply;
    }

    // Members are destroyed in reverse order, so the host and client handles go before the
    // recorder and the trees they rely on.
    TwoTrees trees;
    SituationRecorder::Installed recorder;
    CS_RCPtr<ClipboardComponent*> client;
    // Not owned; it dangles once the component is gone, so the tests that let the component go do
    // not touch it afterwards.
    RecordingClipboard* side = nullptr;
    CS_RCPtr<ClipboardHost*> host;
    int clientFlushes = 0;
};

// Reads of 1 and 3 bytes split multi-byte values and strings at awkward places; 4096 lets short
// messages through whole.
INSTANTIATE_TEST_SUITE_P(Chunks, ClipboardTest, ::testing::Values(1, 3, 4096));

// Writes the count, the ids, then the flags with their names, the order in which the peer above
// reads a post. The list is captured by value because the lambda outlives this call; the name
// pointers are not copied, so they should be literals.
auto writeFormats(std::vector<std::pair<int, wchar_t const*>> formats)
{
    return [formats](CS_Channel& out) {
        out.writeInt(static_cast<int>(formats.size()));
        for (auto const& [id, name] : formats)
            out.writeInt(id);
        for (auto const& [id, name] : formats) {
            out.writeBoolean(name != nullptr);
            if (name != nullptr)
                out.writeUTF(name);
        }
    };
}

TEST_P(ClipboardTest, HostPostsItsFormatsToThePasteboardSide)
{
    for (short revision : {1, 2}) {
        useRevision(revision);
        auto answer = hostSends(ClipboardComponent::PostFormats, writeFormats({{13, nullptr}, {0xC001, L"Rich"}}));
        if (revision < 2)
            EXPECT_EQ(answer, statusReply(1));
        else
            EXPECT_FALSE(answer);
    }
    ASSERT_EQ(side->posts().size(), 2u);
    // The second entry is the post made under revision 2, the one without a reply.
    PostedFormats post = side->posts()[1];
    EXPECT_EQ(post.formats, (std::vector<unsigned int>{13, 0xC001}));
    EXPECT_EQ(post.names, (std::vector<std::optional<std::wstring>>{std::nullopt, L"Rich"}));
    EXPECT_TRUE(recorder->taken().empty());
}

TEST_P(ClipboardTest, EmptyOrRefusedFormatListsLeaveThePasteboardAlone)
{
    EXPECT_EQ(hostSends(ClipboardComponent::PostFormats, writeFormats({})), statusReply(0));
    EXPECT_EQ(recorder->withId(clipboard::EmptyFormatList).size(), 1u);
    // A negative count is no list either.
    EXPECT_EQ(hostSends(ClipboardComponent::PostFormats, [](CS_Channel& out) { out.writeInt(-5); }), statusReply(0));

    // Transfer mode 2: the host's formats are read, answered with 1, and refused.
    client->m_transferMode = 2;
    EXPECT_EQ(hostSends(ClipboardComponent::PostFormats, writeFormats({{1, nullptr}})), statusReply(1));
    EXPECT_EQ(recorder->withId(clipboard::FormatsRefusedOrNoMemory).size(), 1u);
    // Covers the three requests above: neither the empty list, nor the negative count, nor the
    // refused one got through.
    EXPECT_TRUE(side->posts().empty());
}

TEST_P(ClipboardTest, InitDataCarriesANameOnlyForCustomFormats)
{
    // The side has contents for format 13 alone, so the custom format below is answered with 0.
    side->contentsFormat = 13;
    side->contents = pattern(5);
    auto answer = hostSends(ClipboardComponent::InitData, [](CS_Channel& out) { out.writeInt(13); });
    std::vector<unsigned char> expected = replyHeader();
    // Presence byte 1, then the size 5 in its one-byte form.
    expected.insert(expected.end(), {0x01, 0x05});
    EXPECT_EQ(answer, expected);

    answer = hostSends(ClipboardComponent::InitData, [](CS_Channel& out) {
        // 0xC000 is the lowest id that carries a name.
        out.writeInt(0xC000);
        out.writeUTF(L"Custom");
    });
    EXPECT_EQ(answer, statusReply(0));
    ASSERT_EQ(side->initDataCalls.size(), 2u);
    EXPECT_EQ(side->initDataCalls[0], std::make_pair(13u, std::optional<std::wstring>()));
    EXPECT_EQ(side->initDataCalls[1], std::make_pair(0xC000u, std::optional<std::wstring>(L"Custom")));
}

TEST_P(ClipboardTest, HostReadsPreparedDataInChunksAndItIsFreedAfterTheLast)
{
    std::vector<unsigned char> data = pattern(150000);
    side->contents = data;
    unsigned int size = 0;
    hostAsks(
        ClipboardComponent::InitData, [](CS_Channel& out) { out.writeInt(13); },
        [&](CS_Channel& in) {
            ASSERT_TRUE(in.readBoolean());
            size = static_cast<unsigned int>(in.readInt());
        });
    // An ASSERT inside the reader lambda leaves only the lambda; this check is what stops the test
    // when no size came back.
    ASSERT_EQ(size, 150000u);
    std::vector<unsigned char> got;
    std::vector<size_t> lengths;
    while (got.size() < size) {
        std::vector<unsigned char> chunk = readChunk(static_cast<int>(got.size()), static_cast<int>(size));
        // Without this stop an empty chunk would keep the loop running forever, as got would no
        // longer grow.
        ASSERT_FALSE(chunk.empty());
        lengths.push_back(chunk.size());
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    // Two full chunks of 65535 make 131070, which leaves 18930 of the 150000 bytes.
    EXPECT_EQ(lengths, (std::vector<size_t>{65535, 65535, 18930}));
    EXPECT_EQ(got, data);
    EXPECT_FALSE(ClipboardComponent::HasCurrentClipboardDataBytes());
    // A second read needs a new request 2.
    EXPECT_TRUE(readChunk(0, static_cast<int>(size)).empty());
    EXPECT_EQ(recorder->withId(clipboard::DataNeverPrepared).size(), 1u);
}

TEST_P(ClipboardTest, ReadsStayInsideThePreparedData)
{
    side->contents = pattern(100);
    unsigned int size = 0;
    // Prepares the 100 bytes directly on the side, with no request from the host.
    side->initData(13, nullptr, size);
    struct Case {
        int offset;
        int total;
        size_t length;
    };
    // The host's total is not the size: a larger one must not reach past the data.
    for (Case c : {Case{90, 1000, 10}, Case{-1, 100, 0}, Case{100, 1000, 0}, Case{50, 50, 0}, Case{0, 0, 0}}) {
        std::vector<unsigned char> chunk = readChunk(c.offset, c.total);
        EXPECT_EQ(chunk.size(), c.length) << c.offset << " of " << c.total;
        if (c.length > 0) {
            EXPECT_EQ(chunk, std::vector<unsigned char>(side->contents.begin() + c.offset, side->contents.end()));
        }
    }
    // Even the read that took the last 10 bytes leaves the data in place: 90 + 10 falls short of
    // the total of 1000 named there.
    EXPECT_TRUE(ClipboardComponent::HasCurrentClipboardDataBytes());

    // Transfer mode 1 serves no client data.
    client->m_transferMode = 1;
    // The data is still prepared, as just checked, so the empty answer comes from the mode.
    EXPECT_TRUE(readChunk(0, 100).empty());
}

TEST_P(ClipboardTest, InitClientFromHostsOfEachRevision)
{
    struct Case {
        short revision;
        std::optional<std::vector<unsigned char>> answer;
        unsigned int mode;
    };
    std::vector<unsigned char> answered = replyHeader();
    answered.push_back(0x00);
    // Revision 0 sends no mode and the client ends at 0; revision 1 sends 2 and gets no answer;
    // revision 2 sends 1 and gets a reply with 0.
    for (Case c : {Case{0, std::nullopt, 0}, Case{1, std::nullopt, 2}, Case{2, answered, 1}}) {
        useRevision(c.revision);
        auto answer = hostSends(ClipboardComponent::InitClient, [&](CS_Channel& out) {
            out.writeBoolean(true);
            if (c.revision >= 1)
                out.writeInt(static_cast<int>(c.mode));
        });
        EXPECT_EQ(answer, c.answer) << c.revision;
        // The request ends with a flush even where it writes nothing.
        EXPECT_EQ(clientFlushes, 1) << c.revision;
        // The mode has to arrive in both the component and its side, which each keep their own
        // copy.
        EXPECT_EQ(client->m_transferMode.load(), c.mode);
        EXPECT_EQ(side->m_transferMode.load(), c.mode);
    }
    EXPECT_TRUE(side->m_hostFlag.load());
    ASSERT_EQ(side->initClientCalls.size(), 3u);
    // The side is handed the component itself as its counterpart.
    EXPECT_EQ(side->initClientCalls[0].first, static_cast<IGenericClipboard*>(client.get()));
}

TEST_P(ClipboardTest, OwnerDestroyAndInitServerReachThePasteboardSide)
{
    for (short revision : {1, 2}) {
        useRevision(revision);
        // Cleared in each round, so the peer found below was set by this round's owner request.
        clipboard::SetPeer(nullptr);
        auto owner = hostSends(ClipboardComponent::Owner, [](CS_Channel& out) { out.writeBoolean(true); });
        EXPECT_EQ(clipboard::GetPeer(), static_cast<IGenericClipboard*>(client.get()));
        auto destroy = hostSends(ClipboardComponent::DestroyWindow, nullptr);
        if (revision < 2) {
            EXPECT_EQ(owner, statusReply(1));
            EXPECT_EQ(destroy, statusReply(1));
        } else {
            EXPECT_FALSE(owner);
            EXPECT_FALSE(destroy);
        }
    }
    // Init server answers nothing and still ends with a flush.
    EXPECT_FALSE(hostSends(ClipboardComponent::InitServer, nullptr));
    EXPECT_EQ(clientFlushes, 1);
    EXPECT_EQ(side->ownerCalls, (std::vector<bool>{true, true}));
    EXPECT_EQ(side->destroyCalls, 2);
    EXPECT_EQ(side->initServerCalls, 1);
    // Ids outside the protocol do nothing.
    EXPECT_FALSE(hostSends(9, nullptr));
    EXPECT_TRUE(recorder->taken().empty());
}

TEST_P(ClipboardTest, SetDataHandsTheBytesOverAndRefusesALyingLength)
{
    // Larger than the 65535 bytes of a read chunk, yet sent within a single request.
    std::vector<unsigned char> bytes = pattern(70000);
    EXPECT_FALSE(hostSends(ClipboardComponent::SetData, [&](CS_Channel& out) {
        out.writeInt(13);
        out.writeInt(static_cast<int>(bytes.size()));
        out.write(bytes.data(), static_cast<int>(bytes.size()));
    }));
    ASSERT_EQ(side->setDataCalls.size(), 1u);
    EXPECT_EQ(side->setDataCalls[0].first, 13u);
    EXPECT_EQ(side->setDataCalls[0].second, bytes);

    EXPECT_FALSE(hostSends(ClipboardComponent::SetData, [](CS_Channel& out) {
        out.writeInt(13);
        // No bytes follow the negative length; the count of calls staying at 1 shows that the side
        // was not reached.
        out.writeInt(-4);
    }));
    EXPECT_EQ(side->setDataCalls.size(), 1u);
    EXPECT_EQ(recorder->withId(clipboard::OtherFailure).size(), 1u);
}

TEST_P(ClipboardTest, ClientPostsFormatsOneWayToNewerHosts)
{
    unsigned int formats[] = {13, 0xC005};
    wchar_t const* names[] = {nullptr, L"Name"};
    for (short revision : {1, 2}) {
        useRevision(revision);
        trees.b.channel->takeSent();
        client->postFormats(formats, names, 2);
        // The older host has already run by now, since the client waited for its status. A one-way
        // post still lies in the inbox and has to be served.
        if (revision >= 2)
            trees.b.channel->serve();
        EXPECT_EQ(host->posted, (std::vector<std::pair<unsigned int, std::optional<std::wstring>>>{
                                    {13, std::nullopt}, {0xC005, L"Name"}}));
        // Only the older host answers.
        EXPECT_EQ(trees.b.channel->takeSent().empty(), revision >= 2);
    }
    // Emptied so that the check below shows that a post without formats sends no request.
    host->requests.clear();
    client->postFormats(nullptr, nullptr, 0);
    EXPECT_TRUE(host->requests.empty());
    EXPECT_EQ(recorder->withId(clipboard::ArgumentMissing).size(), 1u);
}

TEST_P(ClipboardTest, ClientReadsTheHostsContentsInChunks)
{
    host->contents = pattern(150000);
    host->chunk = 60000;
    std::vector<unsigned char> data;
    ASSERT_TRUE(client->getData(13, nullptr, data));
    EXPECT_EQ(data, host->contents);
    // Each offset is the sum of the lengths received so far, and the total stays that of the first
    // answer; the last read brings 30000 bytes.
    EXPECT_EQ(host->reads, (std::vector<std::pair<int, int>>{{0, 150000}, {60000, 150000}, {120000, 150000}}));
    EXPECT_EQ(host->initFormats, std::vector<unsigned int>{13});

    // A custom format carries its name.
    ASSERT_TRUE(client->getData(0xC010, L"Fmt", data));
    EXPECT_EQ(host->initNames, std::vector<std::wstring>{L"Fmt"});

    // No contents: no read at all.
    host->contents.clear();
    // Cleared, or the reads of the transfers above would hide whether this one made any.
    host->reads.clear();
    EXPECT_FALSE(client->getData(13, nullptr, data));
    EXPECT_TRUE(host->reads.empty());
    EXPECT_TRUE(recorder->taken().empty());
}

TEST_P(ClipboardTest, TransfersThatGoWrongHandNothingOn)
{
    struct Case {
        int lie;
        int chunksBeforeSilence;
        int message;
    };
    // In the first case each reply announces 3 bytes more than it takes from the contents. In the
    // second the first read brings 60 of the 100 bytes and the next one brings none.
    for (Case c : {Case{3, 1 << 30, clipboard::ReplyTooLong}, Case{0, 1, clipboard::ReadEndedEarly}}) {
        recorder->clear();
        host->contents = pattern(100);
        host->chunk = 60;
        host->lie = c.lie;
        host->chunksBeforeSilence = c.chunksBeforeSilence;
        host->reads.clear();
        // Starts out filled, so the check for empty shows that a failed transfer also clears what
        // the caller passed in.
        std::vector<unsigned char> data{1, 2, 3};
        EXPECT_FALSE(client->getData(13, nullptr, data));
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(recorder->withId(c.message).size(), 1u) << c.message;
    }
    unsigned char buffer[10];
    // The offset equals the total, the smallest one that is refused.
    EXPECT_EQ(client->readData(10, buffer, 10), 0u);
    EXPECT_EQ(recorder->withId(clipboard::OffsetNotBelowTotal).size(), 1u);
    EXPECT_EQ(client->readData(0, nullptr, 10), 0u);
    EXPECT_EQ(recorder->withId(clipboard::ArgumentMissing).size(), 1u);
}

TEST_P(ClipboardTest, OwnerInitClientAndDestroyTowardsTheHost)
{
    host->ownerAccepted = false;
    client->updateClipboardOwner(true);
    EXPECT_EQ(host->owners, std::vector<bool>{true});
    EXPECT_EQ(recorder->withId(clipboard::OwnerRefused).size(), 1u);

    // An older host that never answers the destroy request: the client waits its bound only.
    host->answerDestroy = false;
    client->destroyClipboardWindow();
    EXPECT_EQ(trees.a.channel->lastReplyWait(), static_cast<unsigned int>(ClipboardComponent::DestroyWindowReplyWait));

    // Switched only now, because the owner and destroy checks above need a host that replies.
    useRevision(2);
    host->initAnswer = 77;
    // Mode 1 fits the number of bytes that the host reads raw.
    client->m_transferMode = 1;
    client->initClient(nullptr, true);
    EXPECT_EQ(host->initFlags, std::vector<bool>{true});
    unsigned char expected[wire::kMaxUnsignedIntBytes];
    int n = wire::encodeUnsignedInt(1, expected);
    EXPECT_EQ(host->modeBytes, std::vector<unsigned char>(expected, expected + n));
    // The host's answer is stored on the component and passed on to the side.
    EXPECT_EQ(client->m_hostAnswer.load(), 77);
    EXPECT_EQ(side->m_hostAnswer.load(), 77);

    client->initServer();
    // Init server has no reply to wait for, so the host sees it only when served.
    trees.b.channel->serve();
    EXPECT_EQ(host->requests.back(), ClipboardComponent::InitServer);
}

TEST_P(ClipboardTest, WithoutAChannelTheComponentReleasesItself)
{
    trees.a.root->setChannel(CS_RCPtr<CS_Channel*>());
    // Valid arguments, so the absent channel is the one reason for the post to fail.
    unsigned int format = 13;
    wchar_t const* name = nullptr;
    client->postFormats(&format, &name, 1);
    EXPECT_EQ(recorder->withId(clipboard::NoChannel).size(), 1u);
    // The fixture's handle still keeps the component alive after its release, which is why the
    // side and the component can be examined here.
    EXPECT_EQ(side->destroyCalls, 1);
    EXPECT_FALSE(client->getOwner());
    trees.a.root->setChannel(CS_RCPtr<CS_Channel*>(trees.a.channel));
}

// The session drops while the start-up thread sends the init-server request: the component,
// held by its owner alone, finds no channel and releases itself, which lets the owner's
// reference go. The start-up thread holds it until its last step, so it goes only then, and
// is no longer the peer.
TEST_P(ClipboardTest, ASessionDropDuringStartUpLetsTheComponentGoAfterTheStartUpThread)
{
    ClipboardWatcher watcher(Pasteboard::general());
    clipboard::SetFirstClientInit(false);  // a later start: no watcher thread, only the request and the peer
    ClipboardComponent* component = dropSessionHeldByTheOwnerAlone();
    watcher.startClient(component);
    // The check has to come after stop, because the component may go as late as the start-up
    // thread's last step.
    watcher.stop();
    // The flag is process-wide, so it goes back to true for later tests.
    clipboard::SetFirstClientInit(true);
    expectGoneForWantOfAChannel();
}

// The same drop while the watcher posts the pasteboard's contents through the peer, a pointer
// that the watcher does not hold: the component stays until its own call is done.
TEST_P(ClipboardTest, ASessionDropWhileTheWatcherPostsLetsTheComponentGoAfterItsCall)
{
    ClipboardWatcher watcher(Pasteboard::general());
    // The peer is a bare pointer that holds no reference; the owner's reference is the one the
    // failing post lets go.
    clipboard::SetPeer(dropSessionHeldByTheOwnerAlone());
    watcher.PostFormat(clipboard::MacUnicodeText);
    expectGoneForWantOfAChannel();
}

TEST_P(ClipboardTest, ReleaseStopsThePasteboardSideAndTheComponentLeavesTheTree)
{
    hostSends(0x1000, nullptr);  // the host releases its twin's peer
    // The client handle still holds the released component, so its side can be read although the
    // tree no longer has it.
    EXPECT_EQ(side->destroyCalls, 1);
    EXPECT_FALSE(client->getOwner());
    EXPECT_THROW(trees.a.root->getChild(Id), CS_Exception);

    // A component that goes is no longer the peer.
    {
        // The handle is the sole reference, so the component is destroyed at the end of this block
        // and has to withdraw itself as peer.
        CS_RCPtr<ClipboardComponent*> loose(new ClipboardComponent());
        clipboard::SetPeer(loose.get());
    }
    EXPECT_EQ(clipboard::GetPeer(), nullptr);
}

TEST(ClipboardWithoutPasteboardSide, EveryRequestOnlyRecords)
{
    TwoTrees trees;
    SituationRecorder::Installed recorder;
    ClipboardImplFactory::setMaker(&makeNoSide);
    auto client = attachComponent<ClipboardComponent>(trees.a.owner(), Id, ClipboardComponent::m_className, HostClass);
    auto host = attachComponent<CS_Component>(trees.b.owner(), Id, HostClass);
    // The hook matters only while the component is created, so it can be reset before the requests
    // are sent.
    ClipboardImplFactory::setMaker(nullptr);
    // The requests carry no fields; each of the eight ids has to leave one record and no reply.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8}) {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(host), id);
        request.execute();
        request.release();
    }
    trees.a.channel->serve();
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
    EXPECT_EQ(recorder->withId(clipboard::NoPasteboardSide).size(), 8u);
}

TEST(ClipboardModule, StartRegistersTheClassAndFinishTakesItAway)
{
    ASSERT_TRUE(ComponentClipboardStart());
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(L"Corvane::QVP::ClipboardClient", &cls));
    EXPECT_TRUE(cls->getVersion() == CS_Version(4, 0, 2, 0));
    EXPECT_EQ(cls->getDefaultRequestRouting(), 9);
    ComponentClipboardFinish();
    // The finish takes away the component server along with the class.
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

// The framework's last shutdown lets go of components still held (a closed channel queued on a
// dispatcher); a clipboard component among them hands itself back to its class, which the finish
// deletes only after that shutdown.
TEST(ClipboardModule, AComponentThatTheLastShutdownLetsGoFindsItsClass)
{
    ASSERT_TRUE(ComponentClipboardStart());
    ClipboardImplFactory::setMaker(&makeNoSide);
    // Created after the start, which registers the class that newRegisteredComponent looks up by
    // name.
    CS_RCPtr<CS_Component*> component = newRegisteredComponent(ClipboardComponent::m_className, Id, HostClass);
    ClipboardImplFactory::setMaker(nullptr);
    ASSERT_TRUE(component);
    HeldUntilShutdown holder(component);
    // From here the holder has the remaining reference, so the component lives until the shutdown
    // inside the finish lets it go.
    component.reset();
    ComponentClipboardFinish();
    EXPECT_FALSE(holder.held());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

}  // namespace
