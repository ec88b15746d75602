#pragma once
// The clipboard interface that both the clipboard component (towards the host) and the
// pasteboard side (towards the desktop) implement; each turns the other's calls into requests
// or pasteboard actions.

#include <atomic>
#include <vector>

class IGenericClipboard {
public:
    virtual ~IGenericClipboard() = default;

    // Contents on offer: count format ids with a name each (names may be null). Arrays may be
    // null only where an implementation says so.
    virtual void postFormats(unsigned int const* formats, wchar_t const* const* names, int count) = 0;
    // The other side's contents in a format: true when they could be prepared; data then holds
    // the bytes that arrived (empty for a size of 0).
    virtual bool getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data) = 0;
    virtual void initClient(IGenericClipboard* peer, bool hostFlag) = 0;
    virtual void initServer() = 0;
    virtual int addReference() = 0;
    virtual int removeReference() = 0;
    virtual void updateClipboardOwner(bool owner) = 0;
    virtual void destroyClipboardWindow() = 0;
    // Prepares the contents in a format for reading and gives their size; true when prepared.
    virtual bool initData(unsigned int format, wchar_t const* name, unsigned int& size) = 0;
    // The length of the next chunk of prepared contents at offset (of total bytes), placed into
    // buffer where the implementation reads them itself.
    virtual unsigned int readData(unsigned int offset, unsigned char* buffer, unsigned int total) = 0;
    virtual void sendSupportedFormatsToClient(unsigned int const* formats, int count) = 0;
    virtual void setClipboardFormatData(unsigned int format, unsigned char const* bytes, unsigned int length) = 0;

    std::atomic<bool> m_hostFlag{false};           // the host's init flag, kept on the pasteboard side
    std::atomic<unsigned int> m_transferMode{0};   // 0 both ways, 1 host to client only, 2 client to host only
    std::atomic<int> m_hostAnswer{0};              // the host's answer to the client's own init request
};
