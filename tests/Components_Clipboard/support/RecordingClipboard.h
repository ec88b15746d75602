#pragma once
// An IGenericClipboard for tests that records every call. As a component's pasteboard side it
// prepares its configured contents; as the pasteboard side's peer it hands out the host's
// configured contents. Safe to call from the pasteboard side's threads.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Components/Clipboard/IGenericClipboard.h"

struct PostedFormats {
    std::vector<unsigned int> formats;
    std::vector<std::optional<std::wstring>> names;
    bool arrays = true;  // false when the call came without arrays
};

class RecordingClipboard : public IGenericClipboard {
public:
    void postFormats(unsigned int const* formats, wchar_t const* const* names, int count) override;
    bool getData(unsigned int format, wchar_t const* name, std::vector<unsigned char>& data) override;
    void initClient(IGenericClipboard* peer, bool hostFlag) override;
    void initServer() override;
    int addReference() override { return 0; }
    int removeReference() override { return 0; }
    void updateClipboardOwner(bool owner) override;
    void destroyClipboardWindow() override;
    bool initData(unsigned int format, wchar_t const* name, unsigned int& size) override;
    unsigned int readData(unsigned int offset, unsigned char* buffer, unsigned int total) override;
    void sendSupportedFormatsToClient(unsigned int const*, int) override {}
    void setClipboardFormatData(unsigned int format, unsigned char const* bytes, unsigned int length) override;

    std::vector<PostedFormats> posts();

    // What initData prepares (pasteboard side) and getData hands out (peer), by format.
    std::vector<unsigned char> contents;
    unsigned int contentsFormat = 13;
    bool getDataAnswers = true;

    std::vector<std::pair<unsigned int, std::optional<std::wstring>>> initDataCalls;
    std::vector<unsigned int> getDataCalls;
    std::vector<std::pair<IGenericClipboard*, bool>> initClientCalls;
    std::vector<bool> ownerCalls;
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> setDataCalls;
    int initServerCalls = 0;
    int destroyCalls = 0;

private:
    std::mutex m_lock;
    std::vector<PostedFormats> m_posts;
};
