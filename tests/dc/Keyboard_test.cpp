/*
 * Steers the static KeyboardMAC through environment variables, the resource directory and a
 * brander callback, then checks its log lines, layout identifier and modifier codes. A case sets
 * its variables, detects the layout and loads the mapping file, in that order, because the layout
 * decides which file is looked for. KeyboardMAC keeps its state for the whole process: the path
 * found last, the client module name and the fact that set-up has run. Some cases and tests
 * therefore depend on what ran before them, while ScopedEnv puts the environment back after each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dc/ProductBranderHook.h"
#include "dc/SDL/KeyboardMAC.h"
#include "platform/bundle/Bundle.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/SdlLogCapture.h"

namespace {

// Sets (or, with no value, removes) an environment variable while it lives.
class ScopedEnv {
public:
    // Copies the old value before setting the new one, since the pointer from getenv may stop
    // being valid once the variable changes.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    // Puts the old value back, or removes the variable if there was none. Nested guards for one
    // variable unwind in reverse order, which copying would upset, so copies are deleted.
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // An empty string sets the variable to empty, which is not the same as removing it; the tests
    // need both.
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // The pointer is kept, not the text, so the name has to outlive the guard. The callers pass
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The variables the keyboard set-up reads, all cleared, and no X display.
struct KeyboardEnvironment {
    ScopedEnv file{"CLIENT_KBD_FILE", std::nullopt};
    ScopedEnv root{"CLIENT_KBD_FILE_ROOT", std::nullopt};
    ScopedEnv layout{"CLIENT_KBD_LAYOUT", std::nullopt};
    ScopedEnv display{"DISPLAY", std::nullopt};
};

// Asks for the identifier of the mapping loaded last and drops the layout text. The id buffer
// holds eight digits and the terminator.
std::wstring layoutId()
{
    wchar_t text[260] = {};
    wchar_t id[9] = {};
    KeyboardMAC::initializeKeyboard(0, text, id);
    return id;
}

// Whether the message was logged (given as written, with its final line feeds).
bool contains(const std::vector<std::string>& lines, const std::string& message)
{
    const std::string logged = asLogged({message}).front();
    return std::find(lines.begin(), lines.end(), logged) != lines.end();
}

std::string openFailure(const std::string& path)
{
    return "kbd    Failed to open keyboard mapping file \"" + path + "\".\n\n";
}

// The paths lead to no file, so the open failure names the path that was chosen and the load ends
// in the builtin table. With a root of /opt/x and the layout German it is /opt/x/kbd/German.kbm.
TEST(Keyboard, TheFileIsFoundByTheVariablesThenTheResources)
{
    struct Case {
        const char* name;
        // No value removes the variable for the case.
        std::optional<std::string> file, root, layout;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"root_and_layout", std::nullopt, "/opt/x", "German", "/opt/x/kbd/German.kbm"},
        {"file_before_root", "/nowhere/mine.kbm", "/opt/x", "German", "/nowhere/mine.kbm"},
        {"empty_file_means_unset", "", "/opt/y", "fr", "/opt/y/kbd/fr.kbm"},
        {"no_input_source_gives_US", std::nullopt, "/opt/z", std::nullopt, "/opt/z/kbd/US.kbm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the guards below: they are destroyed first and return to the cleared
        // state, and this one then restores the real environment.
        KeyboardEnvironment clean;
        ScopedEnv file("CLIENT_KBD_FILE", c.file);
        ScopedEnv root("CLIENT_KBD_FILE_ROOT", c.root);
        ScopedEnv layout("CLIENT_KBD_LAYOUT", c.layout);
        LogCapture log;
        KeyboardMAC::detectKeyboard();
        KeyboardMAC::loadKeyMappingFile();
        // Searches for the message among the logged lines, because the case does not fix the rest
        // of the log.
        EXPECT_TRUE(contains(log.lines(), openFailure(c.path))) << testing::PrintToString(log.lines());
        EXPECT_TRUE(contains(log.lines(), "kbd    Falling back to builtin us keyboard mapping table.\n\n"));
        EXPECT_EQ(layoutId(), L"00000409");
    }
}

// With no file or root variable set, the mapping comes from the resource directory, and the log
// must stay empty.
TEST(Keyboard, TheShippedResourceOfTheLayoutIsRead)
{
    KeyboardEnvironment clean;
    Bundle::useResourceDirectory(CORVANE_RESOURCES_DIR);
    struct Case {
        const char* layout;
        const wchar_t* id;
    };
    // "us" has to stay last, since the check after the loop relies on its path being the one found
    // before.
    const Case cases[] = {{"de", L"00000407"}, {"gb", L"00000809"}, {"fr", L"0000040C"}, {"us", L"00000409"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ScopedEnv layout("CLIENT_KBD_LAYOUT", c.layout);
        LogCapture log;
        KeyboardMAC::detectKeyboard();
        KeyboardMAC::loadKeyMappingFile();
        EXPECT_EQ(log.lines(), std::vector<std::string>{});
        EXPECT_EQ(layoutId(), c.id);
    }
    // A layout without a resource keeps the path found before.
    ScopedEnv layout("CLIENT_KBD_LAYOUT", "xx");
    KeyboardMAC::detectKeyboard();
    KeyboardMAC::loadKeyMappingFile();
    EXPECT_EQ(layoutId(), L"00000409");
    // The directory is set for the whole process, so it must not stay in place for later tests.
    Bundle::useResourceDirectory("");
}

// Loading a file that does not exist puts the builtin table in use, whatever an earlier test
// loaded.
TEST(Keyboard, ModifierKeysOfTheBuiltinTable)
{
    KeyboardEnvironment clean;
    ScopedEnv file("CLIENT_KBD_FILE", "/nowhere/none.kbm");
    LogCapture log;
    KeyboardMAC::loadKeyMappingFile();
    // Each of the six single bits stands for one key. No bit, two bits together (0x30000) and an
    // unknown bit give 0.
    const std::pair<unsigned int, unsigned int> cases[] = {
        {0x10000, 0x2AA0}, {0x20000, 0x36A1}, {0x40000, 0x38A4}, {0x80000, 0x38A5},
        {0x100000, 0x1DA2}, {0x200000, 0x1DA3}, {0, 0}, {0x30000, 0}, {0x400000, 0},
    };
    for (const auto& [modifier, code] : cases)
        EXPECT_EQ(KeyboardMAC::GetToggleScanVKcode(modifier), code) << std::hex << modifier;
    // A few rows of the built-in table against the PC keys in the same places.
    const KeyMappingTable& table = KeyboardMAC::m_builtin_us_KeyMappingTable;
    // Row 0x00 is the A key: PC scan code 0x1E and virtual key 0x41, the code of the letter
    // itself.
    EXPECT_EQ(table[0x00][0].scanCode, 0x1E);
    EXPECT_EQ(table[0x00][0].virtualKey, 0x41);
    EXPECT_EQ(table[0x24][0].virtualKey, 0x0D);
    EXPECT_EQ(table[0x33][0].scanCode, 0x0E);
    EXPECT_EQ(table[0x7B][0].third, 1);
    // The second index picks the modifier state, so these rows check entries beyond the plain key.
    EXPECT_EQ(table[0x32][1].scanCode, 0x7E);
    EXPECT_EQ(table[0x16][3].scanCode, 0x5E);
}

// The text belongs to the session, the identifier to the mapping: a Swiss German text still comes
// with 00000409.
TEST(Keyboard, LayoutTextAndIdentifierForTheSystemInformation)
{
    FakeRootWindowAccess access;
    access.sessions[4].layoutText = L"Deutsch (Schweiz) \u00e4";
    access.sessions[5].layoutText = std::wstring(400, L'x');
    wchar_t text[260];
    wchar_t id[9];
    // Filled with a character that is not a digit, so that a missing terminator after the eight
    // digits would show.
    std::fill(std::begin(id), std::end(id), L'?');
    EXPECT_TRUE(KeyboardMAC::initializeKeyboard(4, text, id));
    EXPECT_EQ(std::wstring(text), L"Deutsch (Schweiz) \u00e4");
    EXPECT_EQ(std::wstring(id), L"00000409");
    KeyboardMAC::initializeKeyboard(5, text, id);
    // 400 characters do not fit in 260, so the text is cut to 259 and the terminator takes the
    // last place.
    EXPECT_EQ(std::wstring(text), std::wstring(259, L'x'));
    // A session the shell does not know gives an empty text.
    std::fill(std::begin(text), std::end(text), L'?');
    KeyboardMAC::initializeKeyboard(6, text, id);
    EXPECT_EQ(std::wstring(text), L"");
}

// Has to run before a test that takes a name from a brander, because the first cases expect the
// builtin name.
TEST(Keyboard, TheBranderNamesTheClientModule)
{
    const std::string noBrander = "\nkbd    Failed to get the product brander. Falling back to\nkbd    the builtin %s "
                                  "client module application file name.\n";
    const std::string emptyName = "\nkbd    Failed to get the client module application file name\nkbd    from the "
                                  "brander. Falling back to the builtin %s name.\n";
    // Puts the name in place of the first %s, which is two characters long.
    auto with = [](std::string text, const std::string& name) { return text.replace(text.find("%s"), 2, name); };
    struct Case {
        const char* name;
        DCBranderStringGetter getter;
        std::vector<std::string> lines;
    };
    // The order matters: "named" stores "Mod", and "after_named" expects to find it. That getter
    // gives a name for id 29 alone, so a request for another id would log the empty-name warning.
    const std::vector<Case> cases = {
        {"none", nullptr, {with(noBrander, "Vistrel")}},
        {"no_brander", [](unsigned int, char*, unsigned long) { return false; }, {with(noBrander, "Vistrel")}},
        {"empty", [](unsigned int, char* b, unsigned long) { return b[0] = '\0', true; }, {with(emptyName, "Vistrel")}},
        {"named",
         [](unsigned int id, char* b, unsigned long n) { return std::snprintf(b, n, "%s", id == 29 ? "Mod" : ""), true; },
         {}},
        // The name taken before is the one the warnings give from then on.
        {"after_named", nullptr, {with(noBrander, "Mod")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDCBranderStringGetter(c.getter);
        LogCapture log;
        KeyboardMAC::initBrandableStrings();
        EXPECT_EQ(log.lines(), asLogged(c.lines));
    }
    // The getter is global, so it is taken out again for the tests that follow.
    SetDCBranderStringGetter(nullptr);
}

// The set-up runs once per process; the level turns on the file-name and key lines.
TEST(Keyboard, SetupRunsOnceWithTheDiagnosticLevel)
{
    KeyboardEnvironment clean;
    ScopedEnv level("CLIENT_KBD_INFO_LVL", "0x5");
    ScopedEnv file("CLIENT_KBD_FILE", "/nowhere/set-up.kbm");
    ScopedEnv layout("CLIENT_KBD_LAYOUT", "de");
    SetDCBranderStringGetter([](unsigned int, char* b, unsigned long n) { return std::snprintf(b, n, "Mod"), true; });
    LogCapture log;
    EXPECT_TRUE(KeyboardMAC::setupKeyMappingFile());
    SetDCBranderStringGetter(nullptr);
    // The layout variable is still read and logged, but the file variable decides the path. As
    // that file is missing, the identifier is 00000409 and not the German one.
    const std::vector<std::string> expected = asLogged({
        "\nkbd    VLW_KBD_INFO_LVL = 0x5\n\n",
        "kbd    The env var supplied LAYOUT = de.\n",
        "\n",
        "kbd    Using /nowhere/set-up.kbm from the CLIENT_KBD_FILE environment variable.\n",
        "kbd    Keyboard mapping file path name is /nowhere/set-up.kbm\n\n",
        openFailure("/nowhere/set-up.kbm"),
        "kbd    Falling back to builtin us keyboard mapping table.\n\n",
        "kbd    The keyboard layout from the keyboard mapping is 00000409.\n",
        "\n",
    });
    EXPECT_EQ(log.lines(), expected);
    log.clear();
    // The getter is gone by now, and asking for a name without one logs a warning. The empty log
    // thus shows that the brander was not asked again.
    EXPECT_TRUE(KeyboardMAC::setupKeyMappingFile());
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST(Keyboard, NoInputSourceWithoutADisplay)
{
    ScopedEnv display("DISPLAY", std::nullopt);
    char name[16];
    // Filled first, so the empty result proves that a terminator was written.
    std::fill(std::begin(name), std::end(name), 'x');
    KeyboardMAC::getInputName(name, sizeof name);
    EXPECT_EQ(std::string(name), "");
    // Arbitrary values that must come back unchanged, since a failed translation leaves its
    // outputs alone.
    unsigned char scan = 7, vk = 9;
    EXPECT_FALSE(KeyboardMAC::MACKeysymToWindowsScanVKcodes(SDL_Keysym{}, scan, vk));
    EXPECT_EQ(scan, 7);
    EXPECT_EQ(vk, 9);
}

} // namespace
