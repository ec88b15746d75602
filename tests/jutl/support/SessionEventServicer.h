#pragma once
// Stands in for the program's main loop in headless tests: a thread that pops session-component
// events, answers message boxes with a chosen button instead of showing them, and services
// reconnect-box requests. Needs SDL's events subsystem and the registered event types.

#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SessionEventServicer {
public:
    // The last box the servicer answered.
    struct Box {
        Uint32 flags = 0;
        std::string title;
        std::string message;
        std::vector<SDL_MessageBoxButtonData> buttons;
        std::vector<std::string> buttonTexts;
    };

    // chosenButton: the id stored as the answer (-1: closed without a button).
    explicit SessionEventServicer(int chosenButton);
    // Stops the thread (through an SDL_QUIT event) and joins it.
    ~SessionEventServicer();
    SessionEventServicer(const SessionEventServicer&) = delete;
    SessionEventServicer& operator=(const SessionEventServicer&) = delete;

    // Waits (up to ms) until count reconnect requests have been serviced in all.
    bool waitForReconnectRequests(int count, unsigned int ms);
    int answeredBoxes();
    Box lastBox();

private:
    void run();
    int answer(const SDL_MessageBoxData* box, int* buttonId);

    int m_chosenButton;
    std::mutex m_lock;
    int m_answered = 0;
    int m_reconnects = 0;
    Box m_lastBox;
    Signal m_reconnected;
    std::thread m_thread;
};
