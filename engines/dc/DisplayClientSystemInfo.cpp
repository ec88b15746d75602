// What the client tells the host about its displays: the system-information request (-36) with
// its reply, the computer's name and the local address of the session's connection.

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "dc/DCObjectFactory.h"
#include "dc/DCSurfaceCache.h"
#include "dc/DisplayBounds.h"
#include "dc/DisplayClient.h"
#include "dc/RootWin.h"
#include "dc/WndGfxImpl.h"
#include "dc/requests/DCFieldReader.h"
#include "jutl/UTL_Globals.h"

namespace {

constexpr long DisplayModule = static_cast<long>(0x80000100);
constexpr unsigned int FailureFlags = 0x40000002;
constexpr unsigned int ArgumentFlags = 0x40000004;

constexpr uint32_t BitsPerPixel = 32;
constexpr uint32_t LooseDisplayFlags = 0x10000002;
constexpr uint32_t FramedDisplayFlags = 0x10000000;
constexpr uint32_t LooseCapabilities = 0x1000F;
constexpr uint32_t FramedCapabilities = 0x2000F;

// Revisions of the peer from which the query's cache id is a string, and from which the reply
// carries the connection's local address.
constexpr int StringCacheIdRevision = 2;
constexpr int AddressRevision = 1;
constexpr unsigned char WantsSurfaceCache = 0x1;

// The numeric address of a connected socket's local end; false when it has none.
bool localAddressOf(int socket, UTL_String& address)
{
    // Large enough for any address family, so IPv4 and IPv6 sockets both fit.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return false;
    char host[1025];
    // The numeric form needs no name lookup. The address is assigned only after both calls
    // succeed, so a false result leaves the caller's string alone.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&local), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return false;
    address = UTL_String(host);
    return true;
}

// The address of the computer's own name.
void ownNameAddress(UTL_String& address)
{
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        throw std::runtime_error("gethostname failed");
    // When the name is cut to fit, gethostname need not end it with a zero.
    name[sizeof name - 1] = '\0';
    VL_InetAddress own = VL_InetAddress::getByName(UTL_String(name));
    address = own.getHostAddressString();
}

}  // namespace

// Describes one of two layouts: loose windows report each monitor with its work area, otherwise
// the session's root window counts as a single monitor whose work area is all of it. The flags and
// capabilities follow the same choice. The result is true on every return.
bool DisplayClient::getSystemInfo(DCSystemInfo* info)
{
    const bool loose = IsLooseWindows(m_sessionId);
    if (loose) {
        DCMonitors monitors = DCTakeMonitors(m_sessionId, true);
        info->monitorCount = monitors.count;
        info->bounds = std::move(monitors.bounds);
        info->workAreas = std::move(monitors.workAreas);
    } else {
        DCRect screen;
        GetRootWinScreenRect(&screen, m_sessionId);
        // The edges are taken as the first and last pixel, hence the + 1, and the origin moves to
        // zero: 0 to 1919 by 0 to 1079 becomes 0, 0, 1920, 1080.
        const DCRect whole{0, 0, screen.right - screen.left + 1, screen.bottom - screen.top + 1};
        info->monitorCount = 1;
        info->bounds.assign(1, whole);
        info->workAreas.assign(1, whole);
    }
    // Sized by the monitor count, since writeMonitors reads one depth per monitor.
    info->bitsPerPixel.assign(info->monitorCount, BitsPerPixel);
    info->reserved = 0;
    info->displayFlags = loose ? LooseDisplayFlags : FramedDisplayFlags;
    info->value500 = 500;
    nativeStartKeyboard(m_sessionId, info->layoutText, info->layoutId);
    // Both texts are cut at their last element whatever the native call left there, because the
    // reply writes them as zero-terminated strings.
    info->layoutText[DCSystemInfo::LayoutTextLength - 1] = L'\0';
    info->layoutId[DCSystemInfo::LayoutIdLength - 1] = L'\0';
    info->capabilities = loose ? LooseCapabilities : FramedCapabilities;
    info->value407 = 407;
    // 3 with caps lock on, 1 with it off.
    info->keyboardState = static_cast<uint16_t>(1 + (nativeCapsLockOn() ? 2 : 0));
    info->entryCount = 0;
    info->entries.clear();
    return true;
}

void DisplayClient::getComputerName(UTL_String& name)
{
    try {
        UTL_GetComputerName(name);
    } catch (...) {
        // Saved first, since the recording calls below may change errno.
        const int error = errno;
        getProgramMonitor()
            ->recordSituation(FailureFlags, DisplayModule, corvane::msg::ComputerNameUnread, L"Failed to get name of client computer.")
            ->recordArgument(ArgumentFlags, DisplayModule, error)
            ->respondToSituation(true);
    }
}

