/*
 * Passes the clipboard interface on to the process's single watcher. A read takes two steps:
 * initData converts the contents and stores them as the component's current bytes, then readData
 * merely works out how long the next chunk is, and the component copies it. Teardown stops the
 * watcher and makes the next init count as the first.
 */
#include "Components/Clipboard/ClipboardClientMAC.h"

#include <algorithm>
#include <memory>

#include "Components/Clipboard/ClipboardComponent.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardWatcher.h"

ClipboardClientMAC::ClipboardClientMAC() : m_watcher(ClipboardWatcher::instance()) {}

ClipboardClientMAC::~ClipboardClientMAC()
{
    // A destroy request may have stopped the watcher already, so stop must bear a second call.
    destroyClipboardWindow();
}

void ClipboardClientMAC::initClient(IGenericClipboard* peer, bool)
{
    m_watcher.startClient(peer);
}

void ClipboardClientMAC::postFormats(unsigned int const* formats, wchar_t const* const*, int count)
{
    m_watcher.postServerFormats(formats, count);
}

bool ClipboardClientMAC::initData(unsigned int format, wchar_t const*, unsigned int& size)
{
    std::vector<unsigned char> bytes = m_watcher.GetFullClipboardData(format);
    // Taken before the bytes are moved away below.
    size = static_cast<unsigned int>(bytes.size());
    if (bytes.empty()) {
        // Nothing to read in this format: no earlier contents may be read in its place.
        ClipboardComponent::FreeCurrentClipboardDataBytes();
        return false;
    }
    ClipboardComponent::SetCurrentClipboardDataBytes(std::make_unique<std::vector<unsigned char>>(std::move(bytes)));
    return true;
}

unsigned int ClipboardClientMAC::readData(unsigned int offset, unsigned char*, unsigned int total)
{
    if (offset >= total)
        return 0;
    // For a total of 70000, offset 0 gives 65535 and offset 65535 gives the remaining 4465.
    return std::min(ChunkLimit, total - offset);
}

void ClipboardClientMAC::updateClipboardOwner(bool owner)
{
    if (owner)
        m_watcher.PostFormat(m_watcher.bufferKind());
}

void ClipboardClientMAC::destroyClipboardWindow()
{
    m_watcher.stop();
    clipboard::SetFirstClientInit(true);
}

int ClipboardClientMAC::addReference()
{
    // No count is kept, because the component owns this object through m_impl.
    return 0;
}

int ClipboardClientMAC::removeReference()
{
    return 0;
}

bool ClipboardClientMAC::getData(unsigned int, wchar_t const*, std::vector<unsigned char>& data)
{
    data.clear();
    return false;
}

void ClipboardClientMAC::initServer() {}

void ClipboardClientMAC::sendSupportedFormatsToClient(unsigned int const*, int) {}

void ClipboardClientMAC::setClipboardFormatData(unsigned int, unsigned char const*, unsigned int) {}
