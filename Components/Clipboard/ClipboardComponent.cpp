/*
 * Speaks the clipboard protocol in both directions. Host requests enter at processRequest, are
 * parsed in wire order and go to the pasteboard side in m_impl; calls from that side leave through
 * withChannel and send. The peer's revision decides which fields and replies are exchanged, so
 * reader and writer must judge it alike or the stream falls out of step. Prepared contents sit in
 * one process-wide buffer under g_currentLock: an init data request fills it, read data requests
 * serve chunks of it, and the chunk that ends at the announced total frees it.
 */
#include "Components/Clipboard/ClipboardComponent.h"

#include <algorithm>
#include <new>

#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardImplFactory.h"
#include "Components/Clipboard/ClipboardMessages.h"
#include "cs/component/CS_AnnouncedBytes.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_Version.h"
#include "cs/component/ShutdownWithClass.h"
#include "jutl/SDL/MainThreadCall.h"
#include "platform/pasteboard/Pasteboard.h"

using namespace clipboard;

wchar_t const* const ClipboardComponent::m_className = L"Corvane::QVP::ClipboardClient";

namespace {

std::mutex g_currentLock;
std::unique_ptr<std::vector<unsigned char>> g_current;  // guarded by g_currentLock

// Runs an operation of the component; what it throws is recorded as the clipboard records
// failures: its own messages, 22050 for memory, 22021 for anything else.
template <class Operation>
bool guarded(Operation&& operation)
{
    // The result tells the caller whether the operation ran to its end. The specific handlers
    // stand before the catch-all, which would otherwise hide their message codes.
    try {
        operation();
        return true;
    } catch (ClipboardFailure const& failure) {
        CLIPBOARD_LogMessage(failure.message, Warning);
    } catch (std::bad_alloc const&) {
        CLIPBOARD_LogMessage(FormatsRefusedOrNoMemory, Warning);
    } catch (...) {
        CLIPBOARD_LogMessage(OtherFailure, Warning);
    }
    return false;
}

std::wstring readText(CS_Channel& channel)
{
    wchar_t* text = channel.readUTF();
    // Copied before the release, which ends the life of the channel's text. A null text reads as
    // an empty string.
    std::wstring copy(text != nullptr ? text : L"");
    CS_Channel::releaseUTF(text);
    return copy;
}

}  // namespace

ClipboardComponent::ClipboardComponent() : m_impl(ClipboardImplFactory::newClipboardImpl()) {}

ClipboardComponent::~ClipboardComponent()
{
    // The pasteboard side goes first, while this object is still whole, because its threads call
    // back through the component's interface. The peer entry is withdrawn once they have stopped.
    m_impl.reset();
    ClearPeer(this);
}

void ClipboardComponent::initialize()
{
    CS_SessionComponent::initialize();
}

bool ClipboardComponent::release()
{
    // The pasteboard side is stopped before the session release, which can let the owner's
    // reference to this component go.
    if (m_impl)
        m_impl->destroyClipboardWindow();
    CS_SessionComponent::release();
    return true;
}

int ClipboardComponent::peerRevision()
{
    CS_Version version;
    // A failed lookup and a thrown one both end at revision 0, the form with the fewest fields and
    // the most replies.
    try {
        if (lookupVersionOfRemoteClass(version))
            return version.getRevisionNumber();
    } catch (CS_Exception const&) {
        // No version map up the tree: the oldest peer's form applies.
    }
    return 0;
}

// ---- requests from the host ----

void ClipboardComponent::processRequest(int requestId, CS_Channel* channel)
{
    // The factory can leave the component without a pasteboard side; the handlers below use m_impl
    // unchecked and depend on this test.
    if (!m_impl) {
        CLIPBOARD_LogMessage(NoPasteboardSide);
        return;
    }
    if (channel == nullptr)
        return;
    guarded([&] {
        // Looked up once per request, so that a handler parses and answers by the same revision.
        int revision = peerRevision();
        switch (requestId) {
        case PostFormats:
            onPostFormats(*channel, revision);
            break;
        case InitData:
            onInitData(*channel);
            break;
        case ReadData:
            onReadData(*channel);
            break;
        case InitClient:
            onInitClient(*channel, revision);
            break;
        case Owner:
            onOwner(*channel, revision);
            break;
        case DestroyWindow:
            onDestroyWindow(*channel, revision);
            break;
        case InitServer:
            m_impl->initServer();
            // Like init client, it ends with a flush though it answers nothing.
            channel->flush();
            break;
        case SetData:
            onSetData(*channel);
            break;
        // An unknown id is ignored without a reply or a log entry.
        default:
            break;
        }
    });
}

