/*
 * Runs a thread that takes events off SDL's queue until a quit event or a failed wait, and answers
 * message boxes with one fixed button id. The thread writes the counters and the last box under a
 * lock; tests read copies under the same lock, or sleep on a signal set after each serviced
 * reconnect request.
 */
#include "SessionEventServicer.h"

#include "jutl/LookAlikes.h"

#include <cstring>

// The thread starts inside the initializer list. This works because m_thread is declared last, so
// the lock, counters and signal that run() uses already exist.
SessionEventServicer::SessionEventServicer(int chosenButton)
    : m_chosenButton(chosenButton), m_thread([this] { run(); })
{
}

SessionEventServicer::~SessionEventServicer()
{
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    m_thread.join();
}

void SessionEventServicer::run()
{
    const VL_MessageBoxShower shower = [this](const SDL_MessageBoxData* box, int* buttonId) {
        return answer(box, buttonId);
    };
    SDL_Event event;
    while (SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT) {
        const bool reconnect = event.type == static_cast<Uint32>(SessionComponentEventId)
                               && event.user.code == SessionEventReconnectBox;
        if (VL_ServiceSessionComponentEvent(event, shower) && reconnect) {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_reconnects;
            m_reconnected.set();
        }
    }
}

int SessionEventServicer::answer(const SDL_MessageBoxData* box, int* buttonId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_answered;
    m_lastBox = Box{box->flags, box->title, box->message, {}, {}};
    // The copied button structs still point at the caller's text, so each text is also kept as a
    // string of its own.
    for (int i = 0; i < box->numbuttons; ++i) {
        m_lastBox.buttons.push_back(box->buttons[i]);
        m_lastBox.buttonTexts.emplace_back(box->buttons[i].text);
    }
    *buttonId = m_chosenButton;
    return 0;
}

bool SessionEventServicer::waitForReconnectRequests(int count, unsigned int ms)
{
    const unsigned long long deadline = GetTickCount() + ms;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_reconnects >= count)
                return true;
            // Reset under the lock, after the count was found too low: a request counted later
            // sets the signal again and cannot be missed.
            m_reconnected.reset();
        }
        const unsigned long long now = GetTickCount();
        if (now >= deadline || m_reconnected.wait(static_cast<unsigned int>(deadline - now)) != WAIT_OBJECT_0)
            return false;
    }
}

int SessionEventServicer::answeredBoxes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answered;
}

SessionEventServicer::Box SessionEventServicer::lastBox()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastBox;
}
