// The selected keyboard input source, read from the X server: its keyboard rules property on the
// root window holds five zero-terminated fields (rules, model, layouts, variants, options), the
// layouts separated by commas.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>

#include "dc/SDL/KeyboardMAC.h"

namespace {

// The first layout of the X server's keyboard rules; empty without a display or rules.
std::string firstXkbLayout()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    std::string layout;
    const Atom rules = XInternAtom(display, "_XKB_RULES_NAMES", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (rules != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), rules, 0, 1024, False, XA_STRING, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_STRING && format == 8 && data != nullptr) {
        // Skip the rules and model fields; the property need not end with a terminator.
        unsigned long at = 0;
        for (int field = 0; field < 2 && at < count; ++at) {
            if (data[at] == '\0')
                ++field;
        }
        for (; at < count && data[at] != '\0' && data[at] != ','; ++at) {
            if (data[at] < 0x80)
                layout += static_cast<char>(data[at]);
        }
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return layout;
}

} // namespace

void KeyboardMAC::getInputName(char* name, int size)
{
    if (name == nullptr || size <= 0)
        return;
    const std::string layout = firstXkbLayout();
    const std::string identifier = layout.empty() ? std::string() : "org.xkb." + layout;
    const std::size_t length = std::min(identifier.size(), static_cast<std::size_t>(size) - 1);
    identifier.copy(name, length);
    name[length] = '\0';
}
