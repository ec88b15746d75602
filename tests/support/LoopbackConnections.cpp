/*
 * Runs both ends of real socket connections in one process. A LoopbackHost thread accepts sockets,
 * wraps each in a connection and authenticates it with a fresh TestNegotiator, whose TestHandler
 * stacks the streams, creates the channel and swaps connection ids with the other end. Finished
 * connections go, under the mutex, into a ready queue that next() empties and into lists that the
 * destructor works through. Teardown takes hold of the reading thread before it destroys a
 * connection, then waits for that thread.
 */
#include "tests/support/LoopbackConnections.h"

#include <algorithm>
#include <chrono>

#include "Streams/Exception.h"
#include "Streams/Socket.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_ConnectionThread.h"

TestHandler::TestHandler(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                         int chunk)
    : ProtocolHandler(connection, input, output, options)
{
    // With chunk 7 a read of the input delivers at most 7 bytes; from 4096 on the input stays
    // unwrapped. Done here, it lies beneath the buffering that initialize adds.
    if (chunk < 4096) {
        m_chunked = std::make_unique<FragmentingInputStream>(input, chunk);
        m_inputStream = m_chunked.get();
    }
}

TestHandler::~TestHandler()
{
    // release() clears m_channel, so this is for a handler that still holds its channel, for
    // example after initialize threw partway.
    if (m_channel)
        m_channel->release();
}

void TestHandler::initialize(corvane::ProtocolNegotiator*)
{
    if (m_options & corvane::ProtocolNegotiator::kBuffered) {
        m_bufferedOutput = std::make_unique<BufferedOutputStream>(m_outputStream, 4096);
        m_outputStream = m_bufferedOutput.get();
        m_bufferedInput = std::make_unique<BufferedInputStream>(m_inputStream, 4096);
        m_inputStream = m_bufferedInput.get();
    }
    auto* channel = new CS_ConnectionChannel();
    // Stored before anything below can throw, so that the destructor can release the channel after
    // a failure.
    m_channel = channel;
    if (!channel->initialize(CS_RCPtr<CS_Component*>(m_connection), m_inputStream, m_outputStream, nullptr))
        throw CS_Exception(3014);
    // Each end writes and flushes its id before it reads the other's. If both read first, each
    // would wait for the other.
    channel->writeInt(static_cast<int>(m_connection->getLocalId()));
    channel->flush();
    m_connection->setRemoteId(static_cast<unsigned int>(channel->readInt()));
    // Both ends run in this process: each peer has the classes registered here.
    CS_ClassVersionMap versions;
    CS_ComponentServer::getServer()->copyRegisteredClassVersionMap(versions);
    m_connection->setVersionsOfClassesInPeerProcess(versions, CS_Component::ExecuteLocally);
    // Framing starts only once the ids have crossed, so the ids themselves travel unframed.
    if (m_options & corvane::ProtocolNegotiator::kBuffered)
        channel->startFraming();
}

void TestHandler::processData()
{
    // The local reference keeps the channel alive through the call even if release() clears the
    // member meanwhile.
    CS_RCPtr<CS_Channel*> channel = m_channel;
    if (!channel)
        throw corvane::Exception();
    static_cast<CS_ConnectionChannel*>(channel.get())->processData();
}

void TestHandler::release()
{
    if (m_channel) {
        m_channel->release();
        m_channel.reset();
    }
    ProtocolHandler::release();
}

bool TestHandler::releaseChannel(CS_Channel* channel)
{
    if (channel == nullptr || !(m_channel == channel))
        return false;
    // This only stops the channel's reading and writing; the handler keeps its reference until
    // release().
    channel->stopReading();
    channel->stopWriting();
    return true;
}

