#pragma once
// A host cursor of one session. The cursor manager keeps them by the host's ids; each kind
// (software, SDL) fills destroy, initialize and set.

class AbstractgfxSurface;

// The host's cursor kinds: 14 a cursor made from the host's surfaces, 15 the invisible cursor;
// the others name standard shapes (1 the arrow).
using DCStandardCursorId = int;

class DCCursor {
public:
    static constexpr DCStandardCursorId Arrow = 1;
    static constexpr DCStandardCursorId FromSurfaces = 14;
    static constexpr DCStandardCursorId Invisible = 15;

    explicit DCCursor(unsigned int sessionId) : m_sessionId(sessionId) {}
    virtual ~DCCursor() = default;
    DCCursor(const DCCursor&) = delete;
    DCCursor& operator=(const DCCursor&) = delete;

    virtual bool operator==(const DCCursor& other) const { return isEqual(other); }
    // Frees what the kind made; the cursor is deleted afterwards.
    virtual bool destroy() = 0;
    // Makes the picture from the surfaces (not kept) or the standard shape.
    virtual bool initialize(AbstractgfxSurface* first, AbstractgfxSurface* second, short hotX, short hotY,
                            DCStandardCursorId kind) = 0;
    virtual bool isCurrentCursor() const { return true; }
    // Shows this cursor on screen.
    virtual bool set() = 0;
    // Cursors of the same session are equal.
    virtual bool isEqual(const DCCursor& other) const { return m_sessionId == other.m_sessionId; }

    unsigned int getSessionId() const { return m_sessionId; }

protected:
    unsigned int m_sessionId;
};
