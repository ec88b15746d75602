/*
 * Serves a host request by calling one function in a shared library that is loaded for that call
 * and unloaded after it. processRequest checks the id, readCall takes the call off the channel in
 * wire order, callJSFunction loads the library and runs its entry point, and reply sends the code
 * and the text back. The state shared between calls is the plug-in directory, which
 * g_directoryLock guards. A small class object creates and deletes the component for the server,
 * which knows it by its registered name.
 */
#include "Components/Browser/BrowserComponentClient.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>

#include "Components/Browser/BrowserPluginEntry.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"

wchar_t const* const BrowserComponentClient::m_className = L"Corvane::QVP::BrowserComponentClient";

namespace {

constexpr long BrowserModule = 0x80000080;
constexpr long BrowserFailureModule = 0x81000000;
constexpr unsigned int PluginMissingFlags = 0x40000018;
constexpr corvane::FailureRecording Recording{10, BrowserFailureModule, 9, BrowserModule};

std::mutex g_directoryLock;
std::string g_pluginDirectory;  // empty: the directory of the running program

// Gives the part of the running program's path before the last slash: /opt/app/client gives
// /opt/app. The result is empty when the link cannot be read.
std::string programDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is kept back and the string below is built
    // from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    std::string program(path, static_cast<size_t>(n));
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// Hands a text from readUTF back through the channel's own release function, also when copying it
// throws.
struct UTFText {
    void operator()(wchar_t* text) const { CS_Channel::releaseUTF(text); }
};
using ChannelText = std::unique_ptr<wchar_t, UTFText>;

std::wstring readText(CS_Channel& channel)
{
    ChannelText text(channel.readUTF());
    return text ? std::wstring(text.get()) : std::wstring();
}

// Unloads the plug-in library when the call is over.
class LoadedLibrary {
public:
    // With RTLD_LAZY, functions the library needs are resolved when first called, so a missing one
    // does not make the load itself fail.
    explicit LoadedLibrary(std::string const& path) : m_handle(dlopen(path.c_str(), RTLD_LAZY)) {}
    ~LoadedLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // A copy would hold the same handle and close it a second time.
    LoadedLibrary(LoadedLibrary const&) = delete;
    LoadedLibrary& operator=(LoadedLibrary const&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // Call this after loaded() has returned true: with glibc a null handle means the default
    // search scope, so dlsym would look through the whole program instead of failing.
    void* symbol(char const* name) const { return dlsym(m_handle, name); }

private:
    void* m_handle;
};

void printLoaderError()
{
    // dlerror returns the latest loader failure and clears it, so this must run before another dl
    // call. It returns null when no failure is pending.
    char const* error = dlerror();
    std::fprintf(stderr, "%s\n", error != nullptr ? error : "unknown loader error");
}

}  // namespace

void BrowserComponentClient::initialize()
{
    CS_Component::initialize();
}

bool BrowserComponentClient::destroy()
{
    return true;
}

std::string BrowserComponentClient::pluginDirectory()
{
    std::lock_guard<std::mutex> guard(g_directoryLock);
    return g_pluginDirectory.empty() ? programDirectory() : g_pluginDirectory;
}

void BrowserComponentClient::setPluginDirectory(std::string directory)
{
    std::lock_guard<std::mutex> guard(g_directoryLock);
    g_pluginDirectory = std::move(directory);
}

void BrowserComponentClient::processRequest(int requestId, CS_Channel* channel)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    const corvane::TraceLine trace{corvane::TraceEntry, BrowserModule,
                                   L"Stack Trace: BrowserComponentClient::processRequest()"};
    corvane::runWithTrace(monitor, Recording, trace, [&] {
        // The id is checked before anything is read, so an unknown request leaves its arguments on
        // the channel and no library is loaded for it.
        if (requestId != 1 && requestId != 2) {
            monitor->recordSituation(corvane::RecordError, BrowserModule, L"Invalid Message ID: %d.", requestId);
            corvane::throwRecorded(monitor);
        }
        if (channel == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, monitor);
        Call call = readCall(requestId, *channel);
        std::wstring result;
        int code = callJSFunction(call, result);
        reply(*channel, code, result);
    });
}

// Reads the fields in the order the peer writes them: name, first value, argument count, the
// second value if the peer sends one, then the argument texts. A field read out of turn would
// shift all that follow.
BrowserComponentClient::Call BrowserComponentClient::readCall(int requestId, CS_Channel& channel)
{
    CS_Version peer;
    if (!lookupVersionOfRemoteClass(peer))
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    Call call;
    call.requestId = requestId;
    call.functionName = readText(channel);
    call.first = channel.readInt();
    call.argumentCount = channel.readInt();
    // A peer of revision 0 does not send this value, and second keeps its 0. Reading it anyway
    // would consume the start of the first argument.
    if (peer.getRevisionNumber() > 0)
        call.second = static_cast<unsigned int>(channel.readInt());
    // A negative count cannot describe a list; the plug-in would be handed a count it cannot trust.
    if (call.argumentCount < 0)
        corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
    for (int i = 0; i < call.argumentCount; ++i) {
        // The text is taken off the channel even when it is then dropped as empty. The texts "a",
        // "" and "b" leave argumentCount at 3 but two entries in arguments, so the two numbers
        // must not be taken for each other.
        std::wstring argument = readText(channel);
        if (!argument.empty())
            call.arguments.push_back(std::move(argument));
    }
    return call;
}

