#include "jutl/SDL/VL_MessageBox.h"

#include "jutl/SDL/MessageBoxRequests.h"
#include "jutl/SDL/TiedMessageBox.h"
#include "jutl/SDL/UserEvents.h"

#include <cstring>

namespace {

constexpr int kFlagYesNo = 4;

const char* orWarning(const char* text)
{
    return text != nullptr && *text != '\0' ? text : "Warning";
}

bool postSessionEvent(Sint32 code, void* request)
{
    if (!VL_UserEventTypesRegistered())
        return false;
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = code;
    event.user.data1 = request;
    event.user.data2 = nullptr;
    return SDL_PushEvent(&event) == 1;
}

// Posts the box to the main thread and waits until it has answered; buttonId stays as it is
// when the request could not be posted, and once the program's end has ended the boxes (the
// main loop may serve nothing more).
void askMainThread(const SDL_MessageBoxData& box, int* buttonId)
{
    if (VL_TiedMessageBoxesEnding())
        return;
    SDL_mutex* lock = SDL_CreateMutex();
    SDL_cond* condition = SDL_CreateCond();
    if (lock != nullptr && condition != nullptr) {
        VL_MessageBoxRequest request{&box, buttonId, lock, condition, false};
        // Locked before posting, so that the main thread's signal cannot come too early.
        SDL_LockMutex(lock);
        if (postSessionEvent(SessionEventMessageBox, &request)) {
            while (!request.done)
                SDL_CondWait(condition, lock);
        }
        SDL_UnlockMutex(lock);
    }
    SDL_DestroyCond(condition);
    SDL_DestroyMutex(lock);
}

} // namespace

extern "C" int VL_MessageBox(const char* title, const char* text, int flags)
{
    const bool yesNo = (flags & kFlagYesNo) != 0;
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {0, 0, "NO"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "YES"},
    };
    const SDL_MessageBoxButtonData okButton[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                                 nullptr,
                                 orWarning(title),
                                 orWarning(text),
                                 yesNo ? 2 : 1,
                                 yesNo ? yesNoButtons : okButton,
                                 nullptr};
    int buttonId = -1;
    if (VL_IsMainThread())
        VL_ShowTiedMessageBox(&box, &buttonId);
    else
        askMainThread(box, &buttonId);
    if (!yesNo)
        return 1;
    // A question that the program's end took off the screen was not answered by the user: the
    // program ends, and nothing goes on as if the user had said yes.
    if (buttonId == -1 && VL_TiedMessageBoxesEnding())
        return 7;
    return buttonId == 0 ? 7 : 6;
}

extern "C" void VL_ReconnectMessageBox(int show, const char* text, int* counter, int maximum)
{
    auto* request = new VL_ReconnectBoxRequest{show, text != nullptr ? SDL_strdup(text) : nullptr, counter, maximum};
    if (!postSessionEvent(SessionEventReconnectBox, request)) {
        SDL_free(request->text);
        delete request;
    }
}
