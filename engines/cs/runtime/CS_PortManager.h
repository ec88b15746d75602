#pragma once
// A thread that receives in-process messages as UDP datagrams on one port and hands each
// to processMessage; any thread may send messages through it.

#include "cs/runtime/CS_Thread.h"

#include <memory>

class CS_InputStream;
class CS_OutputStream;
class DatagramPacket;
class DatagramSocket;
class VL_InetAddress;

class CS_PortManager : public CS_Thread {
public:
    CS_PortManager();
    // Ends the thread (terminate, then wait) and destroys the socket.
    ~CS_PortManager() override;

    // Closes the socket, which ends a receive blocked on the thread, and asks run() to end.
    void terminate() override;

    // Creates the socket with address reuse on and binds it to port (0: the system chooses).
    // Returns the port bound, or 0 when the socket cannot be created; a port outside 0 to
    // 65535 raises IllegalArgumentException, a failed bind the mapped SocketException.
    int init(int port);

    // A new, reset message (null when it cannot be allocated), destroyed by deleteOutputStream.
    CS_OutputStream* createOutputStream();
    void deleteOutputStream(CS_OutputStream* message);
    // Sends the message's bytes as one datagram; false when it could not be sent.
    bool send(CS_OutputStream* message, VL_InetAddress const& address, int port);

    DatagramSocket* getSocket();

protected:
    // Receives datagrams of up to 512 bytes (longer ones are cut) until terminated.
    void run() override;
    // Called on the thread with each message and the datagram it arrived in; both are only
    // valid during the call.
    virtual void processMessage(CS_InputStream* message, DatagramPacket* datagram) = 0;

private:
    // False when the socket is gone or the receive failed (a close by terminate() included).
    bool receive(DatagramPacket& datagram);

    std::unique_ptr<DatagramSocket> m_socket;
};
