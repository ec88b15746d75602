#pragma once
// The clipboard module's messages: ids, their situation types, and how they are recorded (a
// situation of module 0x80000010 on the default monitor, responded to at once).

namespace clipboard {

constexpr long Module = 0x80000010;
constexpr unsigned int Warning = 0x40000002;
constexpr unsigned int Error = 0x4000000A;

enum Message : int {
    DataNeverPrepared = 22005,
    ReadEndedEarly = 22006,
    ReplyTooLong = 22007,
    OffsetNotBelowTotal = 22008,
    PreparedDataReplaced = 22009,
    OwnerRefused = 22010,
    OtherFailure = 22021,
    NoPasteboardSide = 22039,
    ArgumentMissing = 22040,
    NoChannel = 22041,
    FormatsRefusedOrNoMemory = 22050,
    EmptyFormatList = 22051,
    FunctionEntry = 22062,
    FunctionExit = 22063,
};

// The type each message is recorded with.
unsigned int messageType(int id);

// Each records a situation of the module on the default monitor and responds to it.
// The message with its type.
void CLIPBOARD_LogMessage(int id);
void CLIPBOARD_LogMessage(int id, unsigned int type);
// The message with a number ("%d").
void CLIPBOARD_LogMessageWithArg(int id, int value, unsigned int type);
// Message 3013 with the text ("%s").
void CLIPBOARD_LogMessageString(wchar_t const* text, unsigned int type);
// Messages 22062 and 22063 (type 0x40000002) with a function's name ("%s"); a null name is
// refused by throwing the int 1.
void CLIPBOARD_LogFunctionEntry(wchar_t const* name);
void CLIPBOARD_LogFunctionExit(wchar_t const* name);

// Thrown inside the component to end an operation with a message.
struct ClipboardFailure {
    int message;
};

}  // namespace clipboard
