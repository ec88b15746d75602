/*
 * Writes small keyboard mapping files to the test temporary directory, loads them through
 * KeyMappingFile, and checks both the values it then holds and the exact lines it logs. Fixtures
 * are built from shared section texts; the warning cases cut out or swap one part of the complete
 * text, so a warning can be traced to that one change. A LogCapture has to be alive before the
 * load to collect its lines, and asLogged brings the expected messages into the form the capture
 * holds. The last test loads the shipped resource files instead.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "dc/SDL/KeyMappingFile.h"
#include "tests/dc/support/SdlLogCapture.h"

namespace {

// Fills just the rows that the default key codes of right Shift (0xFA), left Shift (0xFB) and left
// Alt (0xFF) point to. A lookup that falls back to this table therefore gives a known code, and a
// Control or right Alt code found after a load must have come from the file.
KeyMappingTable makeBuiltinTable()
{
    // The empty braces zero the table, so a row not set below reads as having no key.
    KeyMappingTable table{};
    table[0xFA][0] = {0x36, 0xA1, 0, 0};
    table[0xFB][0] = {0x2A, 0xA0, 0, 0};
    table[0xFF][0] = {0x38, 0xA4, 0, 0};
    return table;
}
const KeyMappingTable builtinTable = makeBuiltinTable();

// Returns the path of a fixture holding exactly the given text. Binary mode keeps the line feeds
// as written. The stream is a temporary, closed at the end of its statement, so the file is
// complete before the path is handed to a loader. A name used twice overwrites the earlier file.
std::string writeFixture(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "keymapping_" + name + ".kbm";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// BUILD 0 is valid but differs from the default of 1, so a test that reads back 0 knows the file
// was used.
const std::string versionSection = "VERSION\nMAJOR 3\nMINOR 1\nREVISION 1\nBUILD 0\nEND\n";
const std::string layoutLine = "WINDOWSKEYBOARDLAYOUT 00000407\n";
// NUMLOCK 0x10 differs from the default mask 0x10000000, which lets the tests tell a value that
// was read from one that was kept.
const std::string masksSection = "MODIFIERMASKS\nNUMLOCK 0x10\nCAPSLOCK 0x2\nSCROLLLOCK 0x80\n"
                                 "SHIFT 0x1\nALT 0x8\nCONTROL 0x4\nEND\n";
// Right and left Shift point to rows 0x3C and 0x38 of the table section below. Left Alt points to
// 0x3A, which has no row there, so its lookup gives 0.
const std::string keyCodesSection = "MODIFIERKEYCODES\nRSHIFT 0x3C\nLSHIFT 0x38\nRCONTROL 0x3E\n"
                                    "LCONTROL 0x3B\nRALT 0x3D\nLALT 0x3A\nEND\n";
// Rows may separate their numbers with commas or with spaces, and text after # is not read as
// values.
const std::string tableSection = "KEYMAPPINGTABLE\n0x14, 0x0C, 0xBD # VK_OEM_MINUS - minus\n"
                                 "0x3C 0x36 0xA1 0x00 0x00\n0x38 0x2A 0xA0 0x00 0x00\nEND\n";
// Built from the strings above, so it has to stay below them: globals of one source file are
// initialized in the order of their definitions.
const std::string completeFile = versionSection + layoutLine + masksSection + keyCodesSection + tableSection;

// Cuts the first occurrence of the part. If the part is absent, find gives npos and erase throws
// std::out_of_range, so a case whose text no longer matches the fixture fails instead of testing
// an unchanged file.
std::string without(std::string text, const std::string& part)
{
    return text.erase(text.find(part), part.size());
}
// Swaps the first occurrence, and throws like without() when there is none. The search text must
// be long enough to be unique: "SHIFT 0x" alone would hit the masks section before the key codes.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

// Serves both masks and key codes, since the message says "mask value" for either. The value is
// the text from the file, not a parsed number, and the example is passed whole because its spacing
// differs between names.
std::string modifierWarning(const std::string& name, const std::string& value, const std::string& path,
                            const std::string& example)
{
    return "\nkbd    WARNING: The " + name + " mask value of " + value + "\nkbd    in the " + path +
           "\nkbd    keyboard mapping file appears invalid. Please insure that it\nkbd    is a hexedecimal number "
           "that starts with 0x.\nkbd    Example:\nkbd    " +
           example + "\n\n";
}

// The value is printed in decimal. For MAJOR 4 with the bounds 3 and 3 the text reads "range of 3
// to 3. The default value of 3".
std::string versionWarning(const std::string& name, int value, const std::string& path, int low, int high, int def)
{
    return "\nkbd    WARNING: The " + name + " version value of " + std::to_string(value) + "\nkbd    in the " + path +
           "\nkbd    keyboard mapping file is outside the valid\nkbd    range of " + std::to_string(low) + " to " +
           std::to_string(high) + ". The default value of " + std::to_string(def) + "\nkbd    will be used\n\n";
}

// Logged last whenever the builtin table takes over, both for an unusable table section and for a
// file that cannot be opened.
const std::string fallbackLine = "kbd    Falling back to builtin us keyboard mapping table.\n\n";

// A file without a complete KEYMAPPINGTABLE section: the warning, the failed load and the fallback.
std::vector<std::string> tableMissing(const std::string& path)
{
    return {"\nkbd    WARNING: The KEYMAPPINGTABLE section was not found\nkbd    in the " + path +
                "\nkbd    keyboard mapping file. The builtin us keyboard\nkbd    mapping table will be used. "
                "Please insure that this\nkbd    section is defined with the proper key mappings.\nkbd    "
                "Example:\nkbd    KEYMAPPINGTABLE\nkbd    0x14, 0x0C, 0xBD # VK_OEM_MINUS - minus\nkbd    0x15, "
                "0x0D, 0xBB # VK_OEM_PLUS + plus\nkbd    ...\nkbd    END\n\n",
            "kbd    Failed to load the keyboard mapping file.\n", fallbackLine};
}

// One broken fixture and its log. The name also becomes part of the fixture's file name, so it has
// to be unique. The expected lines come from a function because the path is not known until the
// fixture is written; lambdas used here must capture nothing to convert to the plain function
// pointer.
struct WarningCase {
    const char* name;
    std::string text;
    // The expected lines for the fixture's path.
    std::vector<std::string> (*expected)(const std::string& path);
};

// The unbroken file comes first and must log nothing, which shows that the lines of the later
// cases come from their one change. A missing END counts as a missing table, with the same three
// lines.
TEST(KeyMapping, WarningLinesAreExact)
{
    const WarningCase cases[] = {
        {"complete", completeFile, [](const std::string&) { return std::vector<std::string>{}; }},
        {"no_version", without(completeFile, versionSection),
         [](const std::string& path) {
             // One warning stands for the whole section; the missing numbers are not reported one
             // by one.
             return std::vector<std::string>{
                 "\nkbd    WARNING: The VERSION section was not found\nkbd    in the " + path +
                 "\nkbd    keyboard mapping file. Version 3.1.1.1 will be used.\nkbd    Example:\nkbd    "
                 "VERSION\nkbd    MAJOR 3\nkbd    MINOR 1\nkbd    REVISION 1\nkbd    BUILD 1\nkbd    END\n\n"};
         }},
        {"major_4", replaced(completeFile, "MAJOR 3", "MAJOR 4"),
         [](const std::string& path) { return std::vector<std::string>{versionWarning("MAJOR", 4, path, 3, 3, 3)}; }},
        {"build_2", replaced(completeFile, "BUILD 0", "BUILD 2"),
         [](const std::string& path) { return std::vector<std::string>{versionWarning("BUILD", 2, path, 0, 1, 1)}; }},
        {"no_table", without(completeFile, tableSection),
         &tableMissing},
        {"table_without_end", replaced(completeFile, "0xA0 0x00 0x00\nEND", "0xA0 0x00 0x00\n"),
         &tableMissing},
        {"short_layout", replaced(completeFile, "00000407", "0409"),
         [](const std::string& path) {
             // The value has four characters where eight are required. It is refused for its
             // length and quoted as written.
             return std::vector<std::string>{
                 "\nkbd    WARNING: The WINDOWSKEYBOARDLAYOUT value of 0409\nkbd    in the " + path +
                 "\nkbd    keyboard mapping file appears invalid. Please insure that it\nkbd    is an eight character "
                 "Windows keyboard layout string.\nkbd    Example:\nkbd    WINDOWSKEYBOARDLAYOUT 00000409\n\n"};
         }},
        {"no_layout", without(completeFile, layoutLine),
         [](const std::string& path) {
             // An absent value has a message of its own, different from that of a malformed one.
             return std::vector<std::string>{
                 "\nkbd    WARNING: The WINDOWSKEYBOARDLAYOUT value was not found\nkbd    in the " + path +
                 "\nkbd    keyboard mapping file. Please insure that there is an\nkbd    eight character Windows "
                 "keyboard layout string.\nkbd    Example:\nkbd    WINDOWSKEYBOARDLAYOUT 00000409\n\n"};
         }},
        {"no_masks", without(completeFile, masksSection),
         [](const std::string& path) {
             // Losing the masks does not cost the table: no fallback line follows, unlike in the
             // cases without a table.
             return std::vector<std::string>{
                 "\nkbd    WARNING: The MODIFIERMASKS section was not found\nkbd    in the " + path +
                 "\nkbd    keyboard mapping file. The default values will be used.\nkbd    Please insure that this "
                 "section is defined with the proper\nkbd    modifier masks for the Mac layout.\nkbd    "
                 "Example:\nkbd    MODIFIERMASKS\nkbd    NUMLOCK     0x00000010\nkbd    CAPSLOCK    0x00000002\nkbd "
                 "   SCROLLLOCK  0x00000080\nkbd    SHIFT       0x00000001\nkbd    ALT         0x00000008\nkbd    "
                 "CONTROL     0x00000004\nkbd    END\n\n"};
         }},
        {"no_key_codes", without(completeFile, keyCodesSection),
         [](const std::string& path) {
             // The example lists the default key codes, which are the row numbers 0xFA to 0xFF.
             return std::vector<std::string>{
                 "\nkbd    WARNING: The MODIFIERKEYCODES section was not found\nkbd    in the " + path +
                 "\nkbd    keyboard mapping file. The default values will be used.\nkbd    Please insure that this "
                 "section is defined with the proper\nkbd    modifier masks for the Mac layout.\nkbd    "
                 "Example:\nkbd    MODIFIERKEYCODES\nkbd    RSHIFT   0xFA\nkbd    LSHIFT   0xFB\nkbd    RCONTROL "
                 "0xFC\nkbd    LCONTROL 0xFD\nkbd    RALT     0xFE\nkbd    LALT     0xFF\nkbd    END\n\n"};
         }},
        {"numlock_decimal", replaced(completeFile, "NUMLOCK 0x10", "NUMLOCK 16"),
         [](const std::string& path) {
             // 16 equals the valid 0x10, so it is the missing 0x prefix that gets it refused, not
             // its size.
             return std::vector<std::string>{modifierWarning("NUMLOCK", "16", path, "NUMLOCK     0x00000010")};
         }},
        {"rshift_above_table", replaced(completeFile, "RSHIFT 0x3C", "RSHIFT 0x1FA"),
         [](const std::string& path) {
             // 0x1FA lies beyond the last row, 0xFF. Cut to a byte it would become 0xFA, a valid
             // row, so the range has to be checked on the full number.
             return std::vector<std::string>{modifierWarning("RSHIFT", "0x1FA", path, "RSHIFT     0xFA ")};
         }},
        {"lalt_above_32_bits", replaced(completeFile, "LALT 0x3A", "LALT 0x1000000FF"),
         [](const std::string& path) {
             // This number needs 33 bits. Cut to 32 it would be 0xFF and pass the range check, so
             // the overflow must be noticed while parsing.
             return std::vector<std::string>{modifierWarning("LALT", "0x1000000FF", path, "LALT     0xFF")};
         }},
        {"ralt_decimal", replaced(completeFile, "RALT 0x3D", "RALT 254"),
         [](const std::string& path) {
             // 254 is 0xFE and within the table, but a key code needs the 0x prefix just as a mask
             // does.
             return std::vector<std::string>{modifierWarning("RALT", "254", path, "RALT     0xFE")};
         }},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFixture(c.name, c.text);
        // A new object for each case, so values kept from one file cannot hide a warning in the
        // next.
        KeyMappingFile file(builtinTable);
        LogCapture log;
        file.loadKeyMappingFile(path);
        // Whole lists are compared, so an extra, missing or reordered line fails as well as a
        // changed one.
        EXPECT_EQ(log.lines(), asLogged(c.expected(path)));
    }
}

// No fixture may be named "absent", because this path has to stay without a file. The layout and
// the modifier rows then come from the defaults.
TEST(KeyMapping, MissingFileFallsBackToTheBuiltinTable)
{
    const std::string path = testing::TempDir() + "keymapping_absent.kbm";
    KeyMappingFile file(builtinTable);
    LogCapture log;
    file.loadKeyMappingFile(path);
    EXPECT_EQ(log.lines(), asLogged({"kbd    Failed to open keyboard mapping file \"" + path + "\".\n\n", fallbackLine}));
    EXPECT_TRUE(file.usesBuiltinTable());
    EXPECT_EQ(file.windowsKeyboardLayout(), "00000409");
    // Right Shift has the default row 0xFA, whose scan code 0x36 goes into the high byte and
    // virtual key 0xA1 into the low byte.
    EXPECT_EQ(file.GetToggleScanVKcode(0x20000), 0x36A1u);
}

// The sections come in the reverse of their usual order, with the key codes ahead of the table
// rows they point to.
TEST(KeyMapping, ValuesAreReadInAnySectionOrder)
{
    const std::string path =
        writeFixture("reordered", keyCodesSection + tableSection + masksSection + layoutLine + versionSection);
    KeyMappingFile file(builtinTable);
    LogCapture log;
    file.loadKeyMappingFile(path);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(file.usesBuiltinTable());
    EXPECT_EQ(file.version().build, 0);
    EXPECT_EQ(file.windowsKeyboardLayout(), "00000407");
    EXPECT_EQ(file.modifierMasks().numLock, 0x10u);
    EXPECT_EQ(file.modifierMasks().control, 0x4u);
    EXPECT_EQ(file.modifierKeyCodes().rightShift, 0x3Cu);
    EXPECT_EQ(file.modifierKeyCodes().leftAlt, 0x3Au);

    const KeyMappingTable& table = file.keyMappingTable();
    EXPECT_EQ(table[0x14][0].scanCode, 0x0C);
    EXPECT_EQ(table[0x14][0].virtualKey, 0xBD);
    // The row gives two numbers; the places after them stay 0.
    EXPECT_EQ(table[0x14][0].third, 0);
    EXPECT_EQ(table[0x14][1].scanCode, 0);
    EXPECT_EQ(file.GetToggleScanVKcode(0x20000), 0x36A1u); // right Shift at row 0x3C
    EXPECT_EQ(file.GetToggleScanVKcode(0x10000), 0x2AA0u); // left Shift at row 0x38
    EXPECT_EQ(file.GetToggleScanVKcode(0x40000), 0u);      // left Alt's row 0x3A is empty
    // 0x30000 is both Shift bits at once. A lookup takes a single key, so a combination gives 0
    // and not one of the two.
    EXPECT_EQ(file.GetToggleScanVKcode(0x30000), 0u);
}

// Four bad values give four warnings and no fallback: the rest of the file still counts. Each
// refused setting keeps its default.
TEST(KeyMapping, RefusedValuesKeepTheOldOnes)
{
    std::string text = replaced(completeFile, "RSHIFT 0x3C", "RSHIFT 0x1FA");
    text = replaced(text, "LALT 0x3A", "LALT 0x1000000FF");
    text = replaced(text, "NUMLOCK 0x10", "NUMLOCK 16");
    text = replaced(text, "MAJOR 3", "MAJOR 4");
    KeyMappingFile file(builtinTable);
    LogCapture log;
    file.loadKeyMappingFile(writeFixture("refused", text));
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(file.modifierKeyCodes().rightShift, 0xFAu);
    EXPECT_EQ(file.modifierKeyCodes().leftAlt, 0xFFu);
    EXPECT_EQ(file.modifierMasks().numLock, 0x10000000u);
    EXPECT_EQ(file.version().major, 3);
    // The builtin table would give 0x36A1 here, so the 0 also proves that the file's table is the
    // one in use.
    EXPECT_EQ(file.GetToggleScanVKcode(0x20000), 0u); // row 0xFA of the file's table is empty
}

TEST(KeyMapping, TableRows)
{
    // 255 characters make one line; the rest of a longer one is read as a line of its own.
    std::string longRow = "0x20, 0x11, 0x22";
    // The row has 16 characters, so 239 spaces fill the line to 255 and 0x21 starts the next one.
    // Read as one line, 0x21 would instead become the third value of row 0x20.
    longRow += std::string(255 - longRow.size(), ' ') + "0x21 0x33 0x44\n";
    const std::string rows = "KEYMAPPINGTABLE\n" + longRow +
                             "0x100 0x01 0x02\n"                      // beyond the table: ignored
                             "# 0x22 0x01 0x02\n"                     // not a row
                             "0x23 0x01 0x02 0x03 0x04 0x05 0x06 zz 0x07\n" // the row ends at zz
                             "0x24 0x01 0x1FF\n0x24 0x09\n"           // later values overwrite
                             "0x25 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A 0x0B 0x0C 0x0D 0x0E 0x0F "
                             "0x10 0x11 0x12 0x13 0x14 0x15 0x16 0x17 0x18 0x19 0x1A 0x1B 0x1C 0x1D 0x1E 0x1F "
                             "0x20 0x21\n"
                             "END\n";
    KeyMappingFile file(builtinTable);
    LogCapture log;
    file.loadKeyMappingFile(writeFixture("rows", versionSection + layoutLine + masksSection + keyCodesSection + rows));
    // Ignored rows and cut-off values are dropped without a warning.
    EXPECT_TRUE(log.lines().empty());
    const KeyMappingTable& table = file.keyMappingTable();
    EXPECT_EQ(table[0x20][0].scanCode, 0x11);
    EXPECT_EQ(table[0x20][0].virtualKey, 0x22);
    EXPECT_EQ(table[0x21][0].scanCode, 0x33);
    EXPECT_EQ(table[0x21][0].virtualKey, 0x44);
    EXPECT_EQ(table[0x22][0].scanCode, 0);
    // Four numbers fill one entry, so 0x05 and 0x06 open the second. Reading stops at zz, and the
    // 0x07 behind it is not stored.
    EXPECT_EQ(table[0x23][1].scanCode, 0x05);
    EXPECT_EQ(table[0x23][1].virtualKey, 0x06);
    EXPECT_EQ(table[0x23][1].third, 0);
    EXPECT_EQ(table[0x23][2].scanCode, 0);
    // The second line for 0x24 has just a scan code. It replaces 0x01 and leaves the virtual key
    // of the first line, where 0x1FF kept its low byte, 0xFF.
    EXPECT_EQ(table[0x24][0].scanCode, 0x09);
    EXPECT_EQ(table[0x24][0].virtualKey, 0xFF);
    // Eight entries of four take 32 numbers, so the 32nd, 0x20, is the last value of entry 7.
    EXPECT_EQ(table[0x25][7].fourth, 0x20);
    // The 33rd number, 0x21, must not wrap round and overwrite the first entry.
    EXPECT_EQ(table[0x25][0].scanCode, 0x01);
}

// The table is logged before the layout although the file has them the other way round, so the log
// follows the loader's order. Settings left out of a section, such as MINOR, log nothing.
TEST(KeyMapping, ParseLinesAreExact)
{
    const std::string path = writeFixture(
        "parse", "VERSION\nMAJOR 3\nEND\nWINDOWSKEYBOARDLAYOUT 00000407\nKEYMAPPINGTABLE\n0x14, 0x0C, 0xBD 0x1 0x2 "
                 "0x3C # two states\nEND\nMODIFIERMASKS\nSHIFT 0x1\nEND\nMODIFIERKEYCODES\nRALT 0x3D\nEND\n");
    KeyMappingFile file(builtinTable);
    // Has to be switched on before the load, which is when these lines are written.
    file.setParseDiagnostics(true);
    LogCapture log;
    file.loadKeyMappingFile(path);
    // A table row is logged in pieces, each an entry of its own. The fifth number, 0x3C, starts
    // the second entry and is labelled SHIFT.
    EXPECT_EQ(log.lines(), asLogged({
                               "kbd    VERSION section found\n", "kbd    MAJOR = 3\n",
                               "kbd    VERSION section END found\n\n", "kbd    Parsing file.\n\n",
                               "kbd    KEYMAPPINGTABLE section found\n", "kbd    KC 0x14", "      SC 0x0C",
                               " VK 0xBD", " 1", " 2", " SHIFT  SC 0x3C", "\n",
                               "kbd    KEYMAPPINGTABLE section END found\n\n",
                               "kbd    WINDOWSKEYBOARDLAYOUT = 00000407\n\n", "kbd    MODIFIERMASKS section found\n",
                               "kbd    SHIFT mask = 0x00000001\n", "kbd    MODIFIERMASKS section END found\n\n",
                               "kbd    MODIFIERKEYCODES section found\n", "kbd    RALT mask = 0x0000003D\n",
                               "kbd    File parsed.\n\n"}));
}

// Layouts differ in their identifiers, but the six modifier keys must give the same codes in each
// file.
TEST(KeyMapping, ShippedFilesLoadWithoutWarning)
{
    const struct {
        const char* layout;
        const char* windowsLayout;
    } shipped[] = {{"us", "00000409"}, {"gb", "00000809"}, {"de", "00000407"},
                   {"fr", "0000040C"}, {"es", "0000040A"}, {"it", "00000410"}};
    for (const auto& s : shipped) {
        SCOPED_TRACE(s.layout);
        KeyMappingFile file(builtinTable);
        LogCapture log;
        file.loadKeyMappingFile(std::string(CORVANE_RESOURCES_DIR "/") + s.layout + ".kbm");
        EXPECT_TRUE(log.lines().empty());
        EXPECT_FALSE(file.usesBuiltinTable());
        EXPECT_EQ(file.windowsKeyboardLayout(), s.windowsLayout);
        EXPECT_EQ(file.GetToggleScanVKcode(0x20000), 0x36A1u);
        EXPECT_EQ(file.GetToggleScanVKcode(0x10000), 0x2AA0u);
        // The fixture's builtin table has no Control rows, so these codes can come from the file
        // alone.
        EXPECT_EQ(file.GetToggleScanVKcode(0x200000), 0x1DA3u);
        EXPECT_EQ(file.GetToggleScanVKcode(0x100000), 0x1DA2u);
        EXPECT_EQ(file.GetToggleScanVKcode(0x80000), 0x38A5u);
        EXPECT_EQ(file.GetToggleScanVKcode(0x40000), 0x38A4u);
    }
}

} // namespace
