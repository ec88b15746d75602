/*
 * Moves messages over one UDP socket in both directions. After init has stored the socket, start()
 * runs a loop that receives a datagram, wraps its bytes in an input stream and calls
 * processMessage on that thread. Senders obtain a stream, fill it, pass it to send and delete it
 * themselves. Without a socket, send and receive return false.
 */
#include "cs/runtime/CS_PortManager.h"

#include "Streams/DatagramPacket.h"
#include "Streams/DatagramSocket.h"
#include "Streams/SocketException.h"
#include "Streams/SocketOptions.h"
#include "Streams/Throwable.h"
#include "cs/runtime/CS_InputStream.h"
#include "cs/runtime/CS_OutputStream.h"

#include <new>
#include <vector>

namespace {

constexpr int kDatagramSize = 512;

}  // namespace

CS_PortManager::CS_PortManager() = default;

CS_PortManager::~CS_PortManager()
{
    // The join must come before the members are destroyed, because run() uses m_socket; closing
    // the socket first lets a blocked receive return, so the join can finish.
    terminate();
    wait();
}

void CS_PortManager::terminate()
{
    if (m_socket)
        m_socket->close();
    CS_Thread::terminate();
}

int CS_PortManager::init(int port)
{
    std::unique_ptr<DatagramSocket> socket;
    try {
        socket = std::make_unique<DatagramSocket>(port);
    } catch (SocketException const&) {
        return 0;
    }
    socket->setOption(SocketOptions::SO_REUSEADDR_OPTION, 1, sizeof(int));
    int const bound = socket->bind(port);
    // Stored only after bind has returned: if bind throws, the local pointer frees the new socket
    // and m_socket keeps its former value.
    m_socket = std::move(socket);
    return bound;
}

CS_OutputStream* CS_PortManager::createOutputStream()
{
    CS_OutputStream* message = new (std::nothrow) CS_OutputStream();
    if (message != nullptr)
        message->reset();
    return message;
}

void CS_PortManager::deleteOutputStream(CS_OutputStream* message)
{
    delete message;
}

bool CS_PortManager::send(CS_OutputStream* message, VL_InetAddress const& address, int port)
{
    if (message == nullptr || !m_socket)
        return false;
    try {
        std::vector<unsigned char> bytes(static_cast<size_t>(message->getSize()));
        message->toByteArray(bytes.data(), message->getSize());
        DatagramPacket datagram(bytes.data(), message->getSize(), address, port);
        m_socket->send(&datagram);
        return true;
    } catch (Throwable const&) {
        return false;
    }
}

DatagramSocket* CS_PortManager::getSocket()
{
    return m_socket.get();
}

bool CS_PortManager::receive(DatagramPacket& datagram)
{
    if (!m_socket)
        return false;
    try {
        m_socket->receive(&datagram);
        return true;
    } catch (Throwable const&) {
        return false;
    }
}

void CS_PortManager::run()
{
    while (!shouldTerminate()) {
        std::vector<unsigned char> buffer(kDatagramSize);
        DatagramPacket datagram(buffer.data(), kDatagramSize);
        // A failed receive ends the loop for good, whether the socket was closed or broke by
        // itself; the check below then skips processMessage.
        if (!receive(datagram))
            terminate();
        if (shouldTerminate())
            break;
        CS_InputStream message(datagram.getData(), datagram.getLength());
        processMessage(&message, &datagram);
    }
    end(0);
}
