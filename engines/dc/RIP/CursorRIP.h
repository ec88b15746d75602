#pragma once
// The software cursor: a cursor without a picture, for sessions shown nowhere.

#include "dc/DCCursor.h"

class CursorRIP : public DCCursor {
public:
    explicit CursorRIP(unsigned int sessionId) : DCCursor(sessionId) {}

    bool destroy() override { return true; }
    bool initialize(AbstractgfxSurface*, AbstractgfxSurface*, short, short, DCStandardCursorId) override
    {
        return true;
    }
    bool set() override { return true; }
};
