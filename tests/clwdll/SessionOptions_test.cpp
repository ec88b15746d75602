// The session's window options, geometry, capability record and input-method setting over a
// display layout of the test's own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clwdll/Session_c.h"
#include "dc/DisplayBounds.h"
#include "tests/support/Tools.h"

namespace {

class FakeDisplays : public IDisplayBounds {
public:
    int getNumVideoDisplays() override { return static_cast<int>(displays.size()); }
    int getDisplayBounds(int index, DCDisplayArea* area) override
    {
        if (index < 0 || index >= static_cast<int>(displays.size()))
            return -1;
        *area = displays[static_cast<size_t>(index)];
        return 0;
    }
    int getDisplayUsableBounds(int index, DCDisplayArea* area) override
    {
        if (index != 0 || !hasUsable)
            return -1;
        *area = usable;
        return 0;
    }

    std::vector<DCDisplayArea> displays{{0, 0, 1440, 900}};
    DCDisplayArea usable{0, 25, 1440, 850};
    bool hasUsable = true;
};

class SessionOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", scratch.path("").c_str(), 1);
        previous = SetDisplayBounds(&displays);
    }
    void TearDown() override { SetDisplayBounds(previous); }

    // A session whose base-window pass read the arguments (none that needs a window).
    CS_RCPtr<Session_c*> sessionWith(std::vector<char const*> arguments)
    {
        CS_RCPtr<Session_c*> session(new Session_c());
        std::vector<char*> argv;
        for (char const* a : arguments)
            argv.push_back(const_cast<char*>(a));
        EXPECT_TRUE(session->CreateBaseWindow(argv.data(), static_cast<int>(argv.size()), UTL_String(L"title")));
        return session;
    }

    FakeDisplays displays;
    IDisplayBounds* previous = nullptr;
    ScratchDirectory scratch;
};

struct CapabilityCase {
    char const* text;
    std::uint64_t optionFlags;
    std::uint64_t modeFlags;
    std::uint64_t clientFlags;
    std::uint32_t md5Maximum;
    bool screenOnly;
};

// The option words of the table as the substring search finds them; values that share a bit
// ("-bc 1", "-fb" and "-ss 1" all set 0x1) combine as bits, without a carry into 0x2.
TEST_F(SessionOptions, CapabilityFlagsFromTheCommandLineText)
{
    for (CapabilityCase c : {
             CapabilityCase{"", 0x100F, 0x2F7, 0x240, 0xFFFFFFFF, false},
             {"-md5max 100 -md 1", 0x100F, 0x2F7, 0x240, 100, false},
             {"-bc 1 -lz 0 -qt 0 -ss 1", 0x401 | 0x1 | 0x8000 | 0x10 | 0x2 | 0x1 | 0x1000, 0x2F7, 0x240, 0xFFFFFFFF, false},
             {"-so 1 -fb 0 -cbs 0", 0xC, 0x2F7, 0x240, 0xFFFFFFFF, true},
             {"-cw 0 -dfw 0 -st 1", 0x100F, 0x237, 0x1240, 0xFFFFFFFF, false},
             {"-st 0 -mx 16", 0x100F | 0x40, 0x2F7, 0x2240, 0xFFFFFFFF, false},
             {"-mx 32 -md 0", 0x100F | 0x20000 | 0x40000, 0x2F7, 0x240, 0xFFFFFFFF, false},
             {"-md5max 99999999999", 0x100F, 0x2F7, 0x240, 0xFFFFFFFF, false},
         }) {
        SCOPED_TRACE(c.text);
        CS_RCPtr<Session_c*> session = sessionWith({"-l"});
        tagClientCapabilities record;
        session->determineClientCapabilities(c.text, &record);
        EXPECT_EQ(record.optionFlags, c.optionFlags);
        EXPECT_EQ(record.modeFlags, c.modeFlags);
        EXPECT_EQ(record.clientFlags, c.clientFlags);
        EXPECT_EQ(record.md5CacheMaximum, c.md5Maximum);
        EXPECT_EQ(record.leadingValue, 24);
        EXPECT_EQ(record.fixedValue, 2);
        EXPECT_EQ(session->IsScreenOnly(), c.screenOnly);
    }
}

