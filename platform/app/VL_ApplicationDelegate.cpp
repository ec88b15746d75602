/*
 * Keeps one process-wide delegate that owns the argument strings and shows them to C-style callers
 * as an array of pointers into those strings. Each change to the strings must be followed by
 * rebuildView, or the array goes stale. Start-up sets links apart from plain arguments, creates
 * the delegate if there is none, and then appends the options of the links.
 */
#include "platform/app/VL_ApplicationDelegate.h"

#include "platform/app/UrlArguments.h"

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<VL_ApplicationDelegate> g_delegate;

} // namespace

VL_ApplicationDelegate::VL_ApplicationDelegate(std::function<void()> announceLaunched)
    : m_announceLaunched(std::move(announceLaunched))
{
    // Gives the view its closing null, so getCLOptions returns a valid empty list even before
    // initialize.
    rebuildView();
}

void VL_ApplicationDelegate::initialize(char** argv, int argc)
{
    m_arguments.clear();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        m_arguments.emplace_back(argv[i]);
    rebuildView();
}

void VL_ApplicationDelegate::applicationDidFinishLaunching()
{
    if (m_announceLaunched)
        m_announceLaunched();
}

void VL_ApplicationDelegate::getURL(std::string_view url)
{
    auto added = urlArguments(url);
    if (!added)
        return;
    for (auto& argument : *added)
        m_arguments.push_back(std::move(argument));
    // Growing the vector can move its strings, and a short string may keep its characters inside
    // the object, so the old pointers cannot be kept.
    rebuildView();
}

bool VL_ApplicationDelegate::isSchemeUrl(const char* argument)
{
    static constexpr std::string_view scheme = "mtolvane://";
    return argument != nullptr && std::strncmp(argument, scheme.data(), scheme.size()) == 0;
}

void VL_ApplicationDelegate::rebuildView()
{
    m_view.clear();
    for (auto& argument : m_arguments)
        m_view.push_back(argument.data());
    m_view.push_back(nullptr);
}

void initializeNativeApplicationDelegate(int argc, const char** argv, std::function<void()> announceLaunched)
{
    std::vector<char*> plain;
    std::vector<const char*> urls;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        // The program's name at index 0 stays a plain argument whatever it looks like.
        if (i > 0 && VL_ApplicationDelegate::isSchemeUrl(argv[i]))
            urls.push_back(argv[i]);
        else
            plain.push_back(const_cast<char*>(argv[i]));
    }
    if (!g_delegate) {
        g_delegate = std::make_unique<VL_ApplicationDelegate>(std::move(announceLaunched));
        g_delegate->initialize(plain.data(), static_cast<int>(plain.size()));
    }
    for (const char* url : urls)
        g_delegate->getURL(url);
}

VL_ApplicationDelegate* nativeApplicationDelegate()
{
    return g_delegate.get();
}

char** getCommandlineOptionsFromDelegate(int* count)
{
    if (!g_delegate) {
        *count = 0;
        return nullptr;
    }
    *count = g_delegate->getCLCount();
    return g_delegate->getCLOptions();
}
