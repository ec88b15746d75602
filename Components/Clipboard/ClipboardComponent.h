#pragma once
// The client's clipboard component ("Corvane::QVP::ClipboardClient"): decodes the host's eight
// clipboard requests and hands them to the pasteboard side, and turns the pasteboard side's
// calls into requests to the host. Both sides speak IGenericClipboard.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Components/Clipboard/IGenericClipboard.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_SessionComponent.h"

class ClipboardComponent : public CS_SessionComponent, public IGenericClipboard {
public:
    static wchar_t const* const m_className;

    // Request ids, the same in both directions.
    enum Request {
        PostFormats = 1,
        InitData = 2,
        ReadData = 3,
        InitClient = 4,
        Owner = 5,
        DestroyWindow = 6,
        InitServer = 7,
        SetData = 8,
    };

    // The most the pasteboard side hands out per read of the prepared data.
    static constexpr unsigned int ChunkLimit = 65535;
    // How long the client waits for the answer to its destroy-window request (older hosts).
    static constexpr int DestroyWindowReplyWait = 5000;

    // Makes the pasteboard side through ClipboardImplFactory.
    ClipboardComponent();
    ~ClipboardComponent() override;

    void initialize() override;
    // Stops the pasteboard side, then leaves the component tree like every component.
    bool release() override;
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;

    // IGenericClipboard, towards the host. Each takes the component's channel for the call;
    // without one the component releases itself and records 22041.
    void postFormats(unsigned int const* formats, wchar_t const* const* names, int count) override;
    bool getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data) override;
    void initClient(IGenericClipboard* peer, bool hostFlag) override;
    void initServer() override;
    int addReference() override;
    int removeReference() override;
    void updateClipboardOwner(bool owner) override;
    void destroyClipboardWindow() override;
    bool initData(unsigned int format, wchar_t const* name, unsigned int& size) override;
    unsigned int readData(unsigned int offset, unsigned char* buffer, unsigned int total) override;
    void sendSupportedFormatsToClient(unsigned int const* formats, int count) override;
    void setClipboardFormatData(unsigned int format, unsigned char const* bytes, unsigned int length) override;

    // The client's contents as prepared for the host by the pasteboard side, one buffer for the
    // process. Set refuses null (22040) and records 22009 when it replaces an unread buffer.
    static void SetCurrentClipboardDataBytes(std::unique_ptr<std::vector<unsigned char>> bytes);
    static bool HasCurrentClipboardDataBytes();
    static void FreeCurrentClipboardDataBytes();

    IGenericClipboard* pasteboardSide() const { return m_impl.get(); }

private:
    int peerRevision();
    CS_RCPtr<CS_Component*> self() { return CS_RCPtr<CS_Component*>(this); }

    // Host requests.
    void onPostFormats(CS_Channel& channel, int revision);
    void onInitData(CS_Channel& channel);
    void onReadData(CS_Channel& channel);
    void onInitClient(CS_Channel& channel, int revision);
    void onOwner(CS_Channel& channel, int revision);
    void onDestroyWindow(CS_Channel& channel, int revision);
    void onSetData(CS_Channel& channel);
    void replyStatus(CS_Channel& channel, bool status);

    // Runs call with the component's channel, given back afterwards. Without a channel the
    // component releases itself and records 22041; false then and when call failed (recorded).
    bool withChannel(std::function<void(CS_RCPtr<CS_Channel*> const&)> const& call);
    // Sends a request with the arguments that write puts. With read, waits up to ms for the
    // reply and lets read take its fields; without, the request goes one-way.
    void send(CS_RCPtr<CS_Channel*> const& channel, int requestId, std::function<void(CS_Channel&)> const& write,
              std::function<void(CS_Channel&)> const& read = nullptr, int ms = -1);
    // One chunk of the host's contents at offset, appended to data; its length, 0 when the
    // transfer cannot go on.
    unsigned int readChunk(CS_RCPtr<CS_Channel*> const& channel, unsigned int offset, unsigned int total,
                           std::vector<unsigned char>& data);

    std::unique_ptr<IGenericClipboard> m_impl;
};

// The clipboard component's class (4.0.2.0); its requests travel as data type 9.
class ClipboardInstantiator : public CS_InstantiatorOf<ClipboardComponent> {
public:
    ClipboardInstantiator() : CS_InstantiatorOf(CS_Version(4, 0, 2, 0)) {}
    int getDefaultRequestRouting() const override { return 9; }
};

// Registers the clipboard component's class with the component server (started for it) and
// takes it away again, deleting it after the server's shutdown, which may let go of clipboard
// components still held; called by the program's component start-up and finish.
bool ComponentClipboardStart();
void ComponentClipboardFinish();