void ClipboardComponent::replyStatus(CS_Channel& channel, bool status)
{
    // The reply must be prepared before the first byte is written. The exception ends the request
    // in guarded, which logs it.
    if (!prepareReply(&channel))
        throw ClipboardFailure{OtherFailure};
    channel.write(static_cast<unsigned char>(status ? 1 : 0));
    channel.flush();
}

void ClipboardComponent::onPostFormats(CS_Channel& channel, int revision)
{
    // The count is followed by all format numbers and then by all names, not by pairs. For a count
    // of zero or less, neither list is read.
    int count = channel.readInt();
    bool status = true;
    if (count <= 0) {
        CLIPBOARD_LogMessage(EmptyFormatList);
        status = false;
    } else {
        // The lists grow with what arrives, not with the count the host announced.
        std::vector<unsigned int> formats;
        for (int i = 0; i < count; ++i)
            formats.push_back(static_cast<unsigned int>(channel.readInt()));
        std::vector<std::wstring> names;
        std::vector<bool> named;
        // Both lists are read to the end before the transfer mode is looked at, so a refused
        // request still leaves the channel in step.
        for (int i = 0; i < count; ++i) {
            bool present = channel.readBoolean();
            named.push_back(present);
            names.push_back(present ? readText(channel) : std::wstring());
        }
        // The mode gates the two directions separately: 0 allows format lists and reads, 1 format
        // lists only, 2 reads only, and higher values neither.
        if (m_transferMode.load() < 2) {
            // The pointers are collected once names is complete, because a growing vector may move
            // its strings. Null marks a format without a name, which differs from a name that is
            // empty.
            std::vector<wchar_t const*> pointers;
            for (size_t i = 0; i < names.size(); ++i)
                pointers.push_back(named[i] ? names[i].c_str() : nullptr);
            m_impl->postFormats(formats.data(), pointers.data(), count);
        } else {
            CLIPBOARD_LogMessage(FormatsRefusedOrNoMemory);
        }
    }
    // Peers from revision 2 on do not expect an answer to this request.
    if (revision < 2)
        replyStatus(channel, status);
}

void ClipboardComponent::onInitData(CS_Channel& channel)
{
    unsigned int format = static_cast<unsigned int>(channel.readInt());
    // A name is on the channel just for custom formats; reading one for another format would take
    // bytes that are not there.
    bool named = IsCustomClipboardFormat(format);
    std::wstring name = named ? readText(channel) : std::wstring();
    unsigned int size = 0;
    bool ok = m_impl->initData(format, named ? name.c_str() : nullptr, size);
    if (!prepareReply(&channel))
        throw ClipboardFailure{OtherFailure};
    channel.write(static_cast<unsigned char>(ok ? 1 : 0));
    // The size follows a status of 1 and is left out after a 0, so the reader must look at the
    // status first.
    if (ok)
        channel.writeInt(static_cast<int>(size));
    channel.flush();
}

void ClipboardComponent::onReadData(CS_Channel& channel)
{
    int offset = channel.readInt();
    int total = channel.readInt();
    std::vector<unsigned char> chunk;
    unsigned int mode = m_transferMode.load();
    if (mode == 0 || mode == 2) {
        // Held until the chunk is copied, since another thread may replace or free the buffer at
        // any moment.
        std::lock_guard<std::mutex> guard(g_currentLock);
        if (!g_current) {
            CLIPBOARD_LogMessage(DataNeverPrepared);
        } else if (offset >= 0 && offset < total && static_cast<size_t>(offset) < g_current->size()) {
            // Whatever total the host names, the chunk stays inside the prepared data.
            unsigned int length = m_impl->readData(static_cast<unsigned int>(offset), g_current->data(),
                                                   static_cast<unsigned int>(total));
            // Cuts the chunk to what is really there: with 100 prepared bytes and a host total of
            // 70000, readData answers 65535 and this makes it 100.
            length = std::min<unsigned int>(length, static_cast<unsigned int>(g_current->size() - offset));
            auto begin = g_current->begin() + offset;
            chunk.assign(begin, begin + length);
            // The buffer is freed when the chunk ends exactly at the host's total; otherwise it
            // stays until it is replaced or freed. The sum is formed in 64 bits so that it cannot
            // overflow an int.
            if (static_cast<long long>(offset) + length == total)
                g_current.reset();
        }
    }
    if (!prepareReply(&channel))
        throw ClipboardFailure{OtherFailure};
    // A refused, unprepared or out-of-range read is answered too, with length 0 and no bytes.
    channel.writeInt(static_cast<int>(chunk.size()));
    channel.write(chunk.data(), static_cast<int>(chunk.size()));
    channel.flush();
}

