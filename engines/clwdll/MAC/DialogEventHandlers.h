#pragma once
// The session shell's dialogs as the main loop serves them: session-component code 1 shows the
// connection dialog that the event carries, code 2 the security alert it carries, code 3 shows or
// closes the reconnect box.

// Installs the three handlers in the session-event table. Main thread, before the session thread
// starts.
void installDialogEventHandlers();