int BrowserComponentClient::callJSFunction(Call const& call, std::wstring& result)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    // This starting value stands for any exception that strikes before a more exact code is known,
    // such as running out of memory while the arguments are prepared.
    int code = PluginThrew;
    const corvane::TraceLine trace{corvane::TraceEntry, BrowserModule,
                                   L"Stack Trace: BrowserComponentClient::callJSFunction()"};
    corvane::runWithTrace(monitor, Recording, trace, [&] {
        // Declared first in the block so that it is destroyed last: the argument list, the name
        // copy and the result text are gone before the library is unloaded.
        LoadedLibrary library(pluginDirectory() + "/" + browser_plugin::LibraryName);
        if (!library.loaded()) {
            // The code is set before the throw, because the exception leaves the lambda and skips
            // whatever follows.
            code = PluginNotLoaded;
            printLoaderError();
            monitor->recordSituation(PluginMissingFlags, BrowserModule,
                                     L"A call to the Browser Component function %s failed because the client plugin dll "
                                     L"or ActiveX control was not found. This issue will occur when the client is not "
                                     L"run in a web browser.",
                                     call.functionName.c_str());
            corvane::throwRecorded(monitor);
        }
        // Looked up anew for each call, since the address is valid only while this library object
        // exists.
        auto entry = reinterpret_cast<browser_plugin::EntryPoint>(library.symbol(browser_plugin::EntryPointName));
        if (entry == nullptr) {
            code = EntryPointMissing;
            printLoaderError();
            monitor->recordSituation(corvane::RecordError, BrowserModule,
                                     L"A call to the Browser Component function %s failed because the plugin or "
                                     L"ActiveX function entry point was not found.",
                                     call.functionName.c_str());
            corvane::throwRecorded(monitor);
        }
        // The vector holds pointers into the strings of call, not copies. They stay valid because
        // call outlives the entry point's run.
        Vector<wchar_t*> arguments(static_cast<int>(call.arguments.size()));
        for (int i = 0; i < arguments.length(); ++i)
            arguments[i] = const_cast<wchar_t*>(call.arguments[static_cast<size_t>(i)].c_str());
        // The plug-in gets its own copy of the name; the extra element carries the terminating
        // zero along.
        std::unique_ptr<wchar_t[]> name(new wchar_t[call.functionName.size() + 1]);
        std::wmemcpy(name.get(), call.functionName.c_str(), call.functionName.size() + 1);
        wchar_t* text = nullptr;
        int reserved = 0;
        try {
            code = entry(call.second, call.requestId, name.get(), call.argumentCount, &arguments, call.first, &text,
                         &reserved);
        } catch (...) {
            code = PluginThrew;
            // Frees a text the plug-in had already allocated before it threw, then lets the
            // exception go on to be recorded.
            std::unique_ptr<wchar_t[]> owned(text);
            throw;
        }
        // Ownership is taken before the text is copied, so a failed copy still frees it. A null
        // text leaves result empty.
        std::unique_ptr<wchar_t[]> owned(text);
        if (owned)
            result = owned.get();
    });
    return code;
}

void BrowserComponentClient::reply(CS_Channel& channel, int code, std::wstring const& result)
{
    // A text the channel cannot carry would leave a reply half written; the host gets the code
    // without it.
    wchar_t const* text = result.c_str();
    // The limit counts encoded bytes, not characters, because one wchar_t can need several bytes.
    // The check stands before the first write, since the code cannot be taken back once it is on
    // the channel.
    if (wire::utfLength(result.c_str(), result.size()) > static_cast<size_t>(wire::kMaxUTFBytes)) {
        getProgramMonitor()->recordSituation(corvane::RecordError, BrowserModule, corvane::msg::ArgumentTooLong,
                                             nullptr);
        text = L"";
    }
    if (!prepareReply(&channel))
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    // The host reads the code first and the text second; the flush ends the reply.
    channel.writeInt(code);
    channel.writeUTF(text);
    channel.flush();
}

BrowserComponentClientClass::BrowserComponentClientClass() : CS_Class(CS_Version(4, 0, 1, 0)) {}

CS_Component* BrowserComponentClientClass::newInstance()
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    CS_Component* component = nullptr;
    const corvane::TraceLine trace{corvane::TraceEntry, BrowserModule,
                                   L"Stack Trace: BrowserComponentClientClass::newInstance()"};
    corvane::runWithTrace(monitor, Recording, trace, [&] {
        // The pointer is assigned after the constructor has finished, so a failure leaves
        // component null.
        component = new BrowserComponentClient();
    });
    return component;
}

bool BrowserComponentClientClass::release(CS_Component* component)
{
    // Matches the new in newInstance; a null component is harmless here.
    delete component;
    return true;
}

namespace {

// The component server makes and registers this class with the framework's own.
CS_BuiltInClassRegistration const g_registration(BrowserComponentClient::m_className,
                                                 &makeBuiltInClass<BrowserComponentClientClass>);

}  // namespace
