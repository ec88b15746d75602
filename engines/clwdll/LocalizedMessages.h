#pragma once
// The shell's setback messages: their ids, the localized-string keys they are looked up by, and
// the arguments each message's text is filled with.

// Message and second-text ids.
enum SetbackMessageId : unsigned int {
    IDS_CONNECTION_BROKEN_1 = 30037,
    IDS_CONNECTION_BROKEN_2 = 30038,
    IDS_CONNECTION_FAILED = 30039,
    IDS_CONNECTION_FAILED_MULTI = 30040,
    IDS_CONNECTION_SSL_UNSUPPORTED = 30041,
    IDS_CONTACT = 30042,
    IDS_HOST_MSG2 = 30044,
    IDS_QUERY_TRY_TO_RECONNECT_1 = 30050,
    IDS_QUERY_TRY_TO_RECONNECT_2 = 30051,
    IDS_SERVER_ADDR = 30052,
    IDS_SERVER_NR = 30053,
    IDS_SERVER_SPCFR_MISSING = 30054,
    IDS_VER_MISMATCH = 30057,
};

// What a message's text receives, in order.
enum class SetbackArguments {
    None,               // shown as it stands
    Contact,            // %s
    HostContact,        // %s %s
    HostPortContact,    // %s %d %s
    ProductName,        // %s (the caption)
};

// The key of an id (null for an id without one) and its arguments (None for such an id).
const char* setbackMessageKey(unsigned int id);
SetbackArguments setbackMessageArguments(unsigned int id);

// The localized text of the id into dst: at most len - 1 bytes (cut before a character that
// does not fit) and a terminator; empty for an id without a key or a len of 1 or less; a key
// without a text gives the key (the table's rule). Returns dst (null for a null dst).
const char* getLocalizedString(unsigned int id, char* dst, unsigned int len);
