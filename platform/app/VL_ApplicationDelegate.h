#pragma once
// The application delegate: keeps the program's arguments, adds the options of each URL of the
// program's scheme that the desktop hands over, and announces the end of launching, after which
// the session starts with the arguments gathered so far.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class VL_ApplicationDelegate {
public:
    // announceLaunched runs in applicationDidFinishLaunching (main: it posts the application
    // event that starts the session).
    explicit VL_ApplicationDelegate(std::function<void()> announceLaunched);
    VL_ApplicationDelegate(const VL_ApplicationDelegate&) = delete;
    VL_ApplicationDelegate& operator=(const VL_ApplicationDelegate&) = delete;

    // Keeps copies of the arguments (argv[0] to argv[argc - 1]).
    void initialize(char** argv, int argc);
    void applicationDidFinishLaunching();
    void applicationWillTerminate() {}

    // The arguments: the program's own, then those of every URL handed over, in order. The array
    // ends with a null and stays valid until the next getURL.
    int getCLCount() const { return static_cast<int>(m_arguments.size()); }
    char** getCLOptions() { return m_view.data(); }

    // Appends the URL's options (urlArguments); a URL that cannot be decoded adds nothing.
    void getURL(std::string_view url);

    // True for an argument that is a URL of the program's scheme.
    static bool isSchemeUrl(const char* argument);

private:
    void rebuildView();

    std::function<void()> m_announceLaunched;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_view;
};

// Creates the process-wide delegate on the first call with the arguments that are not URLs of the
// program's scheme, then hands those URLs to getURL in their order (the desktop starts the
// program with the URL as an argument). Later calls only hand over their URLs. Main thread.
void initializeNativeApplicationDelegate(int argc, const char** argv, std::function<void()> announceLaunched);
// The process-wide delegate; null before initializeNativeApplicationDelegate.
VL_ApplicationDelegate* nativeApplicationDelegate();
// The delegate's arguments and their count; null and 0 without a delegate.
char** getCommandlineOptionsFromDelegate(int* count);
