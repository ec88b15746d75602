#pragma once
// A host cursor shown as an SDL cursor: the host's picture, the invisible cursor or a system
// shape. The SDL cursor is owned; the last one set is the process's current cursor.

#include "dc/DCCursor.h"

struct SDL_Cursor;

// The SDL cursor set last by any session (null before the first), which the windows show.
extern SDL_Cursor* pCurrentCursor;

class CursorSDL : public DCCursor {
public:
    explicit CursorSDL(unsigned int sessionId) : DCCursor(sessionId) {}
    ~CursorSDL() override;

    bool destroy() override;
    // Always true: a picture SDL refuses becomes the arrow (the invisible cursor the crosshair).
    bool initialize(AbstractgfxSurface* first, AbstractgfxSurface* second, short hotX, short hotY,
                    DCStandardCursorId kind) override;
    bool set() override;

    SDL_Cursor* getSDLCursor() const { return m_cursor; }

private:
    SDL_Cursor* m_cursor = nullptr;
};
