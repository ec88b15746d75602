/*
 * Runs a client session and a scripted peer in one process, joined by a loopback connection with a
 * bridge at each end. The test's thread plays the main thread: it pumps SDL events, through which
 * the session gets its work done, while HostThread makes the peer's blocking requests. A test
 * calls request or failingRequest; these post to the host thread through asHost and pump until the
 * task is finished. Errors of a task are left in failure, and message boxes are collected in boxes
 * instead of being shown.
 */
#include "tests/clwdll/support/SessionHarness.h"

#include <chrono>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelProcessorSDL.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// Milliseconds, as long as pumpUntil keeps pumping.
constexpr int ReplyWait = 20000;

} // namespace

// Records the client's report and leaves other requests to the base class. The command line is
// optional: with no buffered input, or a false flag, an empty string is recorded, so both lists
// still grow together. The channel is read before the request is released.
void ScriptedServer::processRequest(CS_InRequest& request)
{
    if (request.getRequestId() != Session_c::ReportClient) {
        CS_Component::processRequest(request);
        return;
    }
    std::wstring commandLine;
    if (request.channel()->bufferedInputBytes() > 0 && request.channel()->readBoolean())
        commandLine = request.readUTF();
    request.release();
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(Session_c::ReportClient);
    reportedCommandLines.push_back(commandLine);
    arrived.notify_all();
}

// n is the total since the start, not the number still to come, so requests that arrived before
// the call count. Returns false after 20 seconds without them.
bool ScriptedServer::waitForRequests(size_t n)
{
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return requests.size() >= n; });
}

// Notes value, channel and calling thread at the same index of three lists, so a test can tell on
// which thread each request was served. Value and channel id are fetched before release gives the
// request up.
void DisplayStandIn::processRequest(CS_InRequest& request)
{
    const int value = request.channel()->readInt();
    const int channel = request.channel()->getId();
    request.release();
    std::lock_guard<std::mutex> lock(mutex);
    threads.push_back(std::this_thread::get_id());
    values.push_back(value);
    channels.push_back(channel);
}

// The thread may enter run() at once, so the mutex, condition, queue and flags it uses must be
// declared before m_thread.
HostThread::HostThread() : m_thread([this] { run(); }) {}

// Tasks still queued are run before the join returns, since run() leaves only on an empty queue.
HostThread::~HostThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HostThread::post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_changed.notify_all();
}

// A running task has already left the queue; without m_busy it would be taken for idle.
bool HostThread::idle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.empty() && !m_busy;
}

void HostThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        // The task runs unlocked so that it, or another thread, can call post() and idle()
        // meanwhile. It must not let an exception out, which would end the process; asHost catches
        // those it expects.
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
    }
}

SessionHarness::SessionHarness(short revision, int chunk)
{
    // Events left over from an earlier test would otherwise be handled by this harness's pump.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    CS_ComponentServer::initialize(0, 0);
    Session_c::init();
    // The host comes first because the client needs its port; next() then gives the server's end
    // of the connection.
    host = std::make_unique<LoopbackHost>(0x3a00, chunk);
    client = CS_Connection::create();
    client->connect(L"127.0.0.1", host->port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00, chunk)));
    server = host->next();
    clientBridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(client), 5, CS_Bridge::m_className,
                                              CS_Bridge::m_className);
    serverBridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(server), 5, CS_Bridge::m_className,
                                              CS_Bridge::m_className);
    clientBridge->setChannelListenerFactory(&clientDispatcher);
    serverBridge->setChannelListenerFactory(&serverDispatcher);
    // The peer's version is entered before the session is attached, with the revision the test
    // chose.
    client->addVersionOfClassInPeerProcess(Session_c::m_peerClassName, CS_Version(4, 0, revision, 0));
    session = attachComponent<Session_c>(CS_RCPtr<CS_Component*>(clientBridge), SessionComponentId,
                                         Session_c::m_className, Session_c::m_peerClassName);
    peer = attachComponent<ScriptedServer>(CS_RCPtr<CS_Component*>(serverBridge), SessionComponentId,
                                           Session_c::m_peerClassName, Session_c::m_className);
    hostThread = std::make_unique<HostThread>();
}

