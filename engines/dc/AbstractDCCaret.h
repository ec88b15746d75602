#pragma once
// A host text caret. The graphics contexts hide every caret of the session while they draw on a
// window or the screen and show them again afterwards.

class AbstractWindow;

class AbstractDCCaret {
public:
    virtual ~AbstractDCCaret() = default;
    virtual bool createCaret(AbstractWindow* window, int left, int top, int right, int bottom, int x, int y,
                             unsigned int sessionId) = 0;
    virtual void setPosition(int x, int y) = 0;
    // False tells the object model to delete the caret.
    virtual bool setVisible(bool visible) = 0;
};
