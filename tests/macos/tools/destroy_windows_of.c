/* Plays another X client on the display: destroys (XDestroyWindow) every top-level window whose
   _NET_WM_PID names the given process, and prints how many it destroyed. Without a window
   manager the top-level windows are the root window's children. Exit code 0, or 2 on bad
   arguments and 3 without a display. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

static int ownedBy(Display* display, Window window, Atom pidAtom, unsigned long pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    int owned = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && type == XA_CARDINAL && format == 32 && count == 1)
        owned = *(unsigned long*)data == pid;
    if (data != NULL)
        XFree(data);
    return owned;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    const unsigned long pid = strtoul(argv[1], NULL, 10);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
        return 3;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = NULL;
    unsigned int count = 0;
    int destroyed = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            if (ownedBy(display, children[i], pidAtom, pid)) {
                XDestroyWindow(display, children[i]);
                ++destroyed;
            }
        }
        XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    printf("%d\n", destroyed);
    return 0;
}
