#pragma once
// The desktop's clipboard text as the pasteboard reaches it: SDL's clipboard (the X11 selection
// when SDL runs on X11), or a stand-in that tests give a pasteboard. The pasteboard calls it on
// the main thread only, where SDL's video subsystem wants its clipboard calls.

#include <string>

class DesktopClipboard {
public:
    // SDL's clipboard.
    static DesktopClipboard& sdl();

    virtual ~DesktopClipboard() = default;
    // The clipboard's text (UTF-8), empty when it holds none.
    virtual std::string text() = 0;
    // Puts the text on the clipboard; false when it did not get there.
    virtual bool setText(std::string const& text) = 0;
};
