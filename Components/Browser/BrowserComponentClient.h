#pragma once
// Client component through which the host's applications call JavaScript functions of the web
// page that holds the client: each call is handed to the browser plug-in library, loaded from
// the client's own plug-in directory for the call, and its result goes back to the host.

#include <string>
#include <vector>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_Component.h"

class BrowserComponentClient : public CS_Component {
public:
    static wchar_t const* const m_className;

    // Result codes that the client produces itself.
    static constexpr int PluginThrew = -1;
    static constexpr int PluginNotLoaded = -4;
    static constexpr int EntryPointMissing = -5;

    void initialize() override;
    // Requests 1 and 2 (a plug-in call each); any other id is recorded and gets no reply.
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;
    virtual bool destroy();

    // The directory the plug-in is loaded from: the directory of the running program unless a
    // test chose another. Never taken from the host or the current directory.
    static std::string pluginDirectory();
    static void setPluginDirectory(std::string directory);

private:
    struct Call {
        int requestId = 0;
        std::wstring functionName;
        int first = 0;
        unsigned int second = 0;
        int argumentCount = 0;
        std::vector<std::wstring> arguments;  // the non-empty ones, in order
    };

    Call readCall(int requestId, CS_Channel& channel);
    // Loads the plug-in, calls its entry point and unloads it; the result code, with the
    // result text (if any) in result.
    int callJSFunction(Call const& call, std::wstring& result);
    void reply(CS_Channel& channel, int code, std::wstring const& result);
};

// The class of the browser component (4.0.1.0), registered by the component server's own start.
class BrowserComponentClientClass : public CS_Class {
public:
    BrowserComponentClientClass();
    // Null after recording when the component cannot be made.
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;
};
