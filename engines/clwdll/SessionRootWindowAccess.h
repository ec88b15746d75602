#pragma once
// The display's accessors of a session's window mode, root window, desktop and options by
// session id, over the session map; an id without a session gives the display's no-session
// answers.

#include "dc/RootWin.h"

class SessionRootWindowAccess : public IRootWindowAccess {
public:
    SDL_Window* GetRootWindow(unsigned int sessionId) override;
    unsigned long long GetEmbeddingWindowHandle(unsigned int sessionId) override;
    void GetRootWindowRect(DCRect* rect, unsigned int sessionId) override;
    void SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height) override;
    void ResetRootWinWindowRect(unsigned int sessionId) override;
    void GetRootWinScreenRect(DCRect* rect, unsigned int sessionId) override;
    void GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text) override;
    bool IsClientSideIMEEnabled(unsigned int sessionId) override;
    bool IsPlugin(unsigned int sessionId) override;
    bool IsFramed(unsigned int sessionId) override;
    bool IsLooseWindows(unsigned int sessionId) override;
    void SetScreenOnly(unsigned int sessionId, bool screenOnly) override;
    bool IsScreenOnly(unsigned int sessionId) override;
    bool IsBackingStore(unsigned int sessionId) override;
    bool IsMouseCompression(unsigned int sessionId) override;
    bool IsScaleOnResize(unsigned int sessionId) override;
    bool bUseMultiMonitors(unsigned int sessionId) override;
};
