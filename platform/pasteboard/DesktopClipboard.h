#pragma once
// The desktop's clipboard as the pasteboard reaches it: SDL's clipboard for text (the X11
// selection when SDL runs on X11) with pictures over the X11 CLIPBOARD selection, or a stand-in
// that tests give a pasteboard. The pasteboard calls it on the main thread only, where SDL's
// video subsystem wants its clipboard calls.

#include <optional>
#include <string>

#include "platform/pasteboard/DesktopText.h"
#include "platform/pasteboard/PasteboardImage.h"

class DesktopClipboard {
public:
    // SDL's clipboard, with pictures when SDL runs on X11.
    static DesktopClipboard& sdl();

    virtual ~DesktopClipboard() = default;
    // The clipboard's text (UTF-8), empty when it holds none or one too large to take.
    virtual DesktopText text() = 0;
    // Puts the text on the clipboard; false when it did not get there.
    virtual bool setText(std::string const& text) = 0;

    // What changed on the clipboard since the last call, which takes the changes: one
    // pasteboard at a time reads them. A desktop that cannot tell says `known` false, and the
    // pasteboard reads the text each time to find out.
    struct Changes {
        bool known = false;
        bool any = false;       // someone took the clipboard
        bool outside = false;   // another program took it, or it was left without owner
    };
    virtual Changes takeChanges() { return {}; }
    // A picture that another program offers; none when the desktop carries no pictures.
    virtual std::optional<PasteboardImage> image() { return std::nullopt; }
    // Offers the picture to other programs; false when the desktop carries no pictures.
    virtual bool setImage(PasteboardImage const&) { return false; }
};
