#pragma once
// Process singleton that owns the client log file and serialises every write to it.

class ClientLogManager {
public:
    // The installed manager, or null before initialisation and after shutdown.
    static ClientLogManager* getManager();

    // One entry each; dropped without a manager. The text ends with its own newline.
    static void logMessage(const wchar_t* text);
    static void logMessage(const char* text);
    // One entry with the prefix "Failed to send the following to the host for logging: ".
    static void logProgMonMessage(const wchar_t* text);
};
