#include "Components/Clipboard/ClipboardMessages.h"

#include "cs/CS_ProgramMonitor.h"

namespace clipboard {

unsigned int messageType(int id)
{
    switch (id) {
    case DataNeverPrepared:
    case ReplyTooLong:
    case PreparedDataReplaced:
    case OwnerRefused:
        return Error;
    default:
        return Warning;
    }
}

void CLIPBOARD_LogMessage(int id)
{
    CLIPBOARD_LogMessage(id, messageType(id));
}

void CLIPBOARD_LogMessage(int id, unsigned int type)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (!monitor)
        return;
    monitor->recordSituation(type, Module, id, nullptr);
    monitor->respondToSituation(true);
}

}  // namespace clipboard
