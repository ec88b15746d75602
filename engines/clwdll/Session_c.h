#pragma once
// The client half of a session ("Corvane::QVP::Client", peer "Corvane::QVP::Server"): reports the
// client to the host, carries out the host's session requests (close, attach, client information
// and printers, the cached password, the client logs), holds the session's display options and
// geometry, and owns the channel processors that run the display's requests on the main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Utils/QvpUtl/ClientConnectInfo.h"
#include "clwdll/SessionWindowOptions.h"
#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_Version.h"
#include "dc/DCTypes.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class ClientSideCachedPassword_UNIX;
class CS_ChannelProcessorSDL;
class CS_InRequest;
struct SDL_Window;

class Session_c : public CS_Component {
public:
    static wchar_t const* const m_className;        // "Corvane::QVP::Client"
    static wchar_t const* const m_peerClassName;    // "Corvane::QVP::Server"

    // Session status bits, read by the session set-up once the session has ended.
    enum : std::uint64_t { StatusDropped = 0x1, StatusMessageShown = 0x2, StatusClosedByHost = 0x4 };

    // Host requests.
    enum : int {
        CloseSession = 2,
        ReportClient = 4,  // sent by init
        AttachSession = 5,
        KeepCachedPassword = 6,
        ReturnCachedPassword = 7,
        GetClientInformation = 8,
        GetClientPrinterData = 9,
        ForgetCachedPassword = 10,
        TransferClientLogs = 12,
        ConfigureClientLogging = 13,
    };

    static constexpr unsigned int LayoutTextLength = SessionWindowOptions::LayoutTextLength;
    // A cached password longer than this is not taken (drained, answered 14734).
    static constexpr int MaxCachedPasswordLength = 64 * 1024;
    // Host key numbers of 1 to this many bytes are taken.
    static constexpr int MaxKeyNumberLength = 4096;
    // Root window sizes are limited to 1 to this many pixels.
    static constexpr unsigned int MaxWindowSize = SessionWindowOptions::MaxWindowSize;

    // Creates the processor map and the cached-password store. Without a store it responds to
    // 14731 and runs on; without a processor map it throws CS_Exception 3016.
    Session_c();
    // Removes the session's entries of the session map first (and the listeners registered
    // under them), then frees the fields, the base window of a framed session and the
    // processors.
    ~Session_c() override;

    // The session map, process-wide: made at component start-up (which also installs the base
    // window's event handler and the display's root-window accessors), deleted at shutdown.
    static void init();
    static void destroy();
    // The session registered under the id, as a counted reference taken under the map's lock;
    // empty when there is none, no map, or the session is being destroyed.
    static CS_RCPtr<Session_c*> lookup(unsigned int sessionId);
    // The pause between the close request's reply and the end of the connection, which lets
    // the reply reach the host first: 50 ms unless a test or fuzz target chose another.
    static void setClosePause(std::chrono::milliseconds pause);

    // Window mode, base-window rectangle and keyboard layout text from the argument vector,
    // then the base window when the mode needs one (made on the main thread, which this call
    // waits for). False when a framed or desktop mode got no window.
    bool CreateBaseWindow(char** arguments, int count, UTL_String title);

    // Reports the client with request 4; true also when that failed (the failure is recorded,
    // and the broken channel ends the session).
    bool init(tagSC_ClientConnectInfo* info, wchar_t const* hostName, bool compressed, bool quietClose);

    // Leaves the session map, taking the listeners registered under its ids off the connection
    // while the session still has its owners, then releases like every component.
    bool release() override;
    void processRequest(CS_InRequest& request) override;
    // Waits up to ms for each processor, in id order; the last wait's result, 0 without any.
    virtual int waitForChannelProcessors(unsigned int ms);

    UTL_String GetHostName() const;
    std::uint64_t getStatus() const { return m_status; }

    // The time-zone key name from the record's standard name and bias.
    static void getTimeZoneKeyName(_CLIENT_TZI* timeZone);

