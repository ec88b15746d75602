#pragma once
// Makes the pasteboard side that a clipboard component owns: the desktop's (ClipboardClientMAC)
// unless a test installed another maker.

#include <memory>

class IGenericClipboard;

class ClipboardImplFactory {
public:
    using Maker = std::unique_ptr<IGenericClipboard> (*)();

    // Null when no pasteboard side can be made.
    static std::unique_ptr<IGenericClipboard> newClipboardImpl();
    // A null maker restores the desktop's.
    static void setMaker(Maker maker);
};
