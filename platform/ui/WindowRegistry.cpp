/*
 * Finds open windows by SDL id and remembers the ids of closed ones. The map holds bare pointers,
 * so a window must unregister before it is destroyed, as Window::close() does; look-ups return
 * owning pointers, or null when no owner is left.
 */
#include "platform/ui/WindowRegistry.h"

#include "platform/ui/Window.h"

#include <map>
#include <set>
#include <vector>

namespace ui {

namespace {

struct Registry {
    std::map<Uint32, Window*> open;
    std::set<Uint32> closed;
};

Registry& registry()
{
    // Never deleted, so a window destroyed during program exit can still unregister.
    static Registry* windows = new Registry();
    return *windows;
}

} // namespace

void registerWindow(Window& window)
{
    registry().open[window.id()] = &window;
}

void unregisterWindow(Window const& window)
{
    registry().open.erase(window.id());
    registry().closed.insert(window.id());
}

std::shared_ptr<Window> openWindow(Uint32 id)
{
    auto const found = registry().open.find(id);
    if (found == registry().open.end())
        return nullptr;
    return found->second->weak_from_this().lock();
}

bool wasClosed(Uint32 id)
{
    return registry().closed.count(id) != 0;
}

void displayChangedWindows()
{
    // Owning references are gathered first, since drawing may open or close windows and so change
    // the map.
    std::vector<std::shared_ptr<Window>> windows;
    for (auto const& [id, window] : registry().open) {
        if (auto held = window->weak_from_this().lock())
            windows.push_back(std::move(held));
    }
    for (auto const& window : windows)
        window->displayIfNeeded();
}

std::vector<std::shared_ptr<Window>> shownPopups()
{
    std::vector<std::shared_ptr<Window>> popups;
    for (auto const& [id, window] : registry().open) {
        if (window->isPopup() && window->isShown())
            if (auto held = window->weak_from_this().lock())
                popups.push_back(std::move(held));
    }
    return popups;
}

} // namespace ui