void ClipboardComponent::onInitClient(CS_Channel& channel, int revision)
{
    bool hostFlag = channel.readBoolean();
    // A peer of revision 0 sends no mode, so the present one stays in force.
    unsigned int mode = m_transferMode.load();
    if (revision >= 1)
        mode = static_cast<unsigned int>(channel.readInt());
    // The flag is only set here: a later init request with false does not clear it.
    if (hostFlag)
        m_impl->m_hostFlag = true;
    // Both copies of the mode are stored before initClient, which may start threads that rely on
    // them.
    m_transferMode = mode;
    m_impl->m_transferMode = mode;
    m_impl->initClient(this, hostFlag);
    if (revision >= 2) {
        if (!prepareReply(&channel))
            throw ClipboardFailure{OtherFailure};
        channel.writeInt(0);
    }
    // Older peers get no answer, but the request ends with a flush all the same.
    channel.flush();
}

void ClipboardComponent::onOwner(CS_Channel& channel, int revision)
{
    bool owner = channel.readBoolean();
    // Makes this component the registered peer before the pasteboard side reacts to the change of
    // owner.
    SetPeer(this);
    m_impl->updateClipboardOwner(owner);
    if (revision < 2)
        replyStatus(channel, true);
}

void ClipboardComponent::onDestroyWindow(CS_Channel& channel, int revision)
{
    m_impl->destroyClipboardWindow();
    if (revision < 2)
        replyStatus(channel, true);
}

void ClipboardComponent::onSetData(CS_Channel& channel)
{
    unsigned int format = static_cast<unsigned int>(channel.readInt());
    int length = channel.readInt();
    std::vector<unsigned char> bytes;
    corvane::readAnnouncedBytes(channel, length, bytes);
    // Passes on the number of bytes actually held, not the length the host announced.
    m_impl->setClipboardFormatData(format, bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// ---- requests to the host ----

bool ClipboardComponent::withChannel(std::function<void(CS_RCPtr<CS_Channel*> const&)> const& call)
{
    // Borrows a channel for one call and gives it back. The result is false when there is no
    // channel, in which case the component has been released, and when the call threw.
    CS_RCPtr<CS_Channel*> channel = getChannel(true);
    if (!channel) {
        // The release lets the owner's reference go, and the pasteboard side's threads call
        // through a pointer they may not hold: the component holds itself until the release
        // is done.
        CS_RCPtr<CS_Component*> held = self();
        release();
        CLIPBOARD_LogMessage(NoChannel);
        return false;
    }
    bool ok = guarded([&] { call(channel); });
    // Guarded separately, so the channel is given back after a failed call as well, and a failure
    // to return it does not change the result.
    guarded([&] { releaseChannel(channel); });
    return ok;
}

// Sends one request. Without a read function it is one-way and returns after sending; with one it
// waits for the answer, handing ms to that wait. An empty write function sends a request without
// arguments.
void ClipboardComponent::send(CS_RCPtr<CS_Channel*> const& channel, int requestId,
                              std::function<void(CS_Channel&)> const& write,
                              std::function<void(CS_Channel&)> const& read, int ms)
{
    CS_OutRequest request(self(), channel, requestId);
    if (write)
        write(*request.channel());
    if (!read) {
        request.execute();
        request.release();
        return;
    }
    CS_InRequest reply(request);
    request.execute(reply, ms);
    // The answer has to be read before the two releases, the reply's first and then the request's.
    read(*reply.channel());
    reply.release();
    request.release();
}

void ClipboardComponent::postFormats(unsigned int const* formats, wchar_t const* const* names, int count)
{
    if (formats == nullptr || names == nullptr || count < 0) {
        CLIPBOARD_LogMessage(ArgumentMissing);
        return;
    }
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        // Writes the layout that onPostFormats reads: the count, all format numbers, then a flag
        // for each name and the text where the flag is true.
        auto write = [&](CS_Channel& out) {
            out.writeInt(count);
            for (int i = 0; i < count; ++i)
                out.writeInt(static_cast<int>(formats[i]));
            for (int i = 0; i < count; ++i) {
                out.writeBoolean(names[i] != nullptr);
                if (names[i] != nullptr)
                    out.writeUTF(names[i]);
            }
        };
        // From revision 2 on the host sends no status. An older one does, and its byte must be
        // read off even though its value is not used.
        if (peerRevision() >= 2)
            send(channel, PostFormats, write);
        else
            send(channel, PostFormats, write, [](CS_Channel& in) { in.read(); });
    });
}

