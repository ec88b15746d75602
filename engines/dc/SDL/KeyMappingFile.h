#pragma once
// Reads a .kbm key mapping file and keeps what it read: the host keyboard layout identifier,
// the version, the modifier masks, the modifier keys' codes and the key mapping table. Every
// warning goes to SDL's log; what is missing or malformed keeps its default, and a file without
// a usable table falls back to the built-in table given at construction.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "dc/KeyMappingTable.h"

class KeyMappingFile {
public:
    struct Version {
        int major = 3;
        int minor = 1;
        int revision = 1;
        int build = 1;
    };
    // Carbon event modifier flag layout.
    struct ModifierMasks {
        std::uint32_t numLock = 0x10000000;
        std::uint32_t capsLock = 0x400;
        std::uint32_t scrollLock = 0x10000000;
        std::uint32_t shift = 0x2200;
        std::uint32_t alt = 0x4800;
        std::uint32_t control = 0x9000;
    };
    // Rows of the key mapping table; always below 256.
    struct ModifierKeyCodes {
        std::uint32_t rightShift = 0xFA;
        std::uint32_t leftShift = 0xFB;
        std::uint32_t rightControl = 0xFC;
        std::uint32_t leftControl = 0xFD;
        std::uint32_t rightAlt = 0xFE;
        std::uint32_t leftAlt = 0xFF;
    };

    explicit KeyMappingFile(const KeyMappingTable& builtinTable);
    ~KeyMappingFile();
    KeyMappingFile(const KeyMappingFile&) = delete;
    KeyMappingFile& operator=(const KeyMappingFile&) = delete;

    // The parse lines ("kbd    Parsing file." and the section-by-section values) are logged
    // only when this is on; warnings always are.
    void setParseDiagnostics(bool on) { m_parseDiagnostics = on; }

    // Reads the file at path. Always leaves a usable table current: the file's, or the built-in
    // one after a fallback.
    void loadKeyMappingFile(const std::string& path);

    const std::string& windowsKeyboardLayout() const { return m_windowsKeyboardLayout; }
    const Version& version() const { return m_version; }
    const ModifierMasks& modifierMasks() const { return m_masks; }
    const ModifierKeyCodes& modifierKeyCodes() const { return m_keyCodes; }
    const KeyMappingTable& keyMappingTable() const { return *m_current; }
    bool usesBuiltinTable() const { return m_current == &m_builtinTable; }

    // (scan code << 8) | virtual key of the plain state of the modifier's row, for the modifier
    // flags 0x10000 (left Shift) to 0x200000 (right Control); 0 for any other value.
    unsigned int GetToggleScanVKcode(unsigned int modifier) const;

private:
    bool readVersion(std::FILE* file);
    bool readKeyMappingTable(std::FILE* file, KeyMappingTable& table);
    bool readWindowsKeyboardLayoutEntry(std::FILE* file);
    bool readModifierMasks(std::FILE* file);
    bool readModifierKeyCodes(std::FILE* file);
    void fallBack();

    const KeyMappingTable& m_builtinTable;
    std::unique_ptr<KeyMappingTable> m_fileTable;
    const KeyMappingTable* m_current;
    std::string m_path;
    bool m_parseDiagnostics = false;
    std::string m_windowsKeyboardLayout = "00000409";
    Version m_version;
    ModifierMasks m_masks;
    ModifierKeyCodes m_keyCodes;
};
