/*
 * Gives protocol tests a running component server, a connection that is destroyed with its holder,
 * and a peer driven by hand over a socket. The peer reads through a filter that splits the input
 * and writes to the socket's output stream. The server must be up before a class entry or class
 * count is asked for, since both come from its registry.
 */
#include "tests/cs/support/ProtocolPeers.h"

#include "Streams/Socket.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"

#include <gtest/gtest.h>

FrameworkScope::FrameworkScope()
{
    CS_ComponentServer::initialize(0, 0);
}

FrameworkScope::~FrameworkScope()
{
    CS_ComponentServer::shutdown();
}

ScopedConnection::ScopedConnection() : m_connection(CS_Connection::create()), m_localId(m_connection->getLocalId())
{
}

ScopedConnection::~ScopedConnection()
{
    // A test may have given the connection another id, so the one it had at creation is put back
    // before destroy runs.
    m_connection->setLocalId(m_localId);
    CS_Connection::destroy(m_connection, true);
}

// m_chunked is declared before m_reader and so is built first; the reader is given its address.
ScriptedPeer::ScriptedPeer(Socket& socket, int chunk)
    : m_chunked(socket.getInputStream(), chunk), m_reader(&m_chunked), m_writer(socket.getOutputStream())
{
}

Bytes ScriptedPeer::read(int n)
{
    Bytes bytes(static_cast<std::size_t>(n));
    // readFully goes on until n bytes have come, however small the pieces, so the caller gets a
    // full vector.
    m_reader.readFully(bytes.data(), 0, n);
    return bytes;
}

void ScriptedPeer::write(Bytes const& bytes)
{
    m_writer.write(bytes.data(), static_cast<int>(bytes.size()));
}

void ScriptedPeer::writeVersionMap(std::vector<VersionEntry> const& entries)
{
    // The count goes first, then for each entry its name and four shorts; readVersionMap relies on
    // the same order.
    m_writer.writeInt(static_cast<int>(entries.size()));
    for (VersionEntry const& entry : entries) {
        m_writer.writeUTF(entry.name.c_str());
        for (short part : entry.version)
            m_writer.writeShort(part);
    }
}

std::vector<VersionEntry> ScriptedPeer::readVersionMap()
{
    std::vector<VersionEntry> entries;
    const int count = m_reader.readInt();
    for (int i = 0; i < count; ++i) {
        VersionEntry entry;
        wchar_t* name = m_reader.readUTF();
        entry.name = name;
        // The name has been copied into the entry by now, so the reader can have its buffer back.
        m_reader.releaseUTF(name);
        for (short& part : entry.version)
            part = m_reader.readShort();
        entries.push_back(entry);
    }
    return entries;
}

VersionEntry connectionClassEntry(short major)
{
    CS_Class* cls = nullptr;
    CS_ComponentServer::getServer()->getClassByName(CS_Connection::m_className, &cls);
    EXPECT_NE(cls, nullptr) << "the connection class is registered";
    const CS_Version& version = cls->getVersion();
    return VersionEntry{CS_Connection::m_className,
                        {major >= 0 ? major : static_cast<short>(version.getMajorVersion()),
                         static_cast<short>(version.getMinorVersion()), static_cast<short>(version.getRevisionNumber()),
                         static_cast<short>(version.getBuildNumber())}};
}

int registeredClassCount()
{
    CS_ClassVersionMap map;
    CS_ComponentServer::getServer()->copyRegisteredClassVersionMap(map);
    return map.getCount();
}
