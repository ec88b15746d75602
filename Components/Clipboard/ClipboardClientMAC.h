#pragma once
// The pasteboard side of a clipboard component: the desktop's implementation of
// IGenericClipboard, over the process's clipboard watcher and the general pasteboard.

#include "Components/Clipboard/IGenericClipboard.h"

class ClipboardWatcher;

class ClipboardClientMAC : public IGenericClipboard {
public:
    // The size of the chunks in which the host reads the client's contents.
    static constexpr unsigned int ChunkLimit = 65535;

    ClipboardClientMAC();
    // Stops the start-up thread and the watcher, which use the component's interface; the
    // next pasteboard side starts everything anew.
    ~ClipboardClientMAC() override;

    // Starts the start-up thread with the peer and returns.
    void initClient(IGenericClipboard* peer, bool hostFlag) override;
    // The host announced contents: the last format that maps to a pasteboard kind (Unicode text
    // before plain text) is fetched by the watcher, which replaces the pasteboard's contents
    // once they are converted; names are not used.
    void postFormats(unsigned int const* formats, wchar_t const* const* names, int count) override;
    // Converts the client's last contents to the host's format and makes them the component's
    // current clipboard data; true when there is something to read.
    bool initData(unsigned int format, wchar_t const* name, unsigned int& size) override;
    // The next chunk's length: ChunkLimit or what is left; 0 at or past the total.
    unsigned int readData(unsigned int offset, unsigned char* buffer, unsigned int total) override;
    // With true, posts the kind of the client's last contents again.
    void updateClipboardOwner(bool owner) override;
    // Stops the watcher; the next init request starts everything anew.
    void destroyClipboardWindow() override;
    int addReference() override;
    int removeReference() override;

    // Not offered on this side: the host's contents are fetched through the peer.
    bool getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data) override;
    void initServer() override;
    void sendSupportedFormatsToClient(unsigned int const* formats, int count) override;
    void setClipboardFormatData(unsigned int format, unsigned char const* bytes, unsigned int length) override;

private:
    ClipboardWatcher& m_watcher;
};
