#pragma once
// The session's keyboard: finds the user's keyboard layout, reads the key mapping file for it
// (once per process) and keeps what it read: the host keyboard layout identifier reported to the
// host, the key mapping table, the modifier masks and the modifier keys' codes. Every report goes
// to SDL's log, each line starting with "kbd    ". All state but the two per-session values is
// static; main thread only.

#include <SDL2/SDL_keyboard.h>

#include <string>

#include "dc/AbstractDCKeyboard.h"
#include "dc/KeyMappingTable.h"

class KeyMappingFile;

class KeyboardMAC : public AbstractDCKeyboard {
public:
    KeyboardMAC() = default;

    int getKeyStates() const { return m_keyStates; }
    void setKeyStates(int states) { m_keyStates = states; }
    int getDelayAltState() const { return m_delayAltState; }
    void setDelayAltState(int state) { m_delayAltState = state; }

    // Takes the application name from the brander, reads the diagnostic level, detects the
    // layout and loads its key mapping file; runs once per process, later calls return at once.
    // Always true: whatever fails falls back to built-in values.
    static bool setupKeyMappingFile();
    // Fills layoutText (DCSystemInfo::LayoutTextLength wide characters) with the session's
    // keyboard layout text from the command line and layoutId (DCSystemInfo::LayoutIdLength) with
    // the host keyboard layout identifier, cut to fit, terminated. True.
    static bool initializeKeyboard(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId);
    // (scan code << 8) | virtual key of the plain state of the modifier's row of the current
    // table, for the modifier flags 0x10000 (left Shift) to 0x200000 (right Control); else 0.
    static unsigned int GetToggleScanVKcode(unsigned int modifier);
    // Translates nothing: false, both outputs untouched.
    static bool MACKeysymToWindowsScanVKcodes(SDL_Keysym keysym, unsigned char& scanCode, unsigned char& virtualKey);
    // The identifier of the selected keyboard input source, "org.xkb.<first layout>" from the X
    // server's keyboard rules, as ASCII into name (at most size bytes with the terminator); empty
    // without a display or rules.
    static void getInputName(char* name, int size);

    // The steps of the setup.
    // The client module's name for the brander warnings, from the brander's string 29.
    static void initBrandableStrings();
    // m_layout from CLIENT_KBD_LAYOUT, else the input source identifier's last part, else "US".
    static void detectKeyboard();
    // m_keyMappingFilePathName from CLIENT_KBD_FILE, else CLIENT_KBD_FILE_ROOT/kbd/<layout>.kbm,
    // else the resource <layout>.kbm; unchanged when none of them gives a path.
    static void getKeyMappingFilePathName();
    // Reads the file at the path found (falling back to the built-in US table).
    static void loadKeyMappingFile();

    static const KeyMappingTable m_builtin_us_KeyMappingTable;

private:
    static KeyMappingFile& keyMappingFile();

    int m_keyStates = 0;
    int m_delayAltState = 0;

    static bool m_bOutputFileNameInfo;
    static bool m_bOutputFileParcingInfo;
    static bool m_bOutputKeyInfo;
    static const char* const m_pbr_KBD_FILE;
    static const char* const m_pbr_KBD_FILE_ROOT;
    static const char* const m_pbr_KBD_LAYOUT;
    static const char* const m_pbr_KBD_INFO_LVL;
    static std::string m_pbr_clientAppName;
    static std::string m_layout;
    static std::string m_keyMappingFilePathName;
};
