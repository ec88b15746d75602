/*
 * Sends requests from a plain CS_Component, attached as the host, to a BrowserComponentClient and
 * checks the reply, the plug-in's result text and the situations recorded. The two sit under
 * different trees with the same id and mirrored class names. call() waits for an answer, while
 * callWithoutReply() lets the client serve the request and returns the bytes it sent back. The
 * peer versions set on tree a and the plug-in directory steer what the client does, so a test
 * changes them before it sends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Components/Browser/BrowserComponentClient.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

// Used both to attach the components and as the key in the peer versions; the two must agree for
// the client to find its host's revision.
wchar_t const* const HostClass = L"Corvane::QVP::BrowserComponentServer";

struct Reply {
    bool received = false;
    int code = 0;
    std::wstring text;
};

// A browser component under tree a and its host twin under tree b, talking over channels that
// hand out the parameter's number of bytes per read.
class BrowserTest : public ::testing::TestWithParam<int> {
protected:
    BrowserTest() : trees(CS_Version(4, 0, 3, 0), GetParam())
    {
        // The directory is a static setting shared by all clients, so the destructor resets it for
        // whatever test runs next in the process.
        BrowserComponentClient::setPluginDirectory(TEST_PLUGIN_DIR);
        usePeerRevision(1);
        client = attachComponent<BrowserComponentClient>(trees.a.owner(), 7, BrowserComponentClient::m_className,
                                                         HostClass);
        // The names are swapped against the client's: each side gives its own class first and its
        // peer's second.
        host = attachComponent<CS_Component>(trees.b.owner(), 7, HostClass, BrowserComponentClient::m_className);
    }
    ~BrowserTest() override { BrowserComponentClient::setPluginDirectory(std::string()); }

    // Changes only what the client's side believes about its host. The caller must write its
    // arguments to match: revision 1 with the second value, revision 0 without.
    void usePeerRevision(short revision)
    {
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {HostClass, CS_Version(4, 0, revision, 0)}});
    }

    // The order on the wire is name, first, count, second if sent, then the arguments: "f", 11, 3,
    // 22, "x", "", "y". The count goes before the second value, and the client must read in the
    // same order.
    void writeCall(CS_OutRequest& request, std::wstring const& name, int first, std::vector<std::wstring> const& args,
                   bool withSecond, int second)
    {
        CS_Channel* channel = request.channel();
        channel->writeUTF(name.c_str());
        channel->writeInt(first);
        channel->writeInt(static_cast<int>(args.size()));
        if (withSecond)
            channel->writeInt(second);
        for (std::wstring const& arg : args)
            channel->writeUTF(arg.c_str());
    }

    // Sends the call and waits for the reply; the revision decides whether the second value goes.
    Reply call(int requestId, std::wstring const& name, std::vector<std::wstring> const& args = {}, int first = 11,
               int second = 22, bool withSecond = true)
    {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
        writeCall(request, name, first, args, withSecond, second);
        CS_InRequest answer(request);
        Reply reply;
        request.execute(answer, 1000);
        reply.received = true;
        reply.code = answer.channel()->readInt();
        wchar_t* text = answer.channel()->readUTF();
        // Copied into the reply before releaseUTF gives up the channel's text.
        reply.text = text;
        CS_Channel::releaseUTF(text);
        answer.release();
        request.release();
        return reply;
    }

    // Sends a request that must not be answered, its arguments written by write; the bytes the
    // client sent back.
    std::vector<unsigned char> callWithoutReply(int requestId, std::function<void(CS_OutRequest&)> const& write)
    {
        // Throws away what the client sent earlier, such as traffic from attaching, so that the
        // bytes returned below belong to this request alone.
        trees.a.channel->takeSent();
        {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
            write(request);
            request.execute();
            request.release();
        }
        // The request was sent without an answer to wait for, so the client's side is made to
        // handle it here, before its output is taken.
        trees.a.channel->serve();
        return trees.a.channel->takeSent();
    }

    std::function<void(CS_OutRequest&)> plainCall(std::wstring const& name)
    {
        return [this, name](CS_OutRequest& request) { writeCall(request, name, 1, {L"x"}, true, 2); };
    }

    // Members are destroyed from the last to the first, so the host and client references go
    // before the trees they were attached under.
    TwoTrees trees;
    SituationRecorder::Installed recorder;
    CS_RCPtr<BrowserComponentClient*> client;
    CS_RCPtr<CS_Component*> host;
};

// Small reads make the client put a value together from several pieces, while 4096 can hand over a
// short call at once.
INSTANTIATE_TEST_SUITE_P(Chunks, BrowserTest, ::testing::Values(1, 3, 4096));

TEST_P(BrowserTest, CallReachesThePluginWithItsValuesAndTheResultGoesBack)
{
    for (int id : {1, 2}) {
        Reply reply = call(id, L"f", {L"x", L"", L"y"});
        EXPECT_EQ(reply.code, 102);
        // The count is 3 although the empty middle argument leaves no trace in "x|y". B is the
        // second value and A the first, so a swap of the two would show.
        EXPECT_EQ(reply.text, L"B=22 id=" + std::to_wstring(id) + L" name=f count=3 A=11 reserved=0 args=x|y");
    }
    EXPECT_TRUE(recorder->taken().empty());
}

// With revision 0 the argument text follows the count directly. A client that still read a second
// value would take it from the bytes of "only"; instead the plug-in gets 0 for B.
TEST_P(BrowserTest, PeerOfRevisionZeroSendsNoSecondValue)
{
    usePeerRevision(0);
    Reply reply = call(1, L"f", {L"only"}, 5, 0, false);
    EXPECT_EQ(reply.text, L"B=0 id=1 name=f count=1 A=5 reserved=0 args=only");
}

TEST_P(BrowserTest, PluginResultsThatAreNotPlainCodes)
{
    Reply silent = call(1, L"silent");
    EXPECT_EQ(silent.code, 0);
    EXPECT_EQ(silent.text, L"");

    Reply thrown = call(1, L"throw");
    // An exception in the plug-in does not cost the host its reply: it gets a code of the client's
    // own and an empty text, and the details go to the recorder.
    EXPECT_EQ(thrown.code, BrowserComponentClient::PluginThrew);
    EXPECT_EQ(thrown.text, L"");
    EXPECT_EQ(recorder->withId(3012).size(), 1u);
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: BrowserComponentClient::callJSFunction()"));

    // A text the channel cannot carry: the code goes back without it.
    recorder->clear();
    Reply tooLong = call(1, L"long");
    // The 5 shows that the plug-in's code outlives the failure to send its text.
    EXPECT_EQ(tooLong.code, 5);
    EXPECT_EQ(tooLong.text, L"");
    EXPECT_EQ(recorder->withId(3021).size(), 1u);
}

// The client is already attached when the directory changes, so this also shows that the new
// setting counts for later calls. The host gets only the code; the explanation, with the
// function's name in it, is found in the recorder.
TEST_P(BrowserTest, MissingPluginOrEntryPointRepliesWithTheClientsCode)
{
    struct Case {
        char const* directory;
        int code;
        wchar_t const* text;
    };
    for (Case c : {Case{TEST_NO_PLUGIN_DIR, BrowserComponentClient::PluginNotLoaded,
                        L"A call to the Browser Component function fname failed because the client plugin dll"},
                   Case{TEST_PLUGIN_WITHOUT_ENTRY_DIR, BrowserComponentClient::EntryPointMissing,
                        L"A call to the Browser Component function fname failed because the plugin or ActiveX "
                        L"function entry point was not found."}}) {
        // Both cases expect the same stack trace line, so one left from the first would satisfy
        // the second.
        recorder->clear();
        BrowserComponentClient::setPluginDirectory(c.directory);
        Reply reply = call(1, L"fname");
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.text, L"");
        EXPECT_TRUE(recorder->hasText(c.text)) << c.directory;
        EXPECT_TRUE(recorder->hasText(L"Stack Trace: BrowserComponentClient::callJSFunction()"));
    }
}

TEST_P(BrowserTest, PluginIsNeverLoadedFromTheCurrentDirectory)
{
    // The stand-in plug-in lies in the working directory; the component still looks only in its
    // own plug-in directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(TEST_PLUGIN_DIR), 0);
    BrowserComponentClient::setPluginDirectory(TEST_NO_PLUGIN_DIR);
    Reply reply = call(1, L"f");
    // The working directory belongs to the whole process, so it is put back before the reply is
    // judged.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(reply.code, BrowserComponentClient::PluginNotLoaded);
}

TEST_P(BrowserTest, RequestsThatGetNoReply)
{
    // An id other than 1 or 2.
    EXPECT_TRUE(callWithoutReply(3, plainCall(L"f")).empty());
    EXPECT_TRUE(recorder->hasText(L"Invalid Message ID: 3."));
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: BrowserComponentClient::processRequest()"));

    // A negative argument count.
    recorder->clear();
    // Written by hand because writeCall takes the count from the size of args and cannot produce a
    // negative one. The second value is still sent, so the count is the only thing wrong.
    EXPECT_TRUE(callWithoutReply(1, [](CS_OutRequest& request) {
                    request.channel()->writeUTF(L"f");
                    request.channel()->writeInt(1);
                    request.channel()->writeInt(-2);
                    request.channel()->writeInt(2);
                }).empty());
    EXPECT_EQ(recorder->withId(3015).size(), 1u);
}

TEST_P(BrowserTest, UnknownPeerVersionFailsTheRequest)
{
    // Without the version the arguments cannot be read (the second value depends on it); the
    // request fails before reading them.
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)}});
    // The lambda writes no arguments, so the expected failure has to come from the missing version
    // and not from their contents.
    EXPECT_TRUE(callWithoutReply(1, [](CS_OutRequest&) {}).empty());
    EXPECT_EQ(recorder->withId(3014).size(), 1u);
    EXPECT_TRUE(recorder->hasText(L"Stack Trace: BrowserComponentClient::processRequest()"));
}

// Goes through the server's class registry instead of attachComponent: looks the class up by name,
// makes an instance and checks its real type. The server must be initialized before the lookup,
// and the instance goes back to the class that made it before shutdown.
TEST(BrowserComponentClass, RegisteredWithTheFrameworksOwnClasses)
{
    BrowserComponentClientClass made;  // the class's object file is linked with its registration
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(BrowserComponentClient::m_className, &cls));
    EXPECT_TRUE(cls->getVersion() == CS_Version(4, 0, 1, 0));
    CS_Component* component = cls->newInstance();
    EXPECT_NE(dynamic_cast<BrowserComponentClient*>(component), nullptr);
    EXPECT_TRUE(cls->release(component));
    EXPECT_TRUE(CS_ComponentServer::shutdown());
}

}  // namespace
