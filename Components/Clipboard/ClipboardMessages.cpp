/*
 * Records the clipboard module's messages as situations on the default monitor. Callers give an
 * id, with a type or with the one looked up here, and optionally one argument; each situation is
 * then responded to before the call returns. With no default monitor the message is dropped
 * silently.
 */
#include "Components/Clipboard/ClipboardMessages.h"

#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace clipboard {

unsigned int messageType(int id)
{
    switch (id) {
    case DataNeverPrepared:
    case ReplyTooLong:
    case PreparedDataReplaced:
    case OwnerRefused:
        return Error;
    // Ids not listed above, unknown ones included, count as warnings, so a new error id needs its
    // own case.
    default:
        return Warning;
    }
}

void CLIPBOARD_LogMessage(int id)
{
    CLIPBOARD_LogMessage(id, messageType(id));
}

namespace {

// Records the situation with the format and its one argument, then responds to it.
template <class Argument>
void record(unsigned int type, int id, wchar_t const* format, Argument argument)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (!monitor)
        return;
    monitor->recordSituation(type, Module, id, format, argument);
    monitor->respondToSituation(true);
}

void logFunction(int id, wchar_t const* name)
{
    // Checked before the monitor is fetched, so a null name throws even when nothing would be
    // recorded.
    if (name == nullptr)
        throw 1;
    record(Warning, id, L"%s", name);
}

}  // namespace

void CLIPBOARD_LogMessage(int id, unsigned int type)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (!monitor)
        return;
    // No format is passed because the id alone carries the message.
    monitor->recordSituation(type, Module, id, nullptr);
    monitor->respondToSituation(true);
}

void CLIPBOARD_LogMessageWithArg(int id, int value, unsigned int type)
{
    record(type, id, L"%d", value);
}

void CLIPBOARD_LogMessageString(wchar_t const* text, unsigned int type)
{
    // An empty string replaces null, which must not reach "%s".
    record(type, static_cast<int>(corvane::msg::TextMessage), L"%s", text != nullptr ? text : L"");
}

void CLIPBOARD_LogFunctionEntry(wchar_t const* name)
{
    logFunction(FunctionEntry, name);
}

void CLIPBOARD_LogFunctionExit(wchar_t const* name)
{
    logFunction(FunctionExit, name);
}

}  // namespace clipboard
