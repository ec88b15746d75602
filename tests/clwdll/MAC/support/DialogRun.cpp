/*
 * Plays one showing of the connection dialog from two sides: a thread started by the constructor
 * calls init and waitForDlg, while the caller's thread handles events until a given condition
 * holds. The atomic m_returned is set after m_result, so whoever sees it true may read the result.
 * A run is ended by finish(), which joins the thread, or else by the destructor, which first
 * cancels the dialog.
 */
#include "tests/clwdll/MAC/support/DialogRun.h"

#include "clwdll/MAC/DialogEventHandlers.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Events.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/support/EventPolling.h"

#include <gtest/gtest.h>

#include <chrono>

DialogRun::DialogRun(ConnectionMACSDL& dialog, std::vector<std::string> argv)
    : m_dialog(dialog)
    , m_arguments(std::move(argv))
{
    for (auto& argument : m_arguments)
        m_argv.push_back(argument.data());
    // The closing null is not in the count given to init. The pointers lead into m_arguments,
    // which must not change from here on.
    m_argv.push_back(nullptr);
    m_session = std::thread([this] {
        m_dialog.init(m_argv.data(), static_cast<int>(m_arguments.size()));
        m_result = m_dialog.waitForDlg();
        m_returned = true;
    });
}

DialogRun::~DialogRun()
{
    // finish() has already joined the thread, so there is nothing to cancel.
    if (!m_session.joinable())
        return;
    // A test that stopped half-way: cancel whatever showing is under way.
    handleEventsUntil([this] {
        // Checked on each turn, because the window may open only after the destructor has begun.
        if (g_connectionDlg_nativeWindow)
            m_dialog.onCancel();
        return m_returned.load();
    });
    if (m_returned)
        m_session.join();
    else
        m_session.detach();
}

void DialogRun::handleOne(int timeoutMs)
{
    SDL_Event event;
    if (!nextEvent(event, timeoutMs))
        return;
    if (event.type == static_cast<Uint32>(SessionComponentEventId))
        VL_ServiceSessionComponentEvent(event);
    else if (event.type == SDL_QUIT)
        m_quit = true;
    else
        ui::handleEvent(event);
}

bool DialogRun::handleEventsUntil(std::function<bool()> const& done)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        handleOne(20);
    return done();
}

ui::Window& DialogRun::window()
{
    EXPECT_TRUE(handleEventsUntil([] { return g_connectionDlg_nativeWindow != nullptr; }));
    return *g_connectionDlg_nativeWindow;
}

bool DialogRun::finish()
{
    EXPECT_TRUE(handleEventsUntil([this] { return m_returned.load(); }));
    m_session.join();
    // waitForDlg pushed its quit before it returned: it is queued now unless it came by already.
    SDL_Event quit;
    if (SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) == 1)
        m_quit = true;
    return m_result;
}

void registerEventTypes()
{
    ASSERT_TRUE(VL_RegisterUserEventTypes());
    installDialogEventHandlers();
}
