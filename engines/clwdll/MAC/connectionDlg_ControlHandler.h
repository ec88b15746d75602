#pragma once
// The connection dialog's button target and window delegate.

namespace ui {
class Button;
}

class connectionDlg_ControlHandler {
public:
    // Both buttons' action: "CANCEL" cancels, "CONNECT" connects (connectionDlg's outcomes).
    static void buttonClicked(ui::Button& sender);
    // The window is closing, whatever the cause.
    void windowWillClose();
};
