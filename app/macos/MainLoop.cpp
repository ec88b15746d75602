/*
 * Takes events one at a time from the wait and routes each to a single consumer: the toolkit
 * first, then the owner of its user event type, then a display slot. The session starts from here
 * too, when the application event arrives, so it cannot start before the loop runs. Quit events
 * never reach a handler; run ends on one, while serveUntil discards them.
 */
#include "app/macos/MainLoop.h"

#include "cs/component/CS_ChannelProcessorSDL.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/app/VL_ApplicationDelegate.h"
#include "platform/ui/Events.h"
#include "platform/x11/WindowGoneWatch.h"

#include <algorithm>

namespace {

void callSlot(void (*slot)(SDL_Event const&), SDL_Event const& event)
{
    if (slot != nullptr)
        slot(event);
}

bool isType(SDL_Event const& event, int type)
{
    return event.type == static_cast<Uint32>(type);
}

} // namespace

// The upkeep captures this, so the loop must stay where it was built. The handlers are held by
// reference and must outlive it.
MainLoop::MainLoop(SessionStarter startSession, int argc, char** argv, EventHandlerSlots const& handlers,
                   EventWait wait)
    : m_startSession(std::move(startSession)), m_argc(argc), m_argv(argv), m_handlers(handlers), m_wait(std::move(wait))
{
    // The destroy notices of windows that other X clients destroyed pass while SDL waits, as no
    // event of the queue: their owners are told before each wait, and the wake-up window is made
    // anew after a loss.
    m_wait.beforeEachWait([this] {
        x11::WindowGoneWatch::serveGoneWindows();
        m_wakeup.renewAfterLosses();
    });
}

bool MainLoop::dispatch(SDL_Event const& event)
{
    if (event.type == SDL_QUIT)
        return false;
    handle(event);
    // Checked after the event was handled, since handling may be what closed the window. The quit
    // is queued rather than returned, so events already in the queue are still dispatched before
    // the loop ends.
    if (m_wakeup.takeLastWindowClosed()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return true;
}

void MainLoop::handle(SDL_Event const& event)
{
    if (ui::handleEvent(event))
        return;
    // The user event types are compared one by one because they are registered at start-up and so
    // cannot be case labels.
    if (isType(event, ApplicationComponentEventId)) {
        if (event.user.code == 0)
            startSession();
    } else if (isType(event, ChannelProcessorEventId)) {
        CS_ChannelProcessorSDL::processEvent(event);
    } else if (isType(event, SessionComponentEventId)) {
        VL_ServiceSessionComponentEvent(event);
    } else if (isType(event, DisplayComponentEventId)) {
        callSlot(m_handlers.displayComponentEvent, event);
    } else {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
            callSlot(m_handlers.keyEvent, event);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            callSlot(m_handlers.mouseEvent, event);
            break;
        case SDL_WINDOWEVENT:
            callSlot(m_handlers.windowEvent, event);
            break;
        case SDL_DISPLAYEVENT:
            callSlot(m_handlers.screensChanged, event);
            break;
        default:
            break;
        }
    }
}

bool MainLoop::run()
{
    SDL_Event event;
    while (m_wait.next(event)) {
        if (!dispatch(event))
            return true;
    }
    return false;
}

bool MainLoop::serveUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    // Waits on SDL directly instead of through m_wait: after a signal, the pending check there
    // answers with a quit on every call, and no queued event would get through. The short slice
    // lets done() be seen soon even when no event arrives; with 7 ms left, the wait is 7 ms.
    constexpr std::chrono::milliseconds Slice{20};
    const auto deadline = std::chrono::steady_clock::now() + bound;
    SDL_Event event;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min(left, Slice).count())) == 1 && event.type != SDL_QUIT)
            dispatch(event);
    }
    return true;
}

void MainLoop::startSession()
{
    // A null list from the delegate selects main's own arguments, and the count is replaced with
    // it so that the two always match.
    int count = 0;
    char** arguments = getCommandlineOptionsFromDelegate(&count);
    if (arguments == nullptr) {
        count = m_argc;
        arguments = m_argv;
    }
    if (m_startSession)
        m_startSession(count, arguments);
}