// Loose windows: display 0's size, the work area from its usable bounds by the display's rule
// (or the whole display without them), and the desktop over every display and 0,0 unless
// "-mm" is followed by anything but " 1".
TEST_F(SessionOptions, LooseWindowScreenWorkAreaAndDesktop)
{
    displays.displays.push_back({-1280, 100, 1280, 1024});
    struct Case {
        char const* text;
        bool hasUsable;
        std::int64_t work[4];
        bool multi;
        DCRect desktop;
    };
    for (Case c : {Case{"", true, {0, 25, 1440, 875}, true, {-1280, 0, 1440, 1124}},
                   Case{"-mm 1", false, {0, 0, 1440, 900}, true, {-1280, 0, 1440, 1124}},
                   Case{"-mm 0", true, {0, 25, 1440, 875}, false, {0, 0, 1440, 900}},
                   Case{"x -mm", true, {0, 25, 1440, 875}, false, {0, 0, 1440, 900}}}) {
        SCOPED_TRACE(c.text);
        displays.hasUsable = c.hasUsable;
        CS_RCPtr<Session_c*> session = sessionWith({});
        tagClientCapabilities record;
        session->determineClientCapabilities(c.text, &record);
        EXPECT_EQ(record.screenWidth, 1440);
        EXPECT_EQ(record.screenHeight, 900);
        EXPECT_EQ(std::vector<std::int64_t>(record.workArea, record.workArea + 4),
                  std::vector<std::int64_t>(c.work, c.work + 4));
        EXPECT_EQ(session->IsMultiMonitor(), c.multi);
        EXPECT_EQ(session->GetDisplayCount(), c.multi ? 2 : 1);
        EXPECT_EQ(session->GetVirtualDesktopLeft(), c.desktop.left);
        EXPECT_EQ(session->GetVirtualDesktopTop(), c.desktop.top);
        EXPECT_EQ(session->GetVirtualDesktopWidth(), c.desktop.right - c.desktop.left);
        EXPECT_EQ(session->GetVirtualDesktopHeight(), c.desktop.bottom - c.desktop.top);
    }
}

struct GeometryCase {
    std::vector<char const*> arguments;
    DCRect rect;  // inclusive right and bottom
};

// Both geometry forms, the limits (display size for the centred form, 1 to 16384 for the given
// one), edges left of and above the screen staying negative, and values of other shapes.
TEST_F(SessionOptions, GeometryOfTheBaseWindow)
{
    for (GeometryCase c : {
             GeometryCase{{"-l", "-geometry", "800x600"}, {320, 150, 1119, 749}},
             {{"-geometry=100x100x800x600"}, {100, 100, 899, 699}},
             {{"-geometry", "5000x5000"}, {0, 0, 1439, 899}},
             {{"-geometry", "=0x0"}, {719, 449, 719, 449}},
             {{"-geometry", "-100x-50x20000x0"}, {-100, -50, 16283, -50}},
             {{"-geometry", "-300x-20x100x10"}, {-300, -20, -201, -11}},
             {{"-geometry", "100x100x800"}, {0, 0, 1439, 899}},
             {{"-geometry", "800X600"}, {0, 0, 1439, 899}},
             {{"-geometry"}, {0, 0, 1439, 899}},
             {{"-kb", "x-geometry800x600"}, {320, 150, 1119, 749}},
         }) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0]);
        CS_RCPtr<Session_c*> session = sessionWith(c.arguments);
        DCRect rect;
        session->GetRootWindowRect(&rect);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
}

