/*
 * Forwards session queries and commands to one process-wide accessor object held in an atomic
 * pointer. Each function loads the pointer once into a local, tests that local and calls through
 * it, so a swap between test and call cannot turn it null. With nothing installed, commands do
 * nothing and queries return a fixed answer or leave the caller's buffer alone.
 */
#include "dc/RootWin.h"

#include <atomic>

namespace {

std::atomic<IRootWindowAccess*> installed{nullptr};

// The acquire load pairs with the release half of the exchange below, so a thread that sees a new
// pointer also sees the object as it was before installation.
IRootWindowAccess* access() { return installed.load(std::memory_order_acquire); }

} // namespace

IRootWindowAccess* SetRootWindowAccess(IRootWindowAccess* access)
{
    // Swap and read are one step, so the result is exactly the pointer replaced. A call that
    // loaded the old pointer earlier still finishes on the old object.
    return installed.exchange(access, std::memory_order_acq_rel);
}

SDL_Window* GetRootWindow(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr ? a->GetRootWindow(sessionId) : nullptr;
}

unsigned long long GetEmbeddingWindowHandle(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr ? a->GetEmbeddingWindowHandle(sessionId) : 0;
}

void GetRootWindowRect(DCRect* rect, unsigned int sessionId)
{
    // A null rect is stopped here and never reaches the accessor through this function.
    if (IRootWindowAccess* a = access(); a != nullptr && rect != nullptr)
        a->GetRootWindowRect(rect, sessionId);
}

void SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height)
{
    if (IRootWindowAccess* a = access())
        a->SetRootWindowRect(sessionId, x, y, width, height);
}

void ResetRootWinWindowRect(unsigned int sessionId)
{
    if (IRootWindowAccess* a = access())
        a->ResetRootWinWindowRect(sessionId);
}

void GetRootWinScreenRect(DCRect* rect, unsigned int sessionId)
{
    if (IRootWindowAccess* a = access(); a != nullptr && rect != nullptr)
        a->GetRootWinScreenRect(rect, sessionId);
}

void GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text)
{
    if (IRootWindowAccess* a = access(); a != nullptr && text != nullptr)
        a->GetKeyboardLayoutText(sessionId, text);
}

bool IsClientSideIMEEnabled(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr && a->IsClientSideIMEEnabled(sessionId);
}

bool IsPlugin(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr && a->IsPlugin(sessionId);
}

bool IsFramed(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr && a->IsFramed(sessionId);
}

bool IsLooseWindows(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr && a->IsLooseWindows(sessionId);
}

void SetScreenOnly(unsigned int sessionId, bool screenOnly)
{
    if (IRootWindowAccess* a = access())
        a->SetScreenOnly(sessionId, screenOnly);
}

bool IsScreenOnly(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a != nullptr && a->IsScreenOnly(sessionId);
}

bool IsBackingStore(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    // Unlike the queries above, this one and the three after it answer true when nothing is
    // installed.
    return a == nullptr || a->IsBackingStore(sessionId);
}

bool IsMouseCompression(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a == nullptr || a->IsMouseCompression(sessionId);
}

bool IsScaleOnResize(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a == nullptr || a->IsScaleOnResize(sessionId);
}

bool bUseMultiMonitors(unsigned int sessionId)
{
    IRootWindowAccess* a = access();
    return a == nullptr || a->bUseMultiMonitors(sessionId);
}
