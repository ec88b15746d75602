/*
 * Answers questions about a session, or changes it, for callers that hold only its numeric id.
 * Each method passes a small lambda to one of two helpers, which look the id up in the session map
 * and run the lambda on the session found. Methods that return a value go through withSession and
 * name the answer for an id without a session; those that return nothing go through onSession,
 * which then does nothing. The class has no fields of its own, so the state lives in the sessions.
 */
#include "clwdll/SessionRootWindowAccess.h"

#include "clwdll/Session_c.h"

namespace {

// The session's answer, or the fallback without a session.
template <class Answer, class Fallback>
auto withSession(unsigned int sessionId, Answer const& answer, Fallback fallback)
{
    // The counted pointer holds a reference until the answer has been worked out, so the session
    // is not destroyed during the call. The map's lock is already free by then.
    CS_RCPtr<Session_c*> session = Session_c::lookup(sessionId);
    return session ? answer(*session) : fallback;
}

// Calls the operation on the session when there is one.
template <class Operation>
void onSession(unsigned int sessionId, Operation const& operation)
{
    if (CS_RCPtr<Session_c*> session = Session_c::lookup(sessionId))
        operation(*session);
}

} // namespace

SDL_Window* SessionRootWindowAccess::GetRootWindow(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.GetRootWindow(); }, static_cast<SDL_Window*>(nullptr));
}

// Without a session the rectangle is left as the caller passed it, so the caller must give it a
// value first.
void SessionRootWindowAccess::GetRootWindowRect(DCRect* rect, unsigned int sessionId)
{
    onSession(sessionId, [rect](Session_c& s) { s.GetRootWindowRect(rect); });
}

void SessionRootWindowAccess::SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width,
                                                unsigned int height)
{
    onSession(sessionId, [&](Session_c& s) { s.SetRootWindowRect(x, y, width, height); });
}

void SessionRootWindowAccess::ResetRootWinWindowRect(unsigned int sessionId)
{
    onSession(sessionId, [](Session_c& s) { s.ResetScreenData(); });
}

void SessionRootWindowAccess::GetRootWinScreenRect(DCRect* rect, unsigned int sessionId)
{
    onSession(sessionId, [rect](Session_c& s) {
        rect->left = s.GetVirtualDesktopLeft();
        rect->top = s.GetVirtualDesktopTop();
        // Right and bottom are exclusive: left -1920 with width 3840 gives right 1920.
        // SessionWindowOptions::rootWindowRect, by contrast, gives inclusive edges.
        rect->right = s.GetVirtualDesktopLeft() + s.GetVirtualDesktopWidth();
        rect->bottom = s.GetVirtualDesktopTop() + s.GetVirtualDesktopHeight();
    });
}

void SessionRootWindowAccess::GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text)
{
    onSession(sessionId, [text](Session_c& s) { s.GetKeyboardLayoutText(text); });
}

bool SessionRootWindowAccess::IsClientSideIMEEnabled(unsigned int sessionId)
{
    // The setting has three states in SessionWindowOptions: 1 is on, 0 is off and -1 is not yet
    // decided; the last two both answer false.
    return withSession(sessionId, [](Session_c& s) { return s.GetIMESetting() == 1; }, false);
}

bool SessionRootWindowAccess::IsPlugin(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsPlugin(); }, false);
}

bool SessionRootWindowAccess::IsFramed(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsFramed(); }, false);
}

bool SessionRootWindowAccess::IsLooseWindows(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsLooseWindows(); }, false);
}

void SessionRootWindowAccess::SetScreenOnly(unsigned int sessionId, bool screenOnly)
{
    onSession(sessionId, [screenOnly](Session_c& s) { s.SetScreenOnly(screenOnly); });
}

unsigned long long SessionRootWindowAccess::GetEmbeddingWindowHandle(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.GetEmbeddingWindowHandle(); }, 0ull);
}

bool SessionRootWindowAccess::IsScreenOnly(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsScreenOnly(); }, false);
}

bool SessionRootWindowAccess::IsBackingStore(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsBackingStore(); }, true);
}

bool SessionRootWindowAccess::IsMouseCompression(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsMouseCompression(); }, true);
}

bool SessionRootWindowAccess::IsScaleOnResize(unsigned int sessionId)
{
    return withSession(sessionId, [](Session_c& s) { return s.IsScaleOnResize(); }, true);
}

bool SessionRootWindowAccess::bUseMultiMonitors(unsigned int sessionId)
{
    // No session answers true here, although SessionWindowOptions::multiMonitor starts out false.
    return withSession(sessionId, [](Session_c& s) { return s.IsMultiMonitor(); }, true);
}
