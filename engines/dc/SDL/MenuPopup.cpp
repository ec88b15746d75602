#include "dc/SDL/MenuPopup.h"

#include <memory>
#include <stdexcept>

#include "dc/DisplayClient.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SDL/EventSource.h"
#include "dc/SDL/MenuCheckMark.h"
#include "dc/SDL/MenuPopupPlacement.h"
#include "dc/SDL/OwnFocus.h"
#include "dc/SDL/WindowMenus.h"
#include "dc/SessionData.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* Indent = "    ";
// The width of the indent, where a checked row's mark is drawn.
constexpr int MarkWidth = 20;

struct Shown {
    int parentTag;
    int itemTag;
    SDL_Rect place;                // in the popup
    std::optional<SDL_Rect> mark;  // in the popup
};

std::shared_ptr<ui::Window> popup;
std::vector<Shown> shown;

void sendToEventSession(const MenuRequest& request)
{
    GlobalData* registry = GlobalData::findGlobalData();
    SessionData* state = eventSessionId != 0 && registry != nullptr ? registry->findSessionData(eventSessionId) : nullptr;
    if (DisplayClient* component = state != nullptr ? state->getDisplayComponent() : nullptr)
        component->onWindowRequest(static_cast<unsigned int>(request.windowId),
                                   static_cast<DCWindowsRequestId>(request.code));
}

} // namespace

std::vector<MenuPopupRow> MenuPopupRows(const NativeMenuModel& model)
{
    std::vector<MenuPopupRow> rows;
    const std::vector<NativeMenuItem>* entries = model.windowMenu();
    if (entries == nullptr)
        return rows;
    for (const NativeMenuItem& entry : *entries) {
        if (entry.hidden)
            continue;
        rows.push_back({NativeMenuModel::VLMenuTag, entry.tag, entry.title, entry.enabled && entry.targeted, false});
        if (!entry.submenu)
            continue;
        for (const NativeMenuItem& item : *entry.submenu) {
            if (item.hidden)
                continue;
            if (item.separator) {
                rows.push_back({entry.tag, item.tag, "", false, true});
                continue;
            }
            rows.push_back({entry.tag, item.tag, std::string(Indent) + item.title, item.enabled && item.targeted, false,
                            item.checked});
        }
    }
    // The menu's own title heads it, as a row that chooses nothing.
    if (!rows.empty())
        rows.insert(rows.begin(), MenuPopupRow{0, NativeMenuModel::VLMenuTag, model.windowMenuTitle(), false, false});
    return rows;
}

void MenuPopup::toggle(const NativeMenuModel& model, MenuHandler handler, SDL_Point pointer, SDL_Rect workArea)
{
    if (isOpen()) {
        close();
        return;
    }
    const std::vector<MenuPopupRow> rows = MenuPopupRows(model);
    if (rows.empty())
        return;
    int height = 0;
    for (const MenuPopupRow& row : rows)
        height += row.separator ? GapHeight : RowHeight;
    const SDL_Rect place = MenuPopupPlace(pointer, Width, height, workArea);
    // One popup window serves every opening. SDL wakes its own wait by a message to its newest
    // window, sent over a second connection: a popup destroyed when a click closes it would be
    // the target of the wake-up that the click's own event sent, and the server could take that
    // message after the window is gone. So a closed popup is only hidden.
    if (!popup) {
        popup = ui::Window::createPopup(place.x, place.y, Width, height);
        popup->setCancelHandler(close);
        popup->setCancelKeys(IsMenuPopupChord);
    } else {
        popup->removeViews();
        popup->placePopup(place.x, place.y, Width, height);
    }
    shown.clear();
    int top = 0;
    for (const MenuPopupRow& row : rows) {
        if (row.separator) {
            top += GapHeight;
            continue;
        }
        // Frames count from the bottom of the popup.
        auto& button = popup->add<ui::Button>(ui::Frame{0, height - top - RowHeight, Width, RowHeight},
                                              std::to_string(row.itemTag), row.title);
        button.setEnabled(row.enabled);
        button.setAction([handler, parent = row.parentTag, tag = row.itemTag](ui::Button&) {
            close();
            handler.menuSelected(parent, tag);
        });
        std::optional<SDL_Rect> mark;
        if (row.checked) {
            popup->add<MenuCheckMark>(ui::Frame{0, height - top - RowHeight, MarkWidth, RowHeight}, button);
            mark = SDL_Rect{0, top, MarkWidth, RowHeight};
        }
        shown.push_back({row.parentTag, row.itemTag, SDL_Rect{0, top, Width, RowHeight}, mark});
        top += RowHeight;
    }
    EventSourceFrame frame(popup->sdlWindow());
    popup->show();
    // The focus moves to the popup and back by the client's hand, not the user's: the host
    // window keeps its activation.
    OwnFocus::given(popup->sdlWindow());
}

