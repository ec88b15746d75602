/*
 * Chooses a keyboard layout, turns it into the path of a key mapping file and has one process-wide
 * KeyMappingFile read it; the later queries are answered from that object. Setup runs in a fixed
 * order: brander name, diagnostic level, layout, file, since each log depends on the flags and the
 * path depends on the layout. Environment variables take precedence over what is detected. The
 * results live in static members without locking, so the calls belong on one thread.
 */
#include "dc/SDL/KeyboardMAC.h"

#include <SDL.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/bundle/Bundle.h"
#include "dc/DCSystemInfo.h"
#include "dc/ProductBranderHook.h"
#include "dc/RootWin.h"
#include "dc/SDL/KeyMappingFile.h"
#include "dc/WcharToUTF8.h"

bool KeyboardMAC::m_bOutputFileNameInfo = false;
bool KeyboardMAC::m_bOutputFileParcingInfo = false;
bool KeyboardMAC::m_bOutputKeyInfo = false;
const char* const KeyboardMAC::m_pbr_KBD_FILE = "CLIENT_KBD_FILE";
const char* const KeyboardMAC::m_pbr_KBD_FILE_ROOT = "CLIENT_KBD_FILE_ROOT";
const char* const KeyboardMAC::m_pbr_KBD_LAYOUT = "CLIENT_KBD_LAYOUT";
const char* const KeyboardMAC::m_pbr_KBD_INFO_LVL = "CLIENT_KBD_INFO_LVL";
std::string KeyboardMAC::m_pbr_clientAppName = "Vistrel";
std::string KeyboardMAC::m_layout = "us";
std::string KeyboardMAC::m_keyMappingFilePathName;

