#pragma once
// Tells the user about a connection setback (a failed or dropped connection) in a message box
// whose caption and text come from the localized strings by message id.

// Clears status bit 0x02; when the message's text is a single blank shows nothing and returns 6
// for a box type with flag 4 (Yes/No) and 1 otherwise. Otherwise fills the text with the
// message's arguments (host, port and the text of contactId; see SetbackArguments), the caption
// (the text of IDS_HOST_MSG2, a single blank staying one) with the product name, shows the box
// on the main thread (VL_MessageBox, waiting for the answer), sets status bit 0x02 and returns
// the answer: 1 (OK), 6 (Yes) or 7 (No). A text whose conversions do not fit its arguments is
// shown as it stands.
int reactToConnectionSetback(unsigned long messageId, unsigned long contactId, unsigned long boxType,
                             const char* host, int port, unsigned long& status);
