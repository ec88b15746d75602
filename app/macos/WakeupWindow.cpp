#include "app/macos/WakeupWindow.h"

WakeupWindow::WakeupWindow()
    : m_window(SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY))
{
}

WakeupWindow::~WakeupWindow()
{
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
}
