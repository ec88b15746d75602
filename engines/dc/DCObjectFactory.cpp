/*
 * Decides at each call whether an object or service comes from the registered device table or from
 * a built-in fallback. The Create functions pass their table entry through shown, which turns it
 * into null while headless, so one null test covers both the headless and the unregistered case.
 * The native functions read the table directly; of these, nativeInitAppHandler alone also tests
 * the headless flag.
 */
#include "dc/DCObjectFactory.h"

#include <atomic>

#include "dc/AbstractDCKeyboard.h"
#include "dc/DCCursorFactory.h"
#include "dc/DCPresentationDevice.h"
#include "dc/RIP/CursorRIP.h"
#include "dc/RIP/WindowRIP.h"
#include "dc/RIP/gfxBackingStoreRIP.h"
#include "dc/ZManager.h"

namespace {

std::atomic<bool> headless{false};
// Written on the main thread before any session (or with none running) and only read afterwards:
// the threads that read it are started after the registration.
DCPresentationDevice device;

// The registered maker unless headless or none is registered.
template <typename Maker>
Maker shown(Maker maker)
{
    return headless.load() ? nullptr : maker;
}

} // namespace

DCPresentationDevice RegisterDCPresentationDevice(const DCPresentationDevice& registered)
{
    // The whole table is copied before the assignment overwrites it, so registering the returned
    // copy restores every entry, null ones included.
    const DCPresentationDevice previous = device;
    device = registered;
    return previous;
}

void SetDCHeadless(bool on) { headless.store(on); }
bool IsDCHeadless() { return headless.load(); }

AbstractWindow* CreateDCWindow()
{
    auto maker = shown(device.window);
    return maker != nullptr ? maker() : new WindowRIP();
}

AbstractgfxBackingStore* CreateDCgfxBackingStore()
{
    auto maker = shown(device.backingStore);
    return maker != nullptr ? maker() : new gfxBackingStoreRIP();
}

ZManager* CreateZManager()
{
    auto maker = shown(device.zManager);
    return maker != nullptr ? maker() : new ZManager();
}

AbstractDCKeyboard* CreateDCKeyboard()
{
    auto maker = shown(device.keyboard);
    // The one maker here with no software kind to fall back on: headless or unregistered, the
    // result is null and the caller must allow for it.
    return maker != nullptr ? maker() : nullptr;
}

DCCursorFactory* CreateDCCursorFactory()
{
    auto maker = shown(device.cursorFactory);
    return maker != nullptr ? maker() : new CursorFactory<CursorRIP>();
}

void nativeInitAppHandler()
{
    if (!headless.load() && device.initAppHandler != nullptr)
        device.initAppHandler();
}

bool nativeSetupKeyMapping()
{
    return device.setupKeyMapping != nullptr && device.setupKeyMapping();
}

bool nativeStartKeyboard(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId)
{
    if (device.startKeyboard != nullptr)
        return device.startKeyboard(sessionId, layoutText, layoutId);
    // Both buffers are ended at their first character, so a caller that ignores the false result
    // still reads two empty strings. The pointers must not be null on this path.
    layoutText[0] = L'\0';
    layoutId[0] = L'\0';
    return false;
}

bool nativeCapsLockOn()
{
    return device.capsLockOn != nullptr && device.capsLockOn();
}

void nativePumpBatchEvents()
{
    if (device.pumpBatchEvents != nullptr)
        device.pumpBatchEvents();
}

IDisplayBounds* nativeDisplayBounds() { return device.displayBounds; }

IDCScreenOverlay* nativeScreenOverlay() { return device.screenOverlay; }

void nativeOpenMenuPopup()
{
    if (device.openMenuPopup != nullptr)
        device.openMenuPopup();
}
