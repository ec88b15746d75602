/*
 * Chooses between an installed maker and the desktop's pasteboard side each time one is requested.
 */
#include "Components/Clipboard/ClipboardImplFactory.h"

#include <atomic>
#include <new>

#include "Components/Clipboard/ClipboardClientMAC.h"

namespace {

std::atomic<ClipboardImplFactory::Maker> g_maker{nullptr};

}  // namespace

std::unique_ptr<IGenericClipboard> ClipboardImplFactory::newClipboardImpl()
{
    // Loaded once, so the pointer tested is the pointer called.
    if (Maker maker = g_maker.load())
        return maker();
    return std::unique_ptr<IGenericClipboard>(new (std::nothrow) ClipboardClientMAC());
}

void ClipboardImplFactory::setMaker(Maker maker)
{
    g_maker.store(maker);
}
