#include "dc/DCObjectFactory.h"

#include <atomic>

#include "dc/AbstractDCKeyboard.h"
#include "dc/DCCursorFactory.h"
#include "dc/RIP/CursorRIP.h"
#include "dc/RIP/WindowRIP.h"
#include "dc/RIP/gfxBackingStoreRIP.h"
#include "dc/ZManager.h"

namespace {

std::atomic<bool> headless{false};
DCNativeMakers native;

// The registered maker unless headless or none is registered.
template <typename Maker>
Maker shown(Maker maker)
{
    return headless.load() ? nullptr : maker;
}

} // namespace

void SetDCNativeMakers(const DCNativeMakers& makers) { native = makers; }
void SetDCHeadless(bool on) { headless.store(on); }
bool IsDCHeadless() { return headless.load(); }

AbstractWindow* CreateDCWindow()
{
    auto maker = shown(native.window);
    return maker != nullptr ? maker() : new WindowRIP();
}

AbstractgfxBackingStore* CreateDCgfxBackingStore()
{
    auto maker = shown(native.backingStore);
    return maker != nullptr ? maker() : new gfxBackingStoreRIP();
}

ZManager* CreateZManager()
{
    auto maker = shown(native.zManager);
    return maker != nullptr ? maker() : new ZManager();
}

AbstractDCKeyboard* CreateDCKeyboard()
{
    auto maker = shown(native.keyboard);
    return maker != nullptr ? maker() : nullptr;
}

DCCursorFactory* CreateDCCursorFactory()
{
    auto maker = shown(native.cursorFactory);
    return maker != nullptr ? maker() : new CursorFactory<CursorRIP>();
}

void nativeInitAppHandler()
{
    if (!headless.load() && native.initAppHandler != nullptr)
        native.initAppHandler();
}

bool nativeSetupKeyMapping()
{
    return native.setupKeyMapping != nullptr && native.setupKeyMapping();
}

bool nativeStartKeyboard(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId)
{
    if (native.startKeyboard != nullptr)
        return native.startKeyboard(sessionId, layoutText, layoutId);
    layoutText[0] = L'\0';
    layoutId[0] = L'\0';
    return false;
}

bool nativeCapsLockOn()
{
    return native.capsLockOn != nullptr && native.capsLockOn();
}

void nativePumpBatchEvents()
{
    if (native.pumpBatchEvents != nullptr)
        native.pumpBatchEvents();
}

IDisplayBounds* nativeDisplayBounds()
{
    return native.displayBounds != nullptr ? &native.displayBounds() : nullptr;
}
