/*
 * Plays the host's file server against a real FileIOClient over a pair of memory channels. open(),
 * close(), read() and write() build on ask(), which sends one request, waits for the reply and
 * hands its channel to a callback. send() and deliver() instead return the client's raw answer
 * through serveClient(). The stream carries no slack between exchanges: each callback must take
 * the fields of its reply to the end, on failure as well.
 */
#include "tests/Components_File/support/FileHostPeer.h"

#include "Components/File/LinuxFileIOClient.h"
#include "Components/File/RDFileRecords.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"

wchar_t const* const FileHostPeer::ServerClass = L"Corvane::QVP::FileIOServer";

namespace {

constexpr int ReplyWait = 20000;
// The two positioned forms carry an offset after the handle, and their success reply has a time
// record before the count.
constexpr int Open = 1, Close = 2, Read = 3, Write = 4, ReadAt = 51, WriteAt = 52;

// The head of a read or write reply: the status, then the error (false) or, for the positioned
// forms, the time record (true).
bool transferAnswered(CS_Channel& in, bool positioned, unsigned int* error)
{
    // Status 1 means success; after any other value an error code follows. It is read even if the
    // caller wants no code, so that the reply is used up.
    if (in.read() != 1) {
        unsigned int code = static_cast<unsigned int>(in.readInt());
        if (error != nullptr)
            *error = code;
        return false;
    }
    if (positioned) {
        // Nobody needs the time, but it must be read off to reach the count behind it.
        RDFILETIME time;
        Channel_ReadRDFileTime(in, time);
    }
    return true;
}

}  // namespace

void writeText(CS_Channel& channel, std::wstring const& text)
{
    channel.writeUTF(text.c_str());
}

std::wstring readText(CS_Channel& channel)
{
    wchar_t* text = channel.readUTF();
    // Copied before the release below ends the life of text; a null string becomes an empty one.
    std::wstring copy(text != nullptr ? text : L"");
    CS_Channel::releaseUTF(text);
    return copy;
}

FileHostPeer::FileHostPeer(LinuxDriveMap& drives, int chunk, std::optional<CS_Version> serverVersion)
    : trees(CS_Version(4, 0, 3, 0), chunk)
{
    // Without a server version neither entry is set, so the version of CS_Component stays unset as
    // well.
    if (serverVersion)
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)}, {ServerClass, *serverVersion}});
    client = new FileIOClient(std::make_unique<LinuxFileIOClient>(drives));
    client->onCreate(trees.a.owner(), ComponentId, FileIOClient::m_className, ServerClass, nullptr);
    client->initialize();
    // The mirror image of the client: the same id, with own class and peer class exchanged, so
    // that requests from one end find the other.
    host = attachComponent<CS_Component>(trees.b.owner(), ComponentId, ServerClass, FileIOClient::m_className);
}

// Releases both components while trees still exists, since members are destroyed only after this
// body.
FileHostPeer::~FileHostPeer()
{
    client->release();
    host->release();
}

bool FileHostPeer::ask(int requestId, Writer const& write, std::function<void(CS_Channel&)> const& read)
{
    // Neither side's copy of what it sends is wanted here; keeping none keeps long runs small.
    trees.a.channel->keepSent(false);
    trees.b.channel->keepSent(false);
    CS_OutRequest request(host, requestId);
    // An empty writer sends a request without arguments.
    if (write)
        write(*request.channel());
    CS_InRequest reply(request);
    request.execute(reply, ReplyWait);
    // A reply without a channel means that none came; read is then not called, and the callers
    // keep the failure value they started with.
    bool answered = reply.channel() != nullptr;
    if (answered && read)
        read(*reply.channel());
    reply.release();
    request.release();
    // Switched on again because send() and deliver() return what takeSent() has collected.
    trees.a.channel->keepSent(true);
    trees.b.channel->keepSent(true);
    return answered;
}

std::vector<unsigned char> FileHostPeer::send(int requestId, Writer const& write)
{
    // Drops what earlier exchanges left, so that the result holds this answer alone.
    trees.a.channel->takeSent();
    {
        CS_OutRequest request(host, requestId);
        if (write)
            write(*request.channel());
        // Sent without waiting for a reply, because nothing here reads one; serveClient() makes
        // the client process it.
        request.execute();
        request.release();
    }
    return serveClient();
}