namespace {

// The brander's string with the client module's application name.
constexpr unsigned int kClientAppNameString = 29;
constexpr std::size_t kBrandStringSize = 256;
constexpr int kInputNameSize = 500;
// The identifier's characters without the terminator, in the system information's field.
constexpr std::size_t kLayoutIdLength = DCSystemInfo::LayoutIdLength - 1;

// The variable's value when it is set and not empty.
const char* nonEmptyEnv(const char* name)
{
    // The pointer refers to the environment's own storage, so callers copy the text or use it at
    // once.
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A value starting with "0x" is hexadecimal, any other decimal; what does not read gives 0.
unsigned long diagnosticLevel(const char* value)
{
    // Only a lowercase prefix counts: "0x10" gives 16, "010" gives 10, and "0X10" gives 0 because
    // decimal reading stops at the X.
    if (std::strncmp(value, "0x", 2) == 0)
        return std::strtoul(value + 2, nullptr, 16);
    return std::strtoul(value, nullptr, 10);
}

bool isRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes while a directory of that
    // name does not.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

KeyMappingFile& KeyboardMAC::keyMappingFile()
{
    // Built on the first call and kept until the process ends. It holds a reference to the
    // built-in table, not a copy, so that table has to outlive it.
    static KeyMappingFile file(m_builtin_us_KeyMappingTable);
    return file;
}

bool KeyboardMAC::setupKeyMappingFile()
{
    static bool done = false;
    if (done)
        return true;
    // Set before the work, so the steps are not repeated whatever their outcome; a layout or
    // variable changed later has no effect through this function.
    done = true;

    initBrandableStrings();
    if (const char* value = std::getenv(m_pbr_KBD_INFO_LVL)) {
        const unsigned long level = diagnosticLevel(value);
        // Only the low four bits matter: "0x10" is ignored without a log line, while "5" turns on
        // the file name and key reports. Bit 0x8 sets no flag but still gets the level logged. The
        // flags are combined with OR, so a level can switch reports on but never off.
        if ((level & 0xF) != 0) {
            m_bOutputFileNameInfo = m_bOutputFileNameInfo || (level & 0x1) != 0;
            m_bOutputFileParcingInfo = m_bOutputFileParcingInfo || (level & 0x2) != 0;
            m_bOutputKeyInfo = m_bOutputKeyInfo || (level & 0x4) != 0;
            SDL_Log("\nkbd    VLW_KBD_INFO_LVL = 0x%X\n\n", static_cast<unsigned int>(level));
        }
    }
    detectKeyboard();
    loadKeyMappingFile();
    if (m_bOutputKeyInfo || m_bOutputFileNameInfo) {
        SDL_Log("kbd    The keyboard layout from the keyboard mapping is %s.\n",
                keyMappingFile().windowsKeyboardLayout().c_str());
        SDL_Log("\n");
    }
    return true;
}

void KeyboardMAC::initBrandableStrings()
{
    const DCBranderStringGetter getter = GetDCBranderStringGetter();
    char name[kBrandStringSize] = {};
    // The null test comes first because the getter is called through this pointer. Both failure
    // paths leave the built-in name in place, and the zeroed buffer reads as empty if nothing is
    // written to it.
    if (getter == nullptr || !getter(kClientAppNameString, name, sizeof name)) {
        SDL_Log("\nkbd    Failed to get the product brander. Falling back to\nkbd    the builtin %s client module "
                "application file name.\n",
                m_pbr_clientAppName.c_str());
        return;
    }
    if (name[0] == '\0') {
        SDL_Log("\nkbd    Failed to get the client module application file name\nkbd    from the brander. Falling "
                "back to the builtin %s name.\n",
                m_pbr_clientAppName.c_str());
        return;
    }
    m_pbr_clientAppName = name;
}

void KeyboardMAC::detectKeyboard()
{
    std::string layout;
    // The variable's value is taken whole, dots included; only a detected name is cut down to its
    // last part.
    if (const char* value = nonEmptyEnv(m_pbr_KBD_LAYOUT)) {
        layout = value;
        if (m_bOutputFileNameInfo)
            SDL_Log("kbd    The env var supplied LAYOUT = %s.\n", layout.c_str());
    } else {
        char name[kInputNameSize] = {};
        getInputName(name, sizeof name);
        if (name[0] != '\0') {
            if (m_bOutputFileNameInfo)
                SDL_Log("kbd\tThe Keyboard Layout Name = %s.\n", name);
            // Keeps what follows the last dot, so "org.xkb.de" becomes "de"; a name without a dot
            // is used as it is.
            const char* dot = std::strrchr(name, '.');
            layout = dot != nullptr ? dot + 1 : name;
        }
        if (m_bOutputFileNameInfo)
            SDL_Log("kbd\tUsing layout from layout name = %s.\n", layout.c_str());
    }
    // Reached when no input name was found or when it ended in a dot. An empty layout would make
    // the file name just ".kbm".
    if (layout.empty()) {
        layout = "US";
        if (m_bOutputFileNameInfo)
            SDL_Log("kbd    The hard coded fallback LAYOUT = %s.\n", layout.c_str());
    }
    m_layout = layout;
    if (m_bOutputFileNameInfo)
        SDL_Log("\n");
}

void KeyboardMAC::getKeyMappingFilePathName()
{
    // A path from either variable is stored without checking that the file exists; only the
    // resource is tested. With the root "/opt/maps" and layout "de" the path is
    // "/opt/maps/kbd/de.kbm". If the resource is absent too, the path keeps its previous value,
    // which is empty at first.
    if (const char* file = nonEmptyEnv(m_pbr_KBD_FILE)) {
        m_keyMappingFilePathName = file;
        if (m_bOutputFileNameInfo)
            SDL_Log("kbd    Using %s from the %s environment variable.\n", file, m_pbr_KBD_FILE);
    } else if (const char* root = nonEmptyEnv(m_pbr_KBD_FILE_ROOT)) {
        m_keyMappingFilePathName = std::string(root) + "/kbd/" + m_layout + ".kbm";
        if (m_bOutputFileNameInfo)
            SDL_Log("kbd    Using %s from the %s environment variable.\n", root, m_pbr_KBD_FILE_ROOT);
    } else {
        const std::string resource = Bundle::resourceDirectory() + "/" + m_layout + ".kbm";
        if (isRegularFile(resource))
            m_keyMappingFilePathName = resource;
    }
    if (m_bOutputFileNameInfo)
        SDL_Log("kbd    Keyboard mapping file path name is %s\n\n", m_keyMappingFilePathName.c_str());
}

void KeyboardMAC::loadKeyMappingFile()
{
    getKeyMappingFilePathName();
    KeyMappingFile& file = keyMappingFile();
    // Has to precede the load, which is when the parse lines are logged.
    file.setParseDiagnostics(m_bOutputFileParcingInfo);
    file.loadKeyMappingFile(m_keyMappingFilePathName);
}

bool KeyboardMAC::initializeKeyboard(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId)
{
    // Makes the text empty in advance, so the test further down holds even if the call below
    // writes nothing.
    layoutText[0] = L'\0';
    GetKeyboardLayoutText(sessionId, layoutText);
    // The text is the shell's fixed-size buffer; it is read no further than that.
    layoutText[DCSystemInfo::LayoutTextLength - 1] = L'\0';
    const std::string& layout = keyMappingFile().windowsKeyboardLayout();
    if (m_bOutputKeyInfo || m_bOutputFileNameInfo) {
        SDL_Log("kbd    The keyboard layout from the keyboard mapping is %s.\n", layout.c_str());
        if (layoutText[0] != L'\0') {
            std::string text(wchar_to_UTF8(layoutText, nullptr), '\0');
            wchar_to_UTF8(layoutText, text.data());
            SDL_Log("kbd    The keyboard layout text from the commandline is %s.\n", text.c_str());
        }
        SDL_Log("\n");
    }
    // Stops one short of the field's length, which leaves room for the terminator after the loop.
    // The cast through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
    // negative wide character.
    std::size_t i = 0;
    for (; i < layout.size() && i < kLayoutIdLength; ++i)
        layoutId[i] = static_cast<unsigned char>(layout[i]);
    layoutId[i] = L'\0';
    return true;
}

unsigned int KeyboardMAC::GetToggleScanVKcode(unsigned int modifier) { return keyMappingFile().GetToggleScanVKcode(modifier); }

bool KeyboardMAC::MACKeysymToWindowsScanVKcodes(SDL_Keysym, unsigned char&, unsigned char&) { return false; }
