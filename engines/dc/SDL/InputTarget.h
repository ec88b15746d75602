#pragma once
// The session that input events are applied to, the current event session, and the requests
// that carry them to its display component. Each request carries the milliseconds since the
// session's time stamp for the component (low 32 bits), taken when it is made. A target without
// a session (none current, or its state or component gone) sends nothing.

#include "dc/DCWindowsRequestId.h"

class DisplayClient;
class SessionData;

class InputTarget {
public:
    // Key request flags.
    static constexpr unsigned char kExtended = 0x01;
    static constexpr unsigned char kReleased = 0x02;
    static constexpr unsigned char kCharacter = 0x04;

    // The current event session's state and display component.
    static InputTarget current();
    // A session's state and component (neither null).
    InputTarget(SessionData* session, DisplayClient* component);

    explicit operator bool() const { return m_session != nullptr; }
    SessionData* session() const { return m_session; }
    DisplayClient* component() const { return m_component; }

    void sendKey(long code, unsigned char flags, bool flush) const;
    // The press (flags) without flush and the release (flags | 0x02) with it, so that the pair
    // travels together.
    void sendKeyPair(long code, unsigned char flags) const;
    void sendPointer(long x, long y, int buttons) const;
    void sendWindowRequest(unsigned long windowId, DCWindowsRequestId request) const;

private:
    InputTarget() = default;
    unsigned long eventTime() const;

    SessionData* m_session = nullptr;
    DisplayClient* m_component = nullptr;
};
