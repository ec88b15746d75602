#pragma once
// Maker of one kind of cursor for the cursor managers; CursorFactory<Kind> serves every kind
// whose constructor takes the session id.

#include "dc/DCCursor.h"

class DCCursorFactory {
public:
    virtual ~DCCursorFactory() = default;
    // A new cursor of the session, owned by the caller until destroyCursor; null when none is made.
    virtual DCCursor* createCursor(unsigned int sessionId) = 0;
    // The cursor's destroy, then deletes it; what destroy returned (false for null).
    virtual bool destroyCursor(DCCursor* cursor) = 0;
};

template <typename Kind>
class CursorFactory : public DCCursorFactory {
public:
    DCCursor* createCursor(unsigned int sessionId) override { return new Kind(sessionId); }
    bool destroyCursor(DCCursor* cursor) override
    {
        if (cursor == nullptr)
            return false;
        const bool destroyed = cursor->destroy();
        delete cursor;
        return destroyed;
    }
};
