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
};

// The type each message is recorded with.
unsigned int messageType(int id);

// Records the message with its type and responds to it.
void CLIPBOARD_LogMessage(int id);
void CLIPBOARD_LogMessage(int id, unsigned int type);

// Thrown inside the component to end an operation with a message.
struct ClipboardFailure {
    int message;
};

}  // namespace clipboard