void MenuPopup::close()
{
    if (!isOpen())
        return;
    shown.clear();
    // The rows stay until the next opening: a row's own click closes the popup.
    EventSourceFrame frame(popup->sdlWindow());
    if (SDL_Window* back = popup->focusToReturn())
        OwnFocus::given(back);
    popup->hide();
}

void MenuPopup::entryRemoved(int windowId)
{
    for (const Shown& row : shown) {
        if (row.parentTag == windowId || (row.parentTag == NativeMenuModel::VLMenuTag && row.itemTag == windowId)) {
            close();
            return;
        }
    }
}

bool MenuPopup::isOpen() { return popup && popup->isShown(); }

namespace {

// The row of that choice and the screen position of the popup; null when it is not shown.
const Shown* shownRow(int parentTag, int itemTag, SDL_Point* origin)
{
    if (!MenuPopup::isOpen())
        return nullptr;
    SDL_GetWindowPosition(popup->sdlWindow(), &origin->x, &origin->y);
    for (const Shown& row : shown)
        if (row.parentTag == parentTag && row.itemTag == itemTag)
            return &row;
    return nullptr;
}

SDL_Rect onScreen(const SDL_Rect& place, SDL_Point origin)
{
    return SDL_Rect{origin.x + place.x, origin.y + place.y, place.w, place.h};
}

} // namespace

std::optional<SDL_Rect> MenuPopup::placeOf(int parentTag, int itemTag)
{
    SDL_Point origin{};
    const Shown* row = shownRow(parentTag, itemTag, &origin);
    return row != nullptr ? std::optional<SDL_Rect>(onScreen(row->place, origin)) : std::nullopt;
}

std::optional<SDL_Rect> MenuPopup::markOf(int parentTag, int itemTag)
{
    SDL_Point origin{};
    const Shown* row = shownRow(parentTag, itemTag, &origin);
    return row != nullptr && row->mark ? std::optional<SDL_Rect>(onScreen(*row->mark, origin)) : std::nullopt;
}

bool MenuPopupChordModifiers(int keymod) { return (keymod & KMOD_CTRL) != 0 && (keymod & KMOD_ALT) != 0; }

bool IsMenuPopupChord(const SDL_Keysym& key)
{
    return key.scancode == SDL_SCANCODE_SPACE && MenuPopupChordModifiers(key.mod);
}

void openWindowMenuPopup()
{
    const SDL_Point pointer = MenuPopupPointer();
    SDL_Rect workArea;
    // Without a known work area, all of X's coordinate space: the popup opens below and to the
    // right of the pointer.
    if (!MenuPopupWorkArea(pointer, &workArea))
        workArea = SDL_Rect{-0x8000, -0x8000, 0x10000, 0x10000};
    try {
        MenuPopup::toggle(DCWindowMenus(), MenuHandler(sendToEventSession), pointer, workArea);
    } catch (const std::runtime_error& failure) {
        SDL_Log("The menu cannot be shown: %s", failure.what());
    }
}
