#pragma once
// The client's own menu, opened from the keyboard (Space with Control and Alt held). The
// presentation layer installs the opener at start-up; without one the chord opens nothing.
// Main thread only.

using DCMenuPopupOpener = void (*)();

// Installs the opener (null removes it); returns the one it replaced.
DCMenuPopupOpener SetDCMenuPopupOpener(DCMenuPopupOpener opener);
// Opens the menu through the installed opener.
void openMenuPopup();
