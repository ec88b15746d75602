#pragma once
// Test support for the protocol layer: the framework started for one test, and a peer that
// speaks the negotiation and the handshake byte by byte over one end of a loopback socket, so
// that each side of the protocol can be checked against hand-written messages.

#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "cs/CS_RCPtr.h"
#include "tests/support/FragmentingInputStream.h"

#include <string>
#include <utility>
#include <vector>

class CS_Connection;
class Socket;

using Bytes = std::vector<unsigned char>;

// Starts the component server (and with it the program monitor and the connection registry)
// for the scope's life.
class FrameworkScope {
public:
    FrameworkScope();
    ~FrameworkScope();
    FrameworkScope(FrameworkScope const&) = delete;
    FrameworkScope& operator=(FrameworkScope const&) = delete;
};

// A connection made by CS_Connection::create() and destroyed with the holder.
class ScopedConnection {
public:
    ScopedConnection();
    ~ScopedConnection();
    ScopedConnection(ScopedConnection const&) = delete;
    ScopedConnection& operator=(ScopedConnection const&) = delete;

    CS_Connection* get() const { return m_connection.get(); }
    CS_Connection* operator->() const { return m_connection.get(); }

private:
    CS_RCPtr<CS_Connection*> m_connection;
    unsigned int m_localId;
};

// One entry of a class version map as the wire carries it.
struct VersionEntry {
    std::wstring name;
    short version[4];
};

class ScriptedPeer {
public:
    // Reads arrive chunk bytes at a time.
    ScriptedPeer(Socket& socket, int chunk = 2);

    Bytes read(int n);
    void write(Bytes const& bytes);
    DataInputStream& in() { return m_reader; }
    DataOutputStream& out() { return m_writer; }
    void flush() { m_writer.flush(); }

    void writeVersionMap(std::vector<VersionEntry> const& entries);
    std::vector<VersionEntry> readVersionMap();

private:
    FragmentingInputStream m_chunked;
    DataInputStream m_reader;
    DataOutputStream m_writer;
};

// This process's connection class as a map entry, with its major version replaced when asked.
VersionEntry connectionClassEntry(short major = -1);
// The number of classes this process registers (the size of its version map).
int registeredClassCount();
