#include "Components/Clipboard/ClipboardGlobals.h"

#include <atomic>

namespace clipboard {

namespace {

std::atomic<IGenericClipboard*> g_peer{nullptr};
std::atomic<bool> g_firstClientInit{true};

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

}  // namespace clipboard
