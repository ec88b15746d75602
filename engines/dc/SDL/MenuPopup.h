#pragma once
// The windows menu shown at the pointer as the client's own popup, opened by the input
// handler's menu chord: a row per shown window entry with the entry's mirrored items indented
// below it (separators as gaps, disabled items greyed, checked ones marked). Choosing a row
// closes the popup and hands the choice to the menu handler. Escape, a press outside the popup,
// the chord again and the loss of the focus close it and choose nothing; so does the removal of
// a window entry that it shows. It takes the keyboard focus while open and gives it back. The
// popup is shown and closed inside the event-source frame; a closed popup's window is hidden and
// kept for the next opening. Main thread only.

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "dc/SDL/NativeMenuModel.h"

// One row of the popup: the choice it stands for and how it looks.
struct MenuPopupRow {
    int parentTag = 0;
    int itemTag = 0;
    std::string title;
    bool enabled = true;
    bool separator = false;
    bool checked = false;  // a mark is drawn in the title's indent
    bool operator==(const MenuPopupRow&) const = default;
};

// The rows of the model's windows menu, top down: its title (parent 0, item VLMenuTag, never
// enabled), then the shown entries with their items; none without a shown entry.
std::vector<MenuPopupRow> MenuPopupRows(const NativeMenuModel& model);

class MenuPopup {
public:
    static constexpr int Width = 260;
    static constexpr int RowHeight = 22;
    static constexpr int GapHeight = 8;

    MenuPopup() = delete;

    // Opens the popup of the model as it stands next to the pointer (screen coordinates) and
    // inside the work area given, or closes the one that is open (the chord toggles it). Nothing
    // opens without rows. Throws std::runtime_error when SDL cannot make the window.
    static void toggle(const NativeMenuModel& model, MenuHandler handler, SDL_Point pointer, SDL_Rect workArea);
    static void close();
    static bool isOpen();
    // The window entry of that window is gone: an open popup that shows it closes.
    static void entryRemoved(int windowId);
    // Where the row of that choice lies on the screen; nothing when it is not shown.
    static std::optional<SDL_Rect> placeOf(int parentTag, int itemTag);
    // Where the check mark of that choice's row lies on the screen; nothing when none is shown.
    static std::optional<SDL_Rect> markOf(int parentTag, int itemTag);
};

// The chord that opens and closes the popup: Space with Control and Alt held (keymod: SDL's
// modifier bits).
bool MenuPopupChordModifiers(int keymod);
bool IsMenuPopupChord(const SDL_Keysym& key);

// The menu chord's opener: the process's windows menu at the pointer, its choices sent as window
// requests of the current event session's display component. A popup SDL cannot make is logged.
void openWindowMenuPopup();
