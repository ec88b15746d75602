#include "app/macos/EventHandlerSlots.h"

EventHandlerSlots const& eventHandlerSlots()
{
    static constexpr EventHandlerSlots slots{nullptr, nullptr, nullptr, nullptr, nullptr};
    return slots;
}