std::vector<unsigned char> FileHostPeer::deliver(std::vector<unsigned char> const& bytes)
{
    trees.a.channel->takeSent();
    trees.a.channel->deliver(bytes);
    return serveClient();
}

std::vector<unsigned char> FileHostPeer::serveClient()
{
    trees.a.channel->serve();
    std::vector<unsigned char> sent = trees.a.channel->takeSent();
    if (!sent.empty()) {
        // The client's bytes have also arrived at tree b. Exactly that many are read and thrown
        // away, or the next ask() would find them in front of its own reply.
        std::vector<unsigned char> drained(sent.size());
        trees.b.channel->readFully(drained.data(), 0, static_cast<int>(drained.size()));
    }
    return sent;
}

std::optional<int64_t> FileHostPeer::open(std::wstring const& path, unsigned int access, unsigned int share,
                                          unsigned int disposition, unsigned int* error)
{
    std::optional<int64_t> handle;
    ask(
        Open,
        [&](CS_Channel& out) {
            writeText(out, path);
            // Access, share and disposition travel as one byte each, so bits above the low eight
            // are lost: 0x100 would arrive as 0.
            out.write(static_cast<unsigned char>(access));
            out.write(static_cast<unsigned char>(share));
            out.write(static_cast<unsigned char>(disposition));
            out.writeInt(0);
        },
        [&](CS_Channel& in) {
            // The error code is read in the condition's initialiser, before error is tested, so it
            // leaves the channel even when error is null.
            if (in.read() == 1)
                handle = in.readLong();
            else if (unsigned int code = static_cast<unsigned int>(in.readInt()); error != nullptr)
                *error = code;
        });
    return handle;
}

bool FileHostPeer::close(int64_t handle)
{
    bool ok = false;
    ask(
        Close, [&](CS_Channel& out) { Channel_WriteLong(out, handle); },
        [&](CS_Channel& in) {
            // A failed close is followed by an error code, which is read and dropped. Without a
            // reply ok stays false.
            ok = in.read() == 1;
            if (!ok)
                in.readInt();
        });
    return ok;
}

int FileHostPeer::write(int64_t handle, std::optional<int64_t> offset, unsigned char const* data, int n,
                        unsigned int* error)
{
    // Stays -1 on an error or a missing reply, which keeps a failure apart from a write of 0
    // bytes.
    int written = -1;
    ask(
        offset ? WriteAt : Write,
        [&](CS_Channel& out) {
            Channel_WriteLong(out, handle);
            if (offset)
                Channel_WriteLong(out, *offset);
            out.writeInt(n);
            // 4095 bytes still go through write(), 4096 and more through the channel's path for
            // large arrays.
            if (n >= 4096)
                out.writeLargeByteArray(data, n);
            else
                out.write(data, n);
        },
        [&](CS_Channel& in) {
            if (transferAnswered(in, offset.has_value(), error))
                written = in.readInt();
        });
    return written;
}

std::optional<std::vector<unsigned char>> FileHostPeer::read(int64_t handle, std::optional<int64_t> offset, int count,
                                                             unsigned int* error)
{
    std::vector<unsigned char> bytes;
    if (!readInto(handle, offset, count, bytes, error))
        return std::nullopt;
    return bytes;
}

bool FileHostPeer::readInto(int64_t handle, std::optional<int64_t> offset, int count, std::vector<unsigned char>& into,
                            unsigned int* error)
{
    bool ok = false;
    ask(
        offset ? ReadAt : Read,
        [&](CS_Channel& out) {
            Channel_WriteLong(out, handle);
            if (offset)
                Channel_WriteLong(out, *offset);
            out.writeInt(count);
        },
        [&](CS_Channel& in) {
            if (!transferAnswered(in, offset.has_value(), error))
                return;
            // Sized by the count in the reply, not the one asked for, so a short read gives a
            // shorter vector. On an error into keeps its old content.
            into.resize(static_cast<size_t>(in.readInt()));
            if (!into.empty())
                in.readFully(into.data(), 0, static_cast<int>(into.size()));
            ok = true;
        });
    return ok;
}
