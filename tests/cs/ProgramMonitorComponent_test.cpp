/*
 * Runs the client's program monitor against a host twin over two connected component trees and
 * compares the exact bytes sent each way. Situations collect in a record belonging to the calling
 * thread; responding sends that record as request 200 and clears it. Request 201 carries the
 * process id and name, and its reply sets the masks of the thread monitor pool. The fixture builds
 * the client monitor through the class factory, lets the host side serve the set-up traffic and
 * then discards those bytes. The suite runs with three values of the trees' parameter: 1, 3 and
 * 4096.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor_c.h"
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "tests/cs/support/ScopedRegistration.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// The host's monitor: keeps the records of request 200 and answers request 201 when told to.
class HostMonitor : public CS_ProgramMonitor {
public:
    // Request 200 is a length followed by that many bytes, kept as they come. Request 201 is a
    // process id and a text, answered with two integers. Other requests go to CS_Component, which
    // the set-up traffic relies on.
    void processRequest(int requestId, CS_Channel* channel) override
    {
        if (requestId == 200) {
            std::vector<unsigned char> record(static_cast<size_t>(channel->readInt()));
            channel->readFully(record.data(), 0, static_cast<int>(record.size()));
            reports.push_back(record);
            return;
        }
        if (requestId != 201)
            return CS_Component::processRequest(requestId, channel);
        processId = channel->readInt();
        // The text is not checked here, but it must be read to get past it, and its buffer is
        // given back through releaseUTF.
        CS_Channel::releaseUTF(channel->readUTF());
        // Returning without a reply plays a host that took the request and never answers.
        if (!answer)
            return;
        // The reply holds 15 for the response mask and 0x12345 for the module mask, the values
        // ProcessInfoSetsTheHostsMasks later finds in the client's pool.
        prepareReply(channel);
        channel->writeInt(15);
        channel->writeInt(0x12345);
        channel->flush();
    }
    using CS_Component::processRequest;

    // Static because the instantiator creates the host monitor and the tests hold no pointer to
    // it. The fixture's constructor resets reports and answer for each test.
    static std::vector<std::vector<unsigned char>> reports;
    static int processId;
    static bool answer;
};

std::vector<std::vector<unsigned char>> HostMonitor::reports;
int HostMonitor::processId = 0;
bool HostMonitor::answer = true;

// Writes each item as four bytes, lowest first: 11112 is 0x2B68 and becomes 68 2B 00 00.
// Characters of a text take four bytes as well.
std::vector<unsigned char> littleEndian(std::initializer_list<unsigned int> items)
{
    std::vector<unsigned char> out;
    for (unsigned int item : items)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<unsigned char>(item >> shift));
    return out;
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a, std::vector<unsigned char> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool threadHasRecord()
{
    // getMonitor gives the calling thread's record, so this has to be called on the thread that
    // recorded the situation.
    return CS_ProgramMonitor::getThreadMonitorPool()->getMonitor()->hasRecord();
}

// The client's monitor made through the class factory on the root, as the session makes it,
// with the host's monitor as its twin; it is the program monitor of the root and the default.
class MonitorComponentTest : public ::testing::TestWithParam<int> {
protected:
    MonitorComponentTest()
        : trees(CS_Version(4, 0, 3, 0), GetParam()), registration(CS_ProgramMonitor_c::m_peerClassName, &hostClass)
    {
        // The statics outlive a fixture, so results of the previous test must be cleared here.
        HostMonitor::reports.clear();
        HostMonitor::answer = true;
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {CS_ProgramMonitor_c::m_peerClassName, CS_Version(4, 0, 0, 0)}});
        CS_RCPtr<CS_ClassFactory*> factory = trees.a.root->getClassFactory(
            CS_ProgramMonitor_c::m_className, CS_ProgramMonitor_c::m_peerClassName, true);
        CS_Component* made = factory->newInstance(0);
        monitor = dynamic_cast<CS_ProgramMonitor_c*>(made);
        // Executed remotely, this writes to the client's channel; the host's serve call then
        // handles it, so the twin exists before a test sends to it.
        trees.a.root->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitor), CS_Component::ExecuteRemotely);
        trees.b.channel->serve();
        CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitor));
        // Drops the set-up bytes, so that each test compares just what it sent itself.
        trees.a.channel->takeSent();
        // The record and the last error belong to the thread, which all these tests share, so
        // leftovers are cleared.
        monitor->reset();
        monitor->setLastError(0);
    }

    // The thread's record after one situation 11112 with an int and a text argument.
    std::vector<unsigned char> const expectedRecord =
        littleEndian({0x80000080, 11112, 11112}) +
        littleEndian({'m', 11112, 0x80000080, 'd', 5, 's', 12, 'a', 'b', 0});

    // The arguments become 'd', 5 and 's', 12, 'a', 'b', 0, where 12 is the byte size of three
    // four-byte characters, terminator included. The whole record is 13 items, or 52 bytes.
    void recordSituation() { monitor->recordSituation(0x4000000A, 0x80000080, 11112, L"%d%s", 5, L"ab"); }

    // Declared before registration, which is given its address: the class is built first and
    // destroyed last.
    CS_InstantiatorOf<HostMonitor> hostClass{CS_Version(4, 0, 0, 0)};
    TwoTrees trees;
    ScopedRegistration registration;
    CS_RCPtr<CS_ProgramMonitor_c*> monitor;
};

INSTANTIATE_TEST_SUITE_P(Chunks, MonitorComponentTest, ::testing::Values(1, 3, 4096));

TEST_P(MonitorComponentTest, SituationReportCarriesTheThreadsRecord)
{
    ASSERT_TRUE(monitor);
    unsigned int const id = monitor->getId();
    ASSERT_EQ(id, 0x10000002u);
    recordSituation();
    // Goes through the default monitor, which the fixture set to this same object. Once the report
    // is written, the thread's record is empty again.
    CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(true);
    EXPECT_FALSE(threadHasRecord());
    // Header to the monitor's path, request 200, the length 52 and the record as it is.
    EXPECT_EQ(trees.a.channel->takeSent(),
              bytes({0x40, 0x01, 0x88, 0x80, 0x80, 0x00, 0x02, 0x81, 0x48, 0x34}) + expectedRecord);
    // The host reads the length and then the bytes, so its copy equals the record without the
    // request header.
    trees.b.channel->serve();
    ASSERT_EQ(HostMonitor::reports.size(), 1u);
    EXPECT_EQ(HostMonitor::reports[0], expectedRecord);
}

TEST_P(MonitorComponentTest, WithoutConnectionTheRecordIsClearedAndNothingSent)
{
    // Without a channel the report has nowhere to go. The channel is put back before takeSent to
    // show that the report was dropped and not held for later.
    trees.a.root->setChannel(CS_RCPtr<CS_Channel*>());
    recordSituation();
    monitor->respondToSituation(true);
    EXPECT_FALSE(threadHasRecord());
    trees.a.root->setChannel(CS_RCPtr<CS_Channel*>(trees.a.channel));
    EXPECT_TRUE(trees.a.channel->takeSent().empty());

    // This monitor was never attached to a tree. It still clears the record, because the pool of
    // records is static and shared by the monitors.
    CS_RCPtr<CS_ProgramMonitor_c*> loose(new CS_ProgramMonitor_c());
    recordSituation();
    loose->respondToSituation(true);
    EXPECT_FALSE(threadHasRecord());
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
}

// A failure noted while the same thread is writing a request on the monitor's channel is
// reported after that request, which stays whole.
TEST_P(MonitorComponentTest, ReportWaitsForTheRequestBeingWritten)
{
    auto twins = trees.addTwins<CS_Component>(5);
    {
        // The request has begun but is unfinished while the situation is reported between its two
        // integers.
        CS_OutRequest request(CS_RCPtr<CS_Component*>(twins.first), 0x30);
        request.channel()->writeInt(1);
        recordSituation();
        monitor->respondToSituation(true);
        // The thread's record is already cleared here, although its report has yet to go out, so
        // the waiting report cannot depend on that record.
        EXPECT_FALSE(threadHasRecord());
        request.channel()->writeInt(2);
        request.execute();
        request.release();
    }
    // The integers 1 and 2 stay next to each other in the first request, and the complete report
    // follows it.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0x30, 0x01, 0x02}) +
                                               bytes({0x40, 0x01, 0x88, 0x80, 0x80, 0x00, 0x02, 0x81, 0x48, 0x34}) +
                                               expectedRecord);
}

TEST_P(MonitorComponentTest, ProcessInfoSetsTheHostsMasks)
{
    EXPECT_TRUE(monitor->setProcessInfo(4321, L"client"));
    EXPECT_EQ(HostMonitor::processId, 4321);
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    EXPECT_EQ(pool->getResponseMask(), 15u);
    EXPECT_EQ(pool->getModuleMask(), 0x12345);
    // Numbers are sent in seven-bit groups with a continuation bit: 0x81 0x49 is 1 * 128 + 73 =
    // 201, and 0xA1 0x61 is 33 * 128 + 97 = 4321. The name follows its two-byte length of 6.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x88, 0x80, 0x80, 0x00, 0x02, 0x81, 0x49, 0xA1, 0x61,
                                                  0x00, 0x06, 'c', 'l', 'i', 'e', 'n', 't'}));
    // In the reply, 0x0F is 15. The last two bytes of a four-byte number hold 15 bits, so 0x80
    // 0x82 0x23 0x45 is 2 * 32768 + 0x2345 = 0x12345.
    EXPECT_EQ(trees.b.channel->takeSent(),
              bytes({0x40, 0x01, 0x88, 0x80, 0x80, 0x00, 0x02, 0xA0, 0x02, 0x0F, 0x80, 0x82, 0x23, 0x45}));
}

// The wait for the host's answer has a bound and ends when no answer can come any more.
TEST_P(MonitorComponentTest, UnansweredProcessInfoFailsInsteadOfWaitingForever)
{
    HostMonitor::answer = false;
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    // Taken before the call, because a failed exchange must leave the mask as it was.
    unsigned int const mask = pool->getResponseMask();
    EXPECT_FALSE(monitor->setProcessInfo(1, L"client"));
    EXPECT_EQ(trees.a.channel->lastReplyWait(), static_cast<unsigned int>(CS_ProgramMonitor_c::ProcessInfoReplyWait));
    EXPECT_EQ(pool->getResponseMask(), mask);
}

TEST_P(MonitorComponentTest, ArgumentsJoinTheCurrentSituation)
{
    // A null format starts a situation without arguments, and the chained calls then append theirs
    // to it.
    monitor->recordSituation(0x4000000A, 0x80000080, 11112, nullptr);
    monitor->recordArgument(0x4000000A, 0x80000080, -3)
        ->recordArgument(0x4000000A, 0x80000080, 7u)
        ->recordArgument(0x4000000A, 0x80000080, L"x");
    unsigned char record[CS_ThreadMonitor::kByteArraySize];
    int length = 0;
    ASSERT_EQ(CS_ProgramMonitor::getThreadMonitorPool()->getMonitor()->toByteArray(record, &length), 0);
    // Skips the 12-byte header. The overload decides the tag: int gives 'd', unsigned gives 'u'
    // and wide text gives 's' with its size, here 8 for 'x' and the terminator.
    EXPECT_EQ(std::vector<unsigned char>(record + 12, record + length),
              littleEndian({'m', 11112, 0x80000080, 'd', static_cast<unsigned int>(-3), 'u', 7, 's', 8, 'x', 0}));

    // This free function takes no monitor, yet it responds and clears the calling thread's record.
    EXPECT_TRUE(ProxyRespondToSituation(0x8, 0x80000080, 3014, L"%s", L"text"));
    EXPECT_FALSE(threadHasRecord());
}

}  // namespace
