#include "app/macos/ConnectionDialogSlot.h"

#include <SDL2/SDL_events.h>

namespace {

// Answers Cancel: pushes the quit event and gives no address.
class CancellingConnectionDialog final : public SessionConnectionDialog {
public:
    void init(char**, int) override {}
    bool waitForDlg() override
    {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return false;
    }
    const char* getServerAddress() override { return ""; }
};

} // namespace

std::unique_ptr<SessionConnectionDialog> makeConnectionDialog()
{
    return std::make_unique<CancellingConnectionDialog>();
}
