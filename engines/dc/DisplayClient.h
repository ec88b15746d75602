#pragma once
// The client half of the remote display ("Corvane::QVP::DisplayClient"): reads the host's display
// requests from its channel on the main thread, keeps them to the session's state and object model,
// answers the host's questions about the client's displays, and sends the user's input, window
// requests, monitor changes and throughput reports to the host.

#include <memory>

#include "cs/component/CS_Component.h"
#include "dc/DCSystemInfo.h"
#include "dc/DCWindowsRequestId.h"
#include "dc/IMonitorChangeListener.h"
#include "jutl/UTL_String.h"

class DCRequestTarget;
class SessionData;
class WndGfxImpl;
class WndGfxTarget;

// The device changes the client can report; other values are refused by the sender.
enum DCDeviceChangeId : int { DCDeviceChange0 = 0, DCDeviceChange1 = 1 };

class DisplayClient : public CS_Component, public IMonitorChangeListener {
public:
    static wchar_t const* const m_className;      // "Corvane::QVP::DisplayClient"
    static wchar_t const* const m_peerClassName;  // "Corvane::QVP::DisplayServer"
    // Batches inside batches: one level deeper than this fails as a request.
    static constexpr int MaxBatchDepth = 16;

    DisplayClient();
    ~DisplayClient() override;

    // 4 for the ids -33, -1, 0, 1, 2, 4, 40 and 41; 8 for -34, 6 and 7; else the base class's.
    int getDataType(int requestId) const override;
    // One reference on the display state singleton besides the base class's set-up.
    void initialize() override;
    // Leaves the tree; then, on the main thread (queued to it from another thread), clears
    // eventSessionId when it names this session and drops the references on the session's state
    // and the singleton.
    bool release() override;
    // Reads and carries out one request of the host. Ids without a handler and failures print
    // their line on standard output; a failed request ends after its last byte read.
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;
    // 2: true; 1: forgets the model's host objects, true; others: last error 3015, false.
    bool onProcessEvent(Event event) override;
    virtual bool destroy() { return true; }

    void clearClientObjects();
    unsigned int getSessionId() const { return m_sessionId; }
    WndGfxImpl* getObjectModel() const { return m_model; }
    // The component's identity towards the host and its model: the low 32 bits of its address.
    int tag() const;

    // The peer display's revision, from the host's version map; -1 while it is not known.
    int peerRevision();

    // Requests to the host. Each returns true when the request was written; false without a channel
    // or when a write failed (failures are caught).
    bool onPointerChange(long x, long y, int buttons, unsigned long time);
    bool onWindowRequest(unsigned long windowId, DCWindowsRequestId request);
    // With send false the request stays in the channel and goes out with the next flush.
    bool onKeyChange(long code, unsigned char flags, unsigned long time, bool send);
    bool processChangeNotification(long lag, long byteRate, long requestRate, bool stale);
    bool onMonitorChange(unsigned int count, DCRect* bounds, DCRect* workAreas, unsigned int* bitsPerPixel,
                         unsigned long last) override;
    // Sends the value of the host's request -34 back as a request -34. A failed read of the value
    // throws the channel's exception, which fails the host's request.
    bool onRequestFinished(CS_Channel* channel);
    bool onPaint(unsigned long id, int count, DCRect* rects);
    bool onMACKeyChange(unsigned char a, long b, long c, unsigned long d);
    bool onXKeyChange(int a, unsigned int b, unsigned int c, unsigned long d);
    // Only the ids 0 and 1 are sent; false for others.
    bool onDeviceChange(DCDeviceChangeId id, int value);

    // The client's display description.
    bool getSystemInfo(DCSystemInfo* info);
    // The computer's name; left as it was (after recording why) when it cannot be read.
    void getComputerName(UTL_String& name);
    // The numeric address of the local end of the session's connection; left as it was when there
    // is no connection or nothing could be found.
    void getConnectionIP(UTL_String& address);

    // What the requests call in place of the object model (tests and the decode-only benchmark);
    // null goes back to the model. Not owned.
    void setRequestTarget(DCRequestTarget* target) { m_target = target; }

private:
    void dispatch(int requestId, CS_Channel& channel);
    void startSession(CS_Channel& channel);
    void runBatch(CS_Channel& channel);
    void replyClipCursor(CS_Channel& channel);
    void replyZero(CS_Channel& channel);
    void replySystemInfo(CS_Channel& channel);
    // The session's part of the release (main thread).
    void releaseSession();
    // The session's state: the component's own once the session started, else the registry's
    // state for session 0 (made on first use), whose model stays null.
    SessionData& state();
    DCRequestTarget* requestTarget();
    // The monitor list of the monitor-change request and the system-information reply: per
    // monitor its bounds, its work area and its bits per pixel.
    static void writeMonitors(CS_Channel& out, unsigned int count, const DCRect* bounds, const DCRect* workAreas,
                              const unsigned int* bitsPerPixel);
    // Writes a request through the component's channel; write puts the fields.
    template <class Write>
    bool send(int requestId, bool flush, Write&& write);

    WndGfxImpl* m_model = nullptr;  // owned by the session's state
    unsigned int m_sessionId = 0;
    SessionData* m_state = nullptr;  // referenced from session start to release
    std::unique_ptr<WndGfxTarget> m_modelTarget;
    DCRequestTarget* m_target = nullptr;
    int m_batchDepth = 0;
    bool m_holdsRegistry = false;  // one reference on the display state singleton
    // The peer's revision, looked up by each request that is not inside a batch.
    int m_revision = -1;
};
