/*
 * Loads a keyboard mapping text file into a version, a table of scan and virtual key codes, a
 * Windows layout string and the modifier values. Each section reader rewinds the file and searches
 * from the top, so the sections may come in any order. Only the key table is essential: without
 * it, or when opening fails or an exception is thrown, lookups return to the builtin table, while
 * other missing sections just log a warning. GetToggleScanVKcode reads through m_current, which
 * points at whichever table is in force.
 */
#include "dc/SDL/KeyMappingFile.h"

#include <SDL.h>

#include <climits>
#include <cstdlib>

#include "jutl/UTL_StringTokenizer.h"
#include "platform/FileHandles.h"

namespace {

// Carriage return and newline are included, so the last token of a line carries no line ending.
// The number sign is not, so a trailing comment yields a token of its own that fails the 0x test.
const char* const DELIMITERS = ",; \t\r\n";
const char* const HEX = "0x";

// The state names of the parse log, in the table's state order.
const char* const modText[kKeyMappingStates] = {"     ",  " SHIFT ", " CAPS LOCK ",  " SHIFT CAPS LOCK ",
                                                " NUM ", " ALT ",   " SHIFT ALT ", " CTRL"};

// The file's lines from its start, each cut into tokens. A line holds at most 255 characters;
// a longer one comes back as several lines.
class KbmLines {
public:
    // Rewinding also clears the end-of-file state that the previous section's search may have
    // left.
    explicit KbmLines(std::FILE* file) : m_file(file) { std::rewind(file); }

