#pragma once
// The display's only way to a session's window mode, root window, virtual desktop and display
// options, by session id. The session shell installs its implementation of IRootWindowAccess;
// until it has (and for ids it does not know) the functions give their no-session answers.

#include "dc/DCTypes.h"

struct SDL_Window;

class IRootWindowAccess {
public:
    virtual ~IRootWindowAccess() = default;

    virtual SDL_Window* GetRootWindow(unsigned int sessionId) = 0;
    // The window of another program that the session is shown in ("-WinHandle", an X11 window
    // id as given); 0 for none.
    virtual unsigned long long GetEmbeddingWindowHandle(unsigned int sessionId) = 0;
    // The root window rectangle with inclusive right and bottom; untouched without a session.
    virtual void GetRootWindowRect(DCRect* rect, unsigned int sessionId) = 0;
    virtual void SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height) = 0;
    virtual void ResetRootWinWindowRect(unsigned int sessionId) = 0;
    // The virtual desktop with exclusive right and bottom; untouched without a session.
    virtual void GetRootWinScreenRect(DCRect* rect, unsigned int sessionId) = 0;
    // Copies the 260 wide characters of the layout text; untouched without a session.
    virtual void GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text) = 0;
    virtual bool IsClientSideIMEEnabled(unsigned int sessionId) = 0;
    virtual bool IsPlugin(unsigned int sessionId) = 0;
    virtual bool IsFramed(unsigned int sessionId) = 0;
    virtual bool IsLooseWindows(unsigned int sessionId) = 0;
    virtual void SetScreenOnly(unsigned int sessionId, bool screenOnly) = 0;
    virtual bool IsScreenOnly(unsigned int sessionId) = 0;
    virtual bool IsBackingStore(unsigned int sessionId) = 0;
    virtual bool IsMouseCompression(unsigned int sessionId) = 0;
    virtual bool IsScaleOnResize(unsigned int sessionId) = 0;
    virtual bool bUseMultiMonitors(unsigned int sessionId) = 0;
};

// Installs the shell's accessors (null removes them); returns the ones it replaced. The object
// is not owned and must outlive its installation.
IRootWindowAccess* SetRootWindowAccess(IRootWindowAccess* access);

SDL_Window* GetRootWindow(unsigned int sessionId);
unsigned long long GetEmbeddingWindowHandle(unsigned int sessionId);
void GetRootWindowRect(DCRect* rect, unsigned int sessionId);
void SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height);
void ResetRootWinWindowRect(unsigned int sessionId);
void GetRootWinScreenRect(DCRect* rect, unsigned int sessionId);
void GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text);
bool IsClientSideIMEEnabled(unsigned int sessionId);
bool IsPlugin(unsigned int sessionId);
bool IsFramed(unsigned int sessionId);
bool IsLooseWindows(unsigned int sessionId);
void SetScreenOnly(unsigned int sessionId, bool screenOnly);
bool IsScreenOnly(unsigned int sessionId);
bool IsBackingStore(unsigned int sessionId);
bool IsMouseCompression(unsigned int sessionId);
bool IsScaleOnResize(unsigned int sessionId);
bool bUseMultiMonitors(unsigned int sessionId);