bool ClipboardComponent::initData(unsigned int format, wchar_t const* name, unsigned int& size)
{
    bool ok = false;
    size = 0;
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        send(
            channel, InitData,
            [&](CS_Channel& out) {
                out.writeInt(static_cast<int>(format));
                // The name goes out under the same custom-format test by which onInitData expects
                // one.
                if (IsCustomClipboardFormat(format) && name != nullptr)
                    out.writeUTF(name);
            },
            [&](CS_Channel& in) {
                ok = in.readBoolean();
                // The size is present only after a true status, and a negative one counts as 0.
                if (ok)
                    size = static_cast<unsigned int>(std::max(in.readInt(), 0));
            });
    });
    return ok;
}

// Fetches one chunk, puts it at the end of data and returns its length; 0 means that the host had
// nothing or that its answer was refused. The offset must not exceed the total, because total -
// offset is unsigned and would wrap to a huge limit.
unsigned int ClipboardComponent::readChunk(CS_RCPtr<CS_Channel*> const& channel, unsigned int offset,
                                           unsigned int total, std::vector<unsigned char>& data)
{
    unsigned int length = 0;
    send(
        channel, ReadData,
        [&](CS_Channel& out) {
            out.writeInt(static_cast<int>(offset));
            out.writeInt(static_cast<int>(total));
        },
        [&](CS_Channel& in) {
            int announced = in.readInt();
            if (announced <= 0)
                return;
            // A chunk longer than the rest of the total is read off the channel and dropped.
            if (static_cast<unsigned int>(announced) > total - offset) {
                corvane::skipAnnouncedBytes(in, announced);
                CLIPBOARD_LogMessage(ReplyTooLong);
                return;
            }
            corvane::readAnnouncedBytes(in, announced, data);
            length = static_cast<unsigned int>(announced);
        });
    return length;
}

unsigned int ClipboardComponent::readData(unsigned int offset, unsigned char* buffer, unsigned int total)
{
    // An offset below the total is what readChunk needs for its subtraction.
    if (offset >= total) {
        CLIPBOARD_LogMessage(OffsetNotBelowTotal);
        return 0;
    }
    if (buffer == nullptr) {
        CLIPBOARD_LogMessage(ArgumentMissing);
        return 0;
    }
    unsigned int length = 0;
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        std::vector<unsigned char> chunk;
        length = readChunk(channel, offset, total, chunk);
        // The buffer stands for the whole contents, so the chunk lands at its own offset, not at
        // the start. It must have room for total bytes.
        std::copy(chunk.begin(), chunk.end(), buffer + offset);
    });
    return length;
}

bool ClipboardComponent::getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data)
{
    data.clear();
    unsigned int size = 0;
    if (!initData(format, name, size))
        return false;
    // This flag covers a chunk of length 0. A missing channel or an exception leaves it true, and
    // the size comparison after the loop catches those cases.
    bool complete = true;
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        while (data.size() < size) {
            // The bytes gathered so far serve as the next offset: with 65535-byte chunks, 70000
            // bytes are asked for at offsets 0 and 65535. One channel carries the whole transfer.
            unsigned int length = readChunk(channel, static_cast<unsigned int>(data.size()), size, data);
            // Without this exit, a host that keeps answering with nothing would hold the loop
            // forever.
            if (length == 0) {
                CLIPBOARD_LogMessage(ReadEndedEarly);
                complete = false;
                return;
            }
        }
    });
    // Only whole contents go on: a transfer that ended early hands nothing to the pasteboard.
    if (!complete || data.size() != size) {
        data.clear();
        return false;
    }
    return true;
}

