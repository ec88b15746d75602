/*
 * Translates the managed ids, in their order, into native windows and restacks them in one call.
 */
#include "dc/SDL/ZManagerSDL.h"

#include <vector>

#include "dc/SDL/EventSource.h"
#include "dc/SDL/NativeWindow.h"
#include "dc/SDL/WindowSDL.h"

void ZManagerSDL::syncStackOrder()
{
    // There is nothing to look ids up in until a window map is set.
    if (m_windows == nullptr)
        return;
    std::vector<SDL_Window*> windows;
    for (uint32_t id : m_order) {
        AbstractWindow* found = nullptr;
        if (!m_windows->lookup(id, &found))
            continue;
        auto* window = dynamic_cast<WindowSDL*>(found);
        if (window != nullptr && window->getSDLWindow() != nullptr)
            windows.push_back(window->getSDLWindow());
    }
    if (windows.empty())
        return;
    // The frame is opened on the topmost window, so the list must not be empty here.
    EventSourceFrame frame(windows.front());
    nativeZOrderWindow(windows.data(), static_cast<int>(windows.size()));
}