    // Capability record and multi-monitor desktop from the joined command line.
    void determineClientCapabilities(char const* commandLine, tagClientCapabilities* capabilities);
    // The host's input-method flag against the layout text.
    void SetClientSideIMESetting(bool enabled);
    // Recomputes the virtual desktop from the displays (loose-window mode only).
    void ResetScreenData();
    // Plug-in mode only (neither loose nor framed).
    void SetRootWindowRect(int x, int y, unsigned int width, unsigned int height);

    long GetVirtualDesktopLeft() const { return m_window.desktop.left; }
    long GetVirtualDesktopTop() const { return m_window.desktop.top; }
    long GetVirtualDesktopWidth() const { return m_window.desktop.right - m_window.desktop.left; }
    long GetVirtualDesktopHeight() const { return m_window.desktop.bottom - m_window.desktop.top; }
    std::uint32_t GetMD5CacheMaximum() const { return m_window.md5CacheMaximum; }
    std::uint32_t GetMD5CacheMinimum() const { return m_window.md5CacheMinimum; }
    bool IsFramed() const { return m_window.framed; }
    bool IsLooseWindows() const { return m_window.looseWindows; }
    bool IsScreenOnly() const { return m_window.screenOnly; }
    void SetScreenOnly(bool screenOnly) { m_window.screenOnly = screenOnly; }
    bool IsPlugin() const { return m_window.plugin; }
    SDL_Window* GetRootWindow() const { return m_rootWindow; }
    bool IsMultiMonitor() const { return m_window.multiMonitor; }
    bool IsBackingStore() const { return m_window.backingStore != 0; }
    bool IsMouseCompression() const { return m_window.mouseMoveCompression != 0; }
    bool IsScaleOnResize() const { return m_window.scaleOnResize != 0; }
    int GetIMESetting() const;
    int GetDisplayCount() const { return m_window.displayCount; }
    // The number given with "-WinHandle" (the embedding host's window), 0 without one.
    unsigned long long GetEmbeddingWindowHandle() const { return m_window.embeddingWindowHandle; }
    // Copies all 260 wide characters of the layout text.
    void GetKeyboardLayoutText(wchar_t* text) const;
    // Left, top, and the inclusive right and bottom (worked out in 32 bits, sign-extended).
    void GetRootWindowRect(DCRect* rect) const;

    // The cached-password store, null when it could not be made.
    ClientSideCachedPassword_UNIX* cachedPasswordStore() const { return m_cachedPassword.get(); }

private:
    using ProcessorMap = TObjectMap<unsigned long, void*>;

    void onCloseSession(CS_InRequest& request);
    void onAttachSession(CS_InRequest& request);
    void onGetClientInformation(CS_InRequest& request);
    void onGetClientPrinterData(CS_InRequest& request);
    void onKeepCachedPassword(CS_InRequest& request);
    void onReturnCachedPassword(CS_InRequest& request);
    void onForgetCachedPassword(CS_InRequest& request);
    void onTransferClientLogs(CS_InRequest& request);
    void onConfigureClientLogging(CS_InRequest& request);

    // The peer's revision of "Corvane::QVP::Server"; CS_Exception 3014 without one.
    int peerRevision();
    void reportClient();
    bool makeBaseWindow(UTL_String const& title);
    // Adds id to this session to the session map; false without a map.
    bool registerSession(unsigned int sessionId);
    // Removes this session's entries of the session map and the listeners under their ids.
    void leaveSessionMap();

    std::unique_ptr<ProcessorMap> m_processors;     // listener id to CS_ChannelProcessorSDL
    std::uint64_t m_status = StatusDropped;         // written by the dispatcher thread only
    bool m_quietClose = false;
    UTL_String m_hostName;
    tagSC_ClientConnectInfo* m_connectInfo = nullptr;  // the session thread's, not owned
    mutable std::mutex m_optionsLock;               // m_window's layout text and IME setting
    SessionWindowOptions m_window;
    SDL_Window* m_rootWindow = nullptr;
    std::unique_ptr<ClientSideCachedPassword_UNIX> m_cachedPassword;
};

// Instantiator of the session component (class version 4.0.9).
class Session_cInstantiator : public CS_InstantiatorOf<Session_c> {
public:
    Session_cInstantiator() : CS_InstantiatorOf(CS_Version(4, 0, 9, 0)) {}
};