void DisplayClient::getConnectionIP(UTL_String& address)
{
    try {
        // The connection is found as the root of the component's owners. A root of another kind is
        // no failure: the address stays as it was and nothing is recorded.
        CS_RCPtr<CS_Component*> root = getRootOwner();
        auto* connection = dynamic_cast<CS_Connection*>(root.get());
        if (connection == nullptr)
            return;
        // The socket's own end comes first; the address of the computer's name is only the
        // fallback.
        if (!localAddressOf(connection->toDescriptor(), address))
            ownNameAddress(address);
    } catch (...) {
        // The failure ends here, so the system-information reply still goes out, marked as having
        // no address.
        getProgramMonitor()
            ->recordSituation(FailureFlags, DisplayModule, L"Failed to get the address of the client computer.")
            ->respondToSituation(true);
    }
}

// Works in three steps: read the whole query, gather the answers, then open the reply and write
// it. Gathering comes before prepareReply, so an exception while gathering leaves no half-written
// reply. The order of reads and writes is the wire format and must match the peer's.
void DisplayClient::replySystemInfo(CS_Channel& channel)
{
    // The query has no points or sizes: the reader needs no histories.
    DCFieldReader fields(&channel, nullptr, nullptr);
    // A nonzero integer announces a string. Its text is not used, but it must be read or the later
    // fields would be taken from the wrong place.
    if (fields.integer() != 0)
        fields.string();
    const unsigned char flags = fields.byte();
    const std::wstring cacheName = fields.string();
    // Older peers, and a peer of unknown revision (-1), send an integer. It is turned into decimal
    // text so that one conversion below serves both forms: 57 becomes "57" and then 57 again. Text
    // without leading digits gives 0.
    const std::wstring cacheId =
        m_revision >= StringCacheIdRevision ? fields.string() : std::to_wstring(fields.integer());
    // Read only to consume the query's last field.
    fields.string();

    DCSystemInfo info;
    getSystemInfo(&info);
    UTL_String computerName;
    getComputerName(computerName);
    UTL_String address;
    const bool withAddress = m_revision >= AddressRevision;
    if (withAddress)
        getConnectionIP(address);
    int cachedCount = 0;
    DCSurfaceCache* cached = nullptr;
    // Without the flag or without a model the list stays null and the count 0, which the reply
    // sends as an empty cache.
    if ((flags & WantsSurfaceCache) != 0 && m_model != nullptr)
        m_model->retrieveSurfaceCache(cacheName.c_str(), std::wcstoul(cacheId.c_str(), nullptr, 10), &cachedCount,
                                      &cached);
    // Takes over the array at once, so it is freed with delete[] even if a later write throws.
    std::unique_ptr<DCSurfaceCache[]> cachedList(cached);

    if (!prepareReply(&channel))
        throw std::runtime_error("no reply to the system-information query");
    channel.write(static_cast<unsigned char>(1));
    writeMonitors(channel, info.monitorCount, info.bounds.data(), info.workAreas.data(), info.bitsPerPixel.data());
    channel.writeInt(static_cast<int>(info.reserved));
    channel.writeInt(static_cast<int>(info.displayFlags));
    channel.writeInt(static_cast<int>(info.value500));
    channel.writeInt(static_cast<int>(info.capabilities));
    channel.writeInt(static_cast<int>(info.value407));
    channel.writeUTF(computerName.w_str());
    if (withAddress) {
        // A byte tells the host whether an address string follows; an empty address sends 0 and no
        // string.
        const bool found = address.length() != 0;
        channel.write(static_cast<unsigned char>(found ? 1 : 0));
        if (found)
            channel.writeUTF(address.w_str());
    }
    channel.writeInt(info.entryCount);
    if (!info.entries.empty())
        channel.write(info.entries.data(), static_cast<int>(info.entries.size()));
    channel.writeUTF(info.layoutText);
    channel.writeUTF(info.layoutId);
    channel.writeShort(static_cast<short>(info.keyboardState));
    // The count is sent as 0 when there is no list, so it agrees with the number of entries the
    // loop writes.
    channel.writeInt(cachedCount > 0 && cachedList ? cachedCount : 0);
    for (int i = 0; cachedList && i < cachedCount; ++i) {
        const DCSurfaceCache& entry = cachedList[static_cast<size_t>(i)];
        channel.writeInt(entry.values[0]);
        channel.writeInt(entry.values[1]);
        channel.writeInt(entry.values[2]);
        channel.write(entry.flags[0]);
        channel.write(entry.flags[1]);
        // A block of fixed size with no length before it, so a change to the array's size changes
        // the wire format.
        channel.write(entry.data, static_cast<int>(sizeof entry.data));
    }
    channel.flush();
}
