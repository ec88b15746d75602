/*
 * Finds the session that input belongs to and forwards keys, pointer moves and window requests to
 * its display component. Each send tests the session first, so an empty target from current() can
 * be used without a check.
 */
#include "dc/SDL/InputTarget.h"

#include <cstdint>

#include "dc/DCTickSource.h"
#include "dc/DisplayClient.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"

InputTarget::InputTarget(SessionData* session, DisplayClient* component) : m_session(session), m_component(component) {}

InputTarget InputTarget::current()
{
    GlobalData* data = GlobalData::findGlobalData();
    if (eventSessionId == 0 || data == nullptr)
        return InputTarget();
    SessionData* session = data->findSessionData(eventSessionId);
    if (session == nullptr || session->getDisplayComponent() == nullptr)
        return InputTarget();
    return InputTarget(session, session->getDisplayComponent());
}

// Dereferences the session, so callers test it first. The cast keeps the difference modulo 2^32.
unsigned long InputTarget::eventTime() const
{
    return static_cast<std::uint32_t>(DCTickCount() - m_session->getTimeStamp(m_component));
}

void InputTarget::sendKey(long code, unsigned char flags, bool flush) const
{
    if (m_session != nullptr)
        m_component->onKeyChange(code, flags, eventTime(), flush);
}

void InputTarget::sendKeyPair(long code, unsigned char flags) const
{
    // Only the release flushes; flushing the press as well would let the two halves travel
    // separately.
    sendKey(code, flags, false);
    sendKey(code, static_cast<unsigned char>(flags | kReleased), true);
}

void InputTarget::sendPointer(long x, long y, int buttons) const
{
    if (m_session != nullptr)
        m_component->onPointerChange(x, y, buttons, eventTime());
}

void InputTarget::sendWindowRequest(unsigned long windowId, DCWindowsRequestId request) const
{
    if (m_session != nullptr)
        m_component->onWindowRequest(windowId, request);
}
