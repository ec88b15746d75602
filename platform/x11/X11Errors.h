#pragma once
// The process's handler of X protocol errors. Xlib has one error handler for the whole process,
// for every connection (SDL's two, the pictures' one, the short-lived ones of window checks), and
// its default handler ends the process on any error. This one writes the error to standard error
// and lets the program go on: the request that failed fails alone. An ErrorTrap takes the errors
// of one connection for a while instead, for code that expects some and wants to know of them.
// A lost X connection is another matter and stays with Xlib's handler of I/O errors.

struct _XDisplay;

namespace x11 {

// Makes the logging handler Xlib's error handler. Called before SDL starts its video, so that
// SDL's own handler, which passes every error on to the one it found, passes them on to this one;
// handlers that others put in for a while and restore afterwards find it as well. Safe to call
// again; a later call puts the handler back where another had replaced it.
void installErrorLog();

// The number of errors the logging handler has written since the process started.
unsigned long loggedErrorCount();

// While it lives, errors on its connection are counted here and neither written nor passed on.
// Traps of different connections may live at once, on any threads; one connection has at most
// one trap at a time. It makes the logging handler Xlib's handler (installErrorLog).
class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Errors of the connection that reached the handler so far; the caller syncs first (XSync).
    unsigned long caught() const;

private:
    _XDisplay* m_display;
};

} // namespace x11