    bool next()
    {
        if (std::fgets(m_line, sizeof m_line, m_file) == nullptr)
            return false;
        m_tokens = UTL_StringTokenizer(UTL_String(m_line));
        return true;
    }
    UTL_String token() { return m_tokens.next(DELIMITERS); }

private:
    std::FILE* m_file;
    char m_line[256] = {};
    UTL_StringTokenizer m_tokens{UTL_String("")};
};

// Moves to the line after the header whose first token passes the test; false at the end.
template <typename IsHeader>
bool findSection(KbmLines& lines, IsHeader isHeader)
{
    // Only the first token of the header line is consumed; a value on the same line is still there
    // for the caller to read.
    while (lines.next()) {
        if (isHeader(lines.token()))
            return true;
    }
    return false;
}

// The flag records that digits were lost, so a caller that needs a small number can refuse one
// whose low 32 bits merely look small.
struct HexValue {
    std::uint32_t low32 = 0;
    bool above32Bits = false;
};

// A token that starts with "0x", read as hexadecimal up to its first other character.
HexValue readHex(const UTL_String& token)
{
    HexValue value;
    // Skips the prefix without checking it; callers test startsWith(HEX) first, as a shorter token
    // would be read past its end. A bare 0x gives 0.
    for (const char* digit = token.c_str() + 2; *digit != '\0'; ++digit) {
        const char c = *digit;
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            break;
        // Tested before the shift, while the top four bits are still there. For 0x123456789 the
        // first eight digits give 0x12345678, so the ninth sets the flag and leaves 0x23456789.
        if (value.low32 > 0x0FFFFFFFu)
            value.above32Bits = true;
        value.low32 = (value.low32 << 4) | static_cast<std::uint32_t>(nibble);
    }
    return value;
}

// Text without leading digits gives 0, which falls outside the range of MAJOR, MINOR and REVISION
// but is accepted for BUILD. The clamp matters where long is wider than int, since a plain cast
// could turn a huge number into a valid one.
int readDecimal(const UTL_String& token)
{
    const long value = std::strtol(token.c_str(), nullptr, 10);
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Ties a name in the file to the member it sets and to its accepted range, so readVersion needs no
// branch per field.
struct VersionField {
    const char* name;
    int KeyMappingFile::Version::*value;
    int lowest;
    int highest;
    int fallback;
};

const VersionField versionFields[] = {
    {"MAJOR", &KeyMappingFile::Version::major, 3, 3, 3},
    {"MINOR", &KeyMappingFile::Version::minor, 1, 1, 1},
    {"REVISION", &KeyMappingFile::Version::revision, 1, 1, 1},
    {"BUILD", &KeyMappingFile::Version::build, 0, 1, 1},
};

// Templated on the structure that holds the values, so one reader serves both the masks and the
// key codes. The example is used only in the warning text.
template <typename Values>
struct ModifierField {
    const char* name;
    std::uint32_t Values::*value;
    const char* example;
};

const ModifierField<KeyMappingFile::ModifierMasks> maskFields[] = {
    {"NUMLOCK", &KeyMappingFile::ModifierMasks::numLock, "NUMLOCK     0x00000010"},
    {"CAPSLOCK", &KeyMappingFile::ModifierMasks::capsLock, "CAPSLOCK    0x00000002"},
    {"SCROLLLOCK", &KeyMappingFile::ModifierMasks::scrollLock, "SCROLLLOCK    0x00000080"},
    {"SHIFT", &KeyMappingFile::ModifierMasks::shift, "SHIFT    0x00000088"},
    {"ALT", &KeyMappingFile::ModifierMasks::alt, "ALT    0x00000088"},
    {"CONTROL", &KeyMappingFile::ModifierMasks::control, "CONTROL    0x00000004"},
};

const ModifierField<KeyMappingFile::ModifierKeyCodes> keyCodeFields[] = {
    {"RSHIFT", &KeyMappingFile::ModifierKeyCodes::rightShift, "RSHIFT     0xFA "},
    {"LSHIFT", &KeyMappingFile::ModifierKeyCodes::leftShift, "LSHIFT     0xFB"},
    {"RCONTROL", &KeyMappingFile::ModifierKeyCodes::rightControl, "RCONTROL     0xFC"},
    {"LCONTROL", &KeyMappingFile::ModifierKeyCodes::leftControl, "LCONTROL     0xFD"},
    {"RALT", &KeyMappingFile::ModifierKeyCodes::rightAlt, "RALT     0xFE"},
    {"LALT", &KeyMappingFile::ModifierKeyCodes::leftAlt, "LALT     0xFF"},
};

void logInvalidModifierValue(const char* name, const UTL_String& value, const std::string& path, const char* example)
{
    SDL_Log("\nkbd    WARNING: The %s mask value of %s\nkbd    in the %s\nkbd    keyboard mapping file appears "
            "invalid. Please insure that it\nkbd    is a hexedecimal number that starts with 0x.\nkbd    "
            "Example:\nkbd    %s\n\n",
            name, value.c_str(), path.c_str(), example);
}

// One modifier section: name and value lines up to "END". accepts tells which hexadecimal values
// the section takes; any other value keeps the old one with the warning.
template <typename Values, size_t N, typename Accepts>
bool readModifierSection(std::FILE* file, const char* header, const ModifierField<Values> (&fields)[N],
                         Values& values, const std::string& path, bool diagnostics, Accepts accepts)
{
    KbmLines lines(file);
    // Matches the end of the token, so extra characters in front of the header are tolerated; the
    // other sections demand an exact match.
    if (!findSection(lines, [&](const UTL_String& first) { return first.endsWith(header); }))
        return false;
    if (diagnostics)
        SDL_Log("kbd    %s section found\n", header);
    while (lines.next()) {
        const UTL_String first = lines.token();
        // Only this line makes the section count as found. If the file ends first the result is
        // false, though values stored by then remain.
        if (first == UTL_String("END"))
            return true;
        for (const auto& field : fields) {
            if (!(first == UTL_String(field.name)))
                continue;
            const UTL_String value = lines.token();
            // readHex may run only on a token with the prefix, hence the empty value otherwise.
            // The test is repeated below because that empty value could itself pass accepts.
            const HexValue hex = value.startsWith(HEX) ? readHex(value) : HexValue{};
            if (value.startsWith(HEX) && accepts(hex))
                values.*field.value = hex.low32;
            else
                logInvalidModifierValue(field.name, value, path, field.example);
            // Logs the value now in force, which is the old one if the token was refused.
            if (diagnostics)
                SDL_Log("kbd    %s mask = 0x%08X\n", field.name, static_cast<unsigned int>(values.*field.value));
            break;
        }
    }
    return false;
}

} // namespace

// Lookups use the builtin table from the start, before any file is loaded. m_current keeps the
// address of the argument, so that table must outlive this object.
KeyMappingFile::KeyMappingFile(const KeyMappingTable& builtinTable)
    : m_builtinTable(builtinTable), m_current(&builtinTable)
{
}

KeyMappingFile::~KeyMappingFile() = default;

// Reports problems only through the log and returns nothing. The table is read before the optional
// sections, so if it is missing the layout, masks and key codes are not read at all and keep their
// previous values.
void KeyMappingFile::loadKeyMappingFile(const std::string& path)
{
    try {
        m_path = path;
        // Stays open for the whole load, since all five section readers go through the same
        // handle.
        const UniqueFile file(std::fopen(path.c_str(), "r"));
        if (!file) {
            SDL_Log("kbd    Failed to open keyboard mapping file \"%s\".\n\n", path.c_str());
            fallBack();
            return;
        }
        if (!readVersion(file.get()))
            SDL_Log("\nkbd    WARNING: The VERSION section was not found\nkbd    in the %s\nkbd    keyboard mapping "
                    "file. Version %d.%d.%d.%d will be used.\nkbd    Example:\nkbd    VERSION\nkbd    MAJOR 3\nkbd "
                    "   MINOR 1\nkbd    REVISION 1\nkbd    BUILD 1\nkbd    END\n\n",
                    path.c_str(), m_version.major, m_version.minor, m_version.revision, m_version.build);

        // Starts from a new table on each load, so nothing carries over from the builtin table or
        // an earlier file. The assignment destroys the previous file table, so m_current has to be
        // redirected straight after it.
        m_fileTable = std::make_unique<KeyMappingTable>();
        m_current = m_fileTable.get();
        if (m_parseDiagnostics)
            SDL_Log("kbd    Parsing file.\n\n");
        if (!readKeyMappingTable(file.get(), *m_fileTable)) {
            SDL_Log("\nkbd    WARNING: The KEYMAPPINGTABLE section was not found\nkbd    in the %s\nkbd    keyboard "
                    "mapping file. The builtin us keyboard\nkbd    mapping table will be used. Please insure that "
                    "this\nkbd    section is defined with the proper key mappings.\nkbd    Example:\nkbd    "
                    "KEYMAPPINGTABLE\nkbd    0x14, 0x0C, 0xBD # VK_OEM_MINUS - minus\nkbd    0x15, 0x0D, 0xBB # "
                    "VK_OEM_PLUS + plus\nkbd    ...\nkbd    END\n\n",
                    path.c_str());
            SDL_Log("kbd    Failed to load the keyboard mapping file.\n");
            // m_current already points at the partly filled table, and this takes it back to the
            // builtin one.
            fallBack();
            return;
        }
        // From here on a missing section costs only a warning; the table just read stays in use.
        if (!readWindowsKeyboardLayoutEntry(file.get()))
            SDL_Log("\nkbd    WARNING: The WINDOWSKEYBOARDLAYOUT value was not found\nkbd    in the %s\nkbd    "
                    "keyboard mapping file. Please insure that there is an\nkbd    eight character Windows keyboard "
                    "layout string.\nkbd    Example:\nkbd    WINDOWSKEYBOARDLAYOUT 00000409\n\n",
                    path.c_str());
        if (!readModifierMasks(file.get()))
            SDL_Log("\nkbd    WARNING: The MODIFIERMASKS section was not found\nkbd    in the %s\nkbd    keyboard "
                    "mapping file. The default values will be used.\nkbd    Please insure that this section is "
                    "defined with the proper\nkbd    modifier masks for the Mac layout.\nkbd    Example:\nkbd    "
                    "MODIFIERMASKS\nkbd    NUMLOCK     0x00000010\nkbd    CAPSLOCK    0x00000002\nkbd    SCROLLLOCK  "
                    "0x00000080\nkbd    SHIFT       0x00000001\nkbd    ALT         0x00000008\nkbd    CONTROL     "
                    "0x00000004\nkbd    END\n\n",
                    path.c_str());
        if (!readModifierKeyCodes(file.get()))
            SDL_Log("\nkbd    WARNING: The MODIFIERKEYCODES section was not found\nkbd    in the %s\nkbd    keyboard "
                    "mapping file. The default values will be used.\nkbd    Please insure that this section is "
                    "defined with the proper\nkbd    modifier masks for the Mac layout.\nkbd    Example:\nkbd    "
                    "MODIFIERKEYCODES\nkbd    RSHIFT   0xFA\nkbd    LSHIFT   0xFB\nkbd    RCONTROL 0xFC\nkbd    "
                    "LCONTROL 0xFD\nkbd    RALT     0xFE\nkbd    LALT     0xFF\nkbd    END\n\n",
                    path.c_str());
        if (m_parseDiagnostics)
            SDL_Log("kbd    File parsed.\n\n");
    } catch (...) {
        SDL_Log("kbd    KeyboardUNIX::loadKeyMappingFile - Generic exception caught.\n");
        // An exception in a later section also discards a table that was read completely.
        fallBack();
    }
}

// Affects only the table; version, layout and modifier values keep what has been read so far.
void KeyMappingFile::fallBack()
{
    SDL_Log("kbd    Falling back to builtin us keyboard mapping table.\n\n");
    // Must come before the reset, or m_current would point at freed memory.
    m_current = &m_builtinTable;
    m_fileTable.reset();
}

// Succeeds only when END is reached. Fields the section does not name keep their values, and
// unknown names are passed over.
bool KeyMappingFile::readVersion(std::FILE* file)
{
    KbmLines lines(file);
    if (!findSection(lines, [](const UTL_String& first) { return first == UTL_String("VERSION"); }))
        return false;
    if (m_parseDiagnostics)
        SDL_Log("kbd    VERSION section found\n");
    while (lines.next()) {
        const UTL_String first = lines.token();
        if (first == UTL_String("END")) {
            if (m_parseDiagnostics)
                SDL_Log("kbd    VERSION section END found\n\n");
            return true;
        }
        for (const VersionField& field : versionFields) {
            if (!(first == UTL_String(field.name)))
                continue;
            int value = readDecimal(lines.token());
            // An out-of-range number is replaced, not refused: MAJOR 4 is logged and stored as 3.
            if (value < field.lowest || value > field.highest) {
                SDL_Log("\nkbd    WARNING: The %s version value of %d\nkbd    in the %s\nkbd    keyboard mapping file "
                        "is outside the valid\nkbd    range of %d to %d. The default value of %d\nkbd    will be "
                        "used\n\n",
                        field.name, value, m_path.c_str(), field.lowest, field.highest, field.fallback);
                value = field.fallback;
            }
            m_version.*field.value = value;
            if (m_parseDiagnostics)
                SDL_Log("kbd    %s = %d\n", field.name, value);
            break;
        }
    }
    return false;
}

bool KeyMappingFile::readKeyMappingTable(std::FILE* file, KeyMappingTable& table)
{
    KbmLines lines(file);
    if (!findSection(lines, [](const UTL_String& first) { return first == UTL_String("KEYMAPPINGTABLE"); }))
        return false;
    if (m_parseDiagnostics)
        SDL_Log("kbd    KEYMAPPINGTABLE section found\n");
    while (lines.next()) {
        const UTL_String first = lines.token();
        if (first == UTL_String("END")) {
            if (m_parseDiagnostics)
                SDL_Log("kbd    KEYMAPPINGTABLE section END found\n\n");
            return true;
        }
        // Blank lines, comment lines and anything else without a leading hexadecimal number are
        // skipped.
        if (!first.startsWith(HEX))
            continue;
        const HexValue keyCode = readHex(first);
        // Both tests are needed: 0x100000014 keeps only 0x14 in its low 32 bits and would
        // otherwise overwrite that row.
        if (keyCode.above32Bits || keyCode.low32 >= kKeyMappingRows)
            continue;
        // A key code that appears twice writes to the same row, so the later line wins for the
        // bytes it gives.
        KeyMappingRow& row = table[keyCode.low32];
        if (m_parseDiagnostics)
            SDL_Log("kbd    KC 0x%02X", static_cast<unsigned int>(keyCode.low32));
        bool rowGoesOn = true;
        // The flag is part of the loop condition because the break below leaves only the inner
        // loop.
        for (int state = 0; rowGoesOn && state < kKeyMappingStates; ++state) {
            // Fixes the order in which a state's four bytes stand in the file.
            std::uint8_t KeyMappingEntry::*const bytes[] = {&KeyMappingEntry::scanCode, &KeyMappingEntry::virtualKey,
                                                            &KeyMappingEntry::third, &KeyMappingEntry::fourth};
            for (int field = 0; field < 4; ++field) {
                const UTL_String token = lines.token();
                if (!token.startsWith(HEX)) {
                    rowGoesOn = false;
                    break;
                }
                // Only the low byte is kept, so 0x1BD is stored as 0xBD.
                const std::uint8_t value = static_cast<std::uint8_t>(readHex(token).low32 & 0xFF);
                // Bytes are stored as they are read, so a row that stops in the middle of a state
                // keeps those it already gave.
                row[state].*bytes[field] = value;
                if (!m_parseDiagnostics)
                    continue;
                if (field == 0)
                    SDL_Log("%s SC 0x%02X", modText[state], static_cast<unsigned int>(value));
                else if (field == 1)
                    SDL_Log(" VK 0x%02X", static_cast<unsigned int>(value));
                else
                    SDL_Log(" %d", static_cast<int>(value));
            }
        }
        if (m_parseDiagnostics)
            SDL_Log("\n");
    }
    // Without END the table counts as not found, and the caller drops even the rows that were
    // read.
    return false;
}

// This section is a single line with the value right after the header, so there is no END to look
// for.
bool KeyMappingFile::readWindowsKeyboardLayoutEntry(std::FILE* file)
{
    KbmLines lines(file);
    if (!findSection(lines, [](const UTL_String& first) { return first == UTL_String("WINDOWSKEYBOARDLAYOUT"); }))
        return false;
    const UTL_String value = lines.token();
    // A wrong length is only logged; the value is stored as written.
    if (value.length() != 8)
        SDL_Log("\nkbd    WARNING: The WINDOWSKEYBOARDLAYOUT value of %s\nkbd    in the %s\nkbd    keyboard mapping "
                "file appears invalid. Please insure that it\nkbd    is an eight character Windows keyboard layout "
                "string.\nkbd    Example:\nkbd    WINDOWSKEYBOARDLAYOUT 00000409\n\n",
                value.c_str(), m_path.c_str());
    m_windowsKeyboardLayout = value.c_str();
    if (m_parseDiagnostics)
        SDL_Log("kbd    WINDOWSKEYBOARDLAYOUT = %s\n\n", m_windowsKeyboardLayout.c_str());
    return true;
}

bool KeyMappingFile::readModifierMasks(std::FILE* file)
{
    // Any hexadecimal mask is accepted, and digits beyond 32 bits drop off the top. A token
    // without the 0x prefix leaves the old mask in place.
    const bool found = readModifierSection(file, "MODIFIERMASKS", maskFields, m_masks, m_path, m_parseDiagnostics,
                                           [](const HexValue&) { return true; });
    // The shared reader logs the start of a section but not its end, so each caller does that.
    if (found && m_parseDiagnostics)
        SDL_Log("kbd    MODIFIERMASKS section END found\n\n");
    return found;
}

bool KeyMappingFile::readModifierKeyCodes(std::FILE* file)
{
    // A code is a row of the table: one above 0xFF would index past it.
    return readModifierSection(
        file, "MODIFIERKEYCODES", keyCodeFields, m_keyCodes, m_path, m_parseDiagnostics,
        [](const HexValue& code) { return !code.above32Bits && code.low32 < kKeyMappingRows; });
}

// Looks up the file's key code for one modifier bit and returns the scan code and virtual key of
// that row in the table in force.
unsigned int KeyMappingFile::GetToggleScanVKcode(unsigned int modifier) const
{
    std::uint32_t code;
    // Only a single bit matches; a combination such as 0x30000 gives 0, like an unknown value.
    switch (modifier) {
    case 0x10000: code = m_keyCodes.leftShift; break;
    case 0x20000: code = m_keyCodes.rightShift; break;
    case 0x40000: code = m_keyCodes.leftAlt; break;
    case 0x80000: code = m_keyCodes.rightAlt; break;
    case 0x100000: code = m_keyCodes.leftControl; break;
    case 0x200000: code = m_keyCodes.rightControl; break;
    default: return 0;
    }
    // State 0 is the row without modifiers. A scan code of 0x2A and a virtual key of 0x10 combine
    // to 0x2A10, the same layout as the host key codes.
    const KeyMappingEntry& plain = (*m_current)[code][0];
    return (static_cast<unsigned int>(plain.scanCode) << 8) | plain.virtualKey;
}
