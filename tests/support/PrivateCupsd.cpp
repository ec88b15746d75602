/*
 * Builds a self-contained CUPS tree in a scratch directory, runs cupsd on it and drives it with
 * the ordinary lpadmin and lpstat commands. Folders, links and both configuration files have to be
 * in place before the daemon starts, because it reads them as it comes up. A test then waits for
 * the socket, adds a queue and prints; the job's data passes through the capture backend into a
 * file under out, which the test reads. Both waits poll up to the same bound.
 */
#include "tests/support/PrivateCupsd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Tools.h"

namespace {

constexpr auto Bound = std::chrono::seconds(20);
constexpr auto Poll = std::chrono::milliseconds(20);

// A backend that appends each job (its file argument, or its standard input) to the file the
// device URI names: capture:/path.
char const* const CaptureBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Test capture\"'; exit 0; fi\n"
    "target=\"${DEVICE_URI#capture:}\"\n"
    "if [ -n \"$6\" ]; then cat \"$6\" >> \"$target\"; else cat >> \"$target\"; fi\n";

// Counts line ends, so a last line without one is left out: "a\nb" gives 1.
size_t lineCount(std::string const& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

}  // namespace

PrivateCupsd::PrivateCupsd(ScratchDirectory const& scratch)
    : m_root(scratch.path("cups")), m_socket(m_root + "/cups.sock")
{
    namespace fs = std::filesystem;
    // The empty entry makes the root itself. Parents are made on the way, so "/bin/backend" also
    // gives the /bin that the links below are put into.
    for (char const* folder : {"", "/spool", "/cache", "/state", "/log", "/bin/backend", "/out"})
        fs::create_directories(m_root + folder);
    // The system's programs, with the capture backend beside its backends.
    for (char const* folder : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
        fs::create_directory_symlink(std::string("/usr/lib/cups/") + folder, m_root + "/bin/" + folder);
    // Backends are linked one by one into a real folder; a link to the whole folder, as above,
    // would put the capture script into the system's own directory.
    for (fs::directory_entry const& backend : fs::directory_iterator("/usr/lib/cups/backend"))
        fs::create_symlink(backend.path(), m_root + "/bin/backend/" + backend.path().filename().string());
    std::string capture = m_root + "/bin/backend/capture";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before its mode changes and cupsd can run it.
    std::ofstream(capture) << CaptureBackend;
    // Mode 0700: cupsd runs it as its own user, which may write the test's files.
    chmod(capture.c_str(), 0700);
    // An explicit chmod, since the umask would take bits away from a mode given at creation.
    chmod((m_root + "/out").c_str(), 0777);
    std::ofstream(m_root + "/cupsd.conf") << "Listen " << m_socket << "\n"
                                          << "LogLevel warn\nBrowsing No\nWebInterface No\n"
                                             "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                             "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                             "    Order deny,allow\n  </Limit>\n</Policy>\n";
    // StateDir matters beyond keeping files apart: cupsd writes its pid file there, and the
    // destructor reads it back from /state.
    std::ofstream(m_root + "/cups-files.conf")
        << "ServerRoot " << m_root << "\nServerBin " << m_root << "/bin\nRequestRoot " << m_root
        << "/spool\nTempDir " << m_root << "/spool\nCacheDir " << m_root << "/cache\nStateDir " << m_root
        << "/state\nErrorLog " << m_root << "/log/error_log\nAccessLog " << m_root << "/log/access_log\nPageLog "
        << m_root << "/log/page_log\nSandboxing Relaxed\nFileDevice Yes\n";
    // With -f cupsd stays in the foreground instead of detaching. When the start fails, m_started
    // stays false and waitUntilListening gives up at once.
    m_started = m_daemon.start({"cupsd", "-f", "-c", m_root + "/cupsd.conf", "-s", m_root + "/cups-files.conf"});
}

PrivateCupsd::~PrivateCupsd()
{
    std::ifstream pidFile(m_root + "/state/cupsd.pid");
    pid_t pid = 0;
    // Only a positive pid may reach kill, as 0 or a negative number would signal a whole process
    // group. Without a readable pid the child is ended through m_daemon instead.
    if (pidFile >> pid && pid > 0)
        kill(pid, SIGTERM);
    else
        m_daemon.terminate();
    m_daemon.wait();
}

bool PrivateCupsd::waitUntilListening() const
{
    auto deadline = std::chrono::steady_clock::now() + Bound;
    while (m_started && std::chrono::steady_clock::now() < deadline) {
        // Each try takes a new socket. Connecting fails until cupsd has bound the path and listens
        // on it.
        int const probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than the field holds leaves the last byte of the zeroed
        // address as the terminator.
        m_socket.copy(address.sun_path, sizeof address.sun_path - 1);
        bool const connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (connected)
            return true;
        std::this_thread::sleep_for(Poll);
    }
    return false;
}

std::string PrivateCupsd::addCaptureQueue(std::string const& name) const
{
    std::string output = m_root + "/out/" + name;
    // Opening and closing the stream creates the file or empties an old one, so the queue starts
    // with no output.
    std::ofstream{output};
    chmod(output.c_str(), 0666);
    // After -p, -E enables the queue and lets it accept jobs. The URI's scheme picks the backend
    // by name: for queue q the script gets capture:<root>/out/q and strips the scheme to find its
    // file.
    toolOutput({"lpadmin", "-p", name, "-E", "-v", "capture:" + output, "-m", "raw"});
    return output;
}

std::string PrivateCupsd::completedJobs(std::string const& queue, size_t count) const
{
    auto deadline = std::chrono::steady_clock::now() + Bound;
    std::string listed;
    for (;;) {
        std::vector<unsigned char> out = toolOutput({"lpstat", "-W", "completed", "-o", queue});
        listed.assign(out.begin(), out.end());
        // At the deadline the list is returned as it stands, perhaps with fewer than count lines,
        // so the caller has to check it. A count of 0 returns after the first lpstat.
        if (lineCount(listed) >= count || std::chrono::steady_clock::now() >= deadline)
            return listed;
        std::this_thread::sleep_for(Poll);
    }
}