// The window modes and the layout text: "-F" is framed, "-KB" is not the layout option, a
// "-WinHandle" number is kept as a number and no window is made for it, "-kb" and "-WinHandle"
// as the last argument are ignored, a layout text of 260 characters is ignored.
TEST_F(SessionOptions, WindowModesAndLayoutText)
{
    const std::string longText(260, 'k');
    const std::string longestText(259, 'k');
    struct Case {
        std::vector<char const*> arguments;
        bool loose;
        bool framed;
        bool plugin;
        unsigned long long handle;
        std::wstring layout;
    };
    for (Case c : {Case{{}, true, false, false, 0, L""},
                   Case{{"-F", "-WinHandle", "0x1f"}, false, true, false, 31, L""},
                   Case{{"-plugin", "-WinHandle", "12345"}, false, false, true, 12345, L""},
                   Case{{"-l", "-KB", "de"}, true, false, false, 0, L""},
                   Case{{"-kb", "de-ch"}, true, false, false, 0, L"de-ch"},
                   Case{{"-kb"}, true, false, false, 0, L""},
                   Case{{"-WinHandle"}, true, false, false, 0, L""},
                   Case{{"-kb", longText.c_str()}, true, false, false, 0, L""},
                   Case{{"-kb", longestText.c_str()}, true, false, false, 0, std::wstring(259, L'k')}}) {
        CS_RCPtr<Session_c*> session = sessionWith(c.arguments);
        EXPECT_EQ(session->IsLooseWindows(), c.loose);
        EXPECT_EQ(session->IsFramed(), c.framed);
        EXPECT_EQ(session->IsPlugin(), c.plugin);
        EXPECT_EQ(session->GetEmbeddingWindowHandle(), c.handle);
        EXPECT_EQ(session->GetRootWindow(), nullptr);
        wchar_t layout[Session_c::LayoutTextLength];
        std::wmemset(layout, L'?', Session_c::LayoutTextLength);
        session->GetKeyboardLayoutText(layout);
        EXPECT_EQ(std::wstring(layout), c.layout);
        EXPECT_EQ(layout[Session_c::LayoutTextLength - 1], L'\0') << "all 260 characters copied";
    }
}

// The root window rectangle is set only in plug-in mode, and the desktop follows it.
TEST_F(SessionOptions, RootWindowRectOnlyInPluginMode)
{
    CS_RCPtr<Session_c*> plugin = sessionWith({"-plugin", "-WinHandle", "7"});
    plugin->SetRootWindowRect(10, 20, 300, 200);
    DCRect rect;
    plugin->GetRootWindowRect(&rect);
    EXPECT_EQ(rect.right, 309);
    EXPECT_EQ(rect.bottom, 219);
    EXPECT_EQ(plugin->GetVirtualDesktopWidth(), 300);
    CS_RCPtr<Session_c*> loose = sessionWith({"-plugin"});
    loose->SetRootWindowRect(10, 20, 300, 200);
    loose->GetRootWindowRect(&rect);
    EXPECT_EQ(rect.right, 1439);
}

// The host's input-method flag against each form of the layout text.
TEST_F(SessionOptions, ClientSideIMESetting)
{
    struct Case {
        char const* layout;
        bool flag;
        int setting;
        std::wstring after;
    };
    for (Case c : {Case{nullptr, true, 1, L""}, Case{nullptr, false, 0, L""}, Case{"de", true, -1, L"de"},
                   Case{"ClientSideIME", false, 1, L"ClientSideIME"},
                   Case{"ClientSideIME:off", true, 0, L""}, Case{"ClientSideIME:OFx", true, 0, L""},
                   Case{"ClientSideIME:on", false, 1, L"ClientSideIME"}, Case{"ClientSideIME:oNward", false, 1, L"ClientSideIME"},
                   Case{"ClientSideIMEx", false, 0, L""}, Case{"ClientSideIME:", true, 1, L""}}) {
        SCOPED_TRACE(c.layout != nullptr ? c.layout : "(empty)");
        CS_RCPtr<Session_c*> session =
            c.layout != nullptr ? sessionWith({"-kb", c.layout}) : sessionWith({});
        session->SetClientSideIMESetting(c.flag);
        EXPECT_EQ(session->GetIMESetting(), c.setting);
        wchar_t layout[Session_c::LayoutTextLength];
        session->GetKeyboardLayoutText(layout);
        EXPECT_EQ(std::wstring(layout), c.after);
    }
}

} // namespace