CS_RCPtr<corvane::ProtocolHandler*> TestNegotiator::negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                                      OutputStream* output, unsigned char*,
                                                                      unsigned long*)
{
    // With wouldBlockCalls at 2, two calls throw and the third negotiates. The negotiations count
    // rises before initialize, so it includes an attempt that fails there.
    if (wouldBlockCalls > 0) {
        --wouldBlockCalls;
        throw corvane::Exception(11376, nullptr);
    }
    ++negotiations;
    CS_RCPtr<corvane::ProtocolHandler*> handler(new TestHandler(connection, input, output, m_options, m_chunk));
    handler->initialize(this);
    return handler;
}

void waitForReadingThread(CS_RCPtr<CS_ConnectionThread*> const& thread)
{
    if (!thread || !thread->hasStarted())
        return;
    thread->waitUntilEnded(10000);
    // What is left of the thread's end is a few stores; it is let go right after them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!thread->hasStopped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

void destroyAndWait(CS_RCPtr<CS_Connection*>& connection)
{
    if (!connection)
        return;
    // Taken before the destroy, because a connection that has ended forgets its thread and nothing
    // would be left to wait for.
    CS_RCPtr<CS_ConnectionThread*> thread = connection->getReadingThread();
    CS_Connection::destroy(connection, true);
    connection.reset();
    waitForReadingThread(thread);
}

LoopbackHost::LoopbackHost(corvane::ProtocolNegotiator::Options options, int chunk, char const* address)
    : m_options(options), m_chunk(chunk), m_server(std::make_unique<ServerSocket>(0, VL_InetAddress(address)))
{
    m_port = m_server->getLocalPort();
    m_thread = std::thread([this] { run(); });
}

LoopbackHost::~LoopbackHost()
{
    // Closing the server socket makes accept() in run() throw, which ends the loop. After the join
    // nothing can be added to the lists any more, and they are swapped out so that the slow waits
    // run without the mutex.
    stopAccepting();
    if (m_thread.joinable())
        m_thread.join();
    std::vector<CS_RCPtr<CS_Connection*>> all;
    std::vector<CS_RCPtr<CS_ConnectionThread*>> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all.swap(m_all);
        threads.swap(m_threads);
        m_ready.clear();
    }
    for (CS_RCPtr<CS_Connection*>& connection : all)
        destroyAndWait(connection);
    for (CS_RCPtr<CS_ConnectionThread*> const& thread : threads)
        waitForReadingThread(thread);
}

void LoopbackHost::stopAccepting()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the close, so that a socket accepted just before it is released by run()
        // instead of being authenticated.
        m_stopping = true;
    }
    m_server->close();
}

void LoopbackHost::run()
{
    for (;;) {
        Socket* socket = nullptr;
        try {
            socket = m_server->accept();
        } catch (::Exception&) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                m_server->releaseSocket(socket);
                return;
            }
        }
        CS_RCPtr<CS_Connection*> connection;
        try {
            connection = CS_Connection::create();
            connection->acceptSocket(socket);
            CS_RCPtr<corvane::ProtocolNegotiator*> negotiator(new TestNegotiator(m_options, m_chunk));
            // The id exchange waits for the other end, so it runs without the mutex; next() and
            // acceptedCount() stay usable meanwhile.
            connection->authenticate(nullptr, 0, negotiator);
        } catch (corvane::Exception&) {
            if (connection)
                destroyAndWait(connection);
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_accepted;
        // next() takes entries only out of m_ready; the other two lists keep their references for
        // the destructor.
        m_threads.push_back(connection->getReadingThread());
        m_all.push_back(connection);
        m_ready.push_back(connection);
        m_arrived.notify_all();
    }
}

CS_RCPtr<CS_Connection*> LoopbackHost::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a connection queued before the wait began as well as spurious wake-ups.
    m_arrived.wait_for(lock, std::chrono::seconds(10), [this] { return !m_ready.empty(); });
    if (m_ready.empty())
        return CS_RCPtr<CS_Connection*>();
    CS_RCPtr<CS_Connection*> connection = m_ready.front();
    m_ready.pop_front();
    return connection;
}

int LoopbackHost::acceptedCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}