void ClipboardComponent::initClient(IGenericClipboard*, bool hostFlag)
{
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        // Kept in a local so that the choice to send the mode and the choice to wait for an answer
        // rest on the same revision.
        int revision = peerRevision();
        auto write = [&](CS_Channel& out) {
            out.writeBoolean(hostFlag);
            if (revision >= 1)
                out.writeUnsignedInt(m_transferMode.load());
        };
        if (revision >= 2) {
            send(channel, InitClient, write, [&](CS_Channel& in) {
                // The answer is stored here and in the pasteboard side, whose code can then use it
                // without going through the component.
                m_hostAnswer = in.readInt();
                if (m_impl)
                    m_impl->m_hostAnswer = m_hostAnswer.load();
            });
        } else {
            send(channel, InitClient, write);
        }
    });
}

void ClipboardComponent::initServer()
{
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) { send(channel, InitServer, nullptr); });
}

int ClipboardComponent::addReference()
{
    // Holders of the interface count on the component's own reference count, so a reference taken
    // this way keeps the whole component alive.
    return addRef();
}

int ClipboardComponent::removeReference()
{
    return removeRef();
}

void ClipboardComponent::updateClipboardOwner(bool owner)
{
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        auto write = [&](CS_Channel& out) { out.writeBoolean(owner); };
        if (peerRevision() >= 2) {
            send(channel, Owner, write);
            return;
        }
        // Stays true unless the host's answer says otherwise, so a failed exchange is not logged
        // as a refusal as well.
        bool accepted = true;
        send(channel, Owner, write, [&](CS_Channel& in) { accepted = in.readBoolean(); });
        if (!accepted)
            CLIPBOARD_LogMessage(OwnerRefused);
    });
}

void ClipboardComponent::destroyClipboardWindow()
{
    // An older host confirms the teardown, and that wait uses its own limit,
    // DestroyWindowReplyWait, instead of the default of send.
    withChannel([&](CS_RCPtr<CS_Channel*> const& channel) {
        if (peerRevision() >= 2)
            send(channel, DestroyWindow, nullptr);
        else
            send(channel, DestroyWindow, nullptr, [](CS_Channel& in) { in.read(); }, DestroyWindowReplyWait);
    });
}

// The interface demands this method and the next, but neither sends anything to the host.
void ClipboardComponent::sendSupportedFormatsToClient(unsigned int const*, int) {}

void ClipboardComponent::setClipboardFormatData(unsigned int, unsigned char const*, unsigned int) {}

// ---- the prepared contents ----

void ClipboardComponent::SetCurrentClipboardDataBytes(std::unique_ptr<std::vector<unsigned char>> bytes)
{
    // A null pointer is refused and the earlier contents stay; dropping them is the work of
    // FreeCurrentClipboardDataBytes.
    if (!bytes) {
        CLIPBOARD_LogMessage(ArgumentMissing);
        return;
    }
    // Noted under the lock and logged after it is released, so that logging does not hold up a
    // thread serving a chunk.
    bool replaced = false;
    {
        std::lock_guard<std::mutex> guard(g_currentLock);
        replaced = static_cast<bool>(g_current);
        g_current = std::move(bytes);
    }
    if (replaced)
        CLIPBOARD_LogMessage(PreparedDataReplaced);
}

bool ClipboardComponent::HasCurrentClipboardDataBytes()
{
    // The answer can be out of date as soon as the lock is released, so onReadData tests the
    // buffer under its own lock.
    std::lock_guard<std::mutex> guard(g_currentLock);
    return static_cast<bool>(g_current);
}

void ClipboardComponent::FreeCurrentClipboardDataBytes()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_current.reset();
}

// ---- module ----

bool ComponentClipboardStart()
{
    // The server must exist before a class can be registered with it, and the main-thread runner
    // is set before registration makes the component available.
    if (!CS_ComponentServer::initialize(0, 0))
        return false;
    // The pasteboard's desktop calls go to the main thread, which owns SDL's clipboard.
    Pasteboard::setMainThreadRunner(&VL_CallOnMainThread);
    auto* instantiator = new ClipboardInstantiator();
    if (!CS_ComponentServer::getServer()->registerClass(ClipboardComponent::m_className, instantiator)) {
        // After a successful registration the object is left to the server; after a failed one it
        // still belongs to this function.
        delete instantiator;
        return false;
    }
    return true;
}

void ComponentClipboardFinish()
{
    // Uses the same name under which ComponentClipboardStart registered the class.
    corvane::shutdownWithClass(ClipboardComponent::m_className);
}