SessionHarness::~SessionHarness()
{
    // Joins the thread first, so no task can still use the peer or the bridges while they are
    // taken down.
    hostThread.reset();
    if (client)
        client->selectListener(nullptr);
    // Users go before what carries them: peer and session first, then the bridges, and the
    // connection after those.
    for (CS_RCPtr<CS_Component*> component :
         {CS_RCPtr<CS_Component*>(peer), CS_RCPtr<CS_Component*>(session), CS_RCPtr<CS_Component*>(serverBridge),
          CS_RCPtr<CS_Component*>(clientBridge)}) {
        if (component)
            component->release();
    }
    peer.reset();
    session.reset();
    serverBridge.reset();
    clientBridge.reset();
    if (client)
        destroyAndWait(client);
    server.reset();
    host.reset();
    // Handles events the teardown has queued while the dispatchers still run.
    pump(0);
    clientDispatcher.stop();
    serverDispatcher.stop();
    Session_c::destroy();
    CS_ComponentServer::shutdown();
    // A session whose last holder was a dispatcher leaves its remains to the main loop.
    pump(0);
}

// Runs work on the host thread while the caller pumps; a caller that merely blocked would leave
// the session's events unserved and the work waiting for its reply. True means finished, even by
// an exception, whose text is then in failure. Call it from the test's thread, not from inside a
// task.
bool SessionHarness::asHost(std::function<void()> const& work)
{
    bool finished = false;
    std::mutex doneLock;
    hostThread->post([&] {
        try {
            work();
        } catch (CS_Exception const&) {
            failure = "CS_Exception " + std::to_string(lastError());
        } catch (std::exception const& e) {
            failure = e.what();
        }
        std::lock_guard<std::mutex> lock(doneLock);
        finished = true;
    });
    return pumpUntil([&] {
        std::lock_guard<std::mutex> lock(doneLock);
        return finished;
    });
}

void SessionHarness::request(int id, std::function<void(CS_Channel&)> const& write,
                             std::function<void(CS_Channel&)> const& read)
{
    bool ran = asHost([&] {
        CS_RCPtr<CS_Component*> sender(peer);
        CS_OutRequest out(sender, id);
        if (write)
            write(*out.channel());
        // Without a reader the request is sent with no reply to wait for. A second request that
        // does have a reply follows, and waiting for it keeps the test from going on too early.
        if (!read) {
            out.execute();
            out.release();
            CS_OutRequest barrier(sender, Session_c::ForgetCachedPassword);
            CS_InRequest reply(barrier);
            barrier.execute(reply, ReplyWait);
            barrier.channel()->readInt();
            reply.release();
            barrier.release();
            return;
        }
        CS_InRequest reply(out);
        out.execute(reply, ReplyWait);
        read(*out.channel());
        reply.release();
        out.release();
    });
    if (!ran)
        failure = "the host's request did not finish";
}

int SessionHarness::failingRequest(int id, std::function<void(CS_Channel&)> const& write, int ms)
{
    // Stays -1 when the host's task does not finish in time.
    int code = -1;
    asHost([&] {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(peer), id);
        if (write)
            write(*out.channel());
        CS_InRequest reply(out);
        code = failureCode([&] { out.execute(reply, ms); });
        reply.release();
        out.release();
    });
    // The session serves on: a request with a reply on the same channel after the failure.
    request(Session_c::ForgetCachedPassword, nullptr, [](CS_Channel& c) { c.readInt(); });
    return code;
}

void SessionHarness::pump(int ms)
{
    SDL_Event event;
    bool waited = false;
    for (;;) {
        // Only the first look may wait, up to ms; after that the queue is drained without waiting.
        // So pump(5) returns after about 5 ms if nothing comes, and pump(0) just polls. Events of
        // other types are taken off the queue and dropped.
        const bool got = waited || ms == 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, ms);
        waited = true;
        if (!got)
            return;
        if (event.type == static_cast<Uint32>(ChannelProcessorEventId)) {
            CS_ChannelProcessorSDL::processEvent(event);
        } else if (event.type == static_cast<Uint32>(SessionComponentEventId)) {
            // Stands in for the real message box, which would block the test: the text is kept,
            // button 0 is chosen and 0 reports success to the caller.
            VL_ServiceSessionComponentEvent(event, [this](SDL_MessageBoxData const* box, int* buttonId) {
                boxes.push_back(box->message != nullptr ? box->message : "");
                *buttonId = 0;
                return 0;
            });
        }
    }
}

bool SessionHarness::pumpUntil(std::function<bool()> const& done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            // One more round, for events queued by the time the condition came true.
            pump(0);
            return true;
        }
        // The short wait bounds how late a condition set by another thread without an event is
        // noticed.
        pump(5);
    }
    return false;
}
