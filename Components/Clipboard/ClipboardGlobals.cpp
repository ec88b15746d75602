/*
 * Holds the process-wide peer pointer and the two start flags as separate atomics. Each access is
 * atomic by itself, but reading a flag and then setting it is two steps.
 */
#include "Components/Clipboard/ClipboardGlobals.h"

#include <atomic>

namespace clipboard {

namespace {

std::atomic<IGenericClipboard*> g_peer{nullptr};
std::atomic<bool> g_firstClientInit{true};
std::atomic<bool> g_firstServerInit{true};

}  // namespace

IGenericClipboard* GetPeer()
{
    return g_peer.load();
}

void SetPeer(IGenericClipboard* peer)
{
    g_peer.store(peer);
}

void ClearPeer(IGenericClipboard* peer)
{
    // Compares and clears in one step, so a peer set meanwhile by another thread is kept.
    g_peer.compare_exchange_strong(peer, nullptr);
}

bool IsFirstClientInit()
{
    return g_firstClientInit.load();
}

void SetFirstClientInit(bool first)
{
    g_firstClientInit.store(first);
}

bool IsFirstServerInit()
{
    return g_firstServerInit.load();
}

void SetFirstServerInit(bool first)
{
    g_firstServerInit.store(first);
}

bool IsWinNT()
{
    return false;
}

}  // namespace clipboard
