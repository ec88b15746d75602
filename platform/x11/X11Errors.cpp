#include "platform/x11/X11Errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace x11 {

namespace {

// The connections under a trap and what each caught. Xlib calls the handler on the thread that
// reads the failed request's connection, holding that connection's lock; the table's own lock is
// taken only for a look-up or a change of a slot and calls nothing of Xlib, so it cannot deadlock.
struct Trapped {
    Display* display = nullptr;
    unsigned long caught = 0;
};
constexpr std::size_t MaxTraps = 16;
std::mutex g_trapsLock;
std::array<Trapped, MaxTraps> g_traps;
std::atomic<unsigned long> g_logged{0};

bool countTrapped(Display* display)
{
    std::lock_guard<std::mutex> guard(g_trapsLock);
    for (Trapped& slot : g_traps)
        if (slot.display == display) {
            ++slot.caught;
            return true;
        }
    return false;
}

// Xlib's own way of naming the failed request: the core request by its number, an extension's by
// the database's text; the number stands alone when neither knows it.
void describeRequest(Display* display, const XErrorEvent& error, char* text, int size)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d", error.request_code);
    XGetErrorDatabaseText(display, "XRequest", number, number, text, size);
}

int logError(Display* display, XErrorEvent* error)
{
    if (countTrapped(display))
        return 0;
    char what[128] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    char request[128] = "";
    describeRequest(display, *error, request, sizeof request);
    std::fprintf(stderr, "X error (the program goes on): %s; request %s.%d, resource 0x%lx, serial %lu\n", what,
                 request, error->minor_code, error->resourceid, error->serial);
    g_logged.fetch_add(1);
    return 0;
}

} // namespace

void installErrorLog()
{
    XSetErrorHandler(logError);
}

unsigned long loggedErrorCount() { return g_logged.load(); }

ErrorTrap::ErrorTrap(Display* display) : m_display(display)
{
    {
        std::lock_guard<std::mutex> guard(g_trapsLock);
        auto free = std::find_if(g_traps.begin(), g_traps.end(), [](const Trapped& slot) { return slot.display == nullptr; });
        // With every slot taken (far more checks at once than the program makes), the connection's
        // errors are only written instead of counted.
        if (free != g_traps.end())
            *free = Trapped{display, 0};
    }
    // Whatever handler stands now (Xlib's own, which would end the process, cannot be told from
    // one that passes errors on), the trap sees its errors only through the logging one.
    installErrorLog();
}

ErrorTrap::~ErrorTrap()
{
    std::lock_guard<std::mutex> guard(g_trapsLock);
    for (Trapped& slot : g_traps)
        if (slot.display == m_display)
            slot = Trapped{};
}

unsigned long ErrorTrap::caught() const
{
    std::lock_guard<std::mutex> guard(g_trapsLock);
    for (const Trapped& slot : g_traps)
        if (slot.display == m_display)
            return slot.caught;
    return 0;
}

} // namespace x11
