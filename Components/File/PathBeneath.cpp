#include "Components/File/PathBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "Components/File/Descriptor.h"
#include "Components/File/PseudoFileSystem.h"

namespace {

// A resolution beneath a directory fails with EAGAIN when a rename anywhere ran during it and
// ".." was on its way; it is tried again a bounded number of times, so that a local program
// renaming without pause cannot hold a request for ever.
constexpr int ResolveAttempts = 64;

std::string withoutSlashes(std::string text)
{
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Opens relative from the directory. Beneath it, absolute links and ".." above it fail with
// EXDEV; on the whole file system (beneath false) they lead where they point. Magic links fail
// with ELOOP either way.
int openFrom(int directory, std::string const& relative, int flags, mode_t mode, bool beneath)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags) | O_CLOEXEC;
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_MAGICLINKS | (beneath ? RESOLVE_BENEATH : 0);
    char const* name = relative.empty() ? "." : relative.c_str();
    long fd = -1;
    for (int attempt = 0; attempt < ResolveAttempts; ++attempt) {
        fd = syscall(SYS_openat2, directory, name, &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return static_cast<int>(fd);
}

// Whether a walk on the whole file system that failed with ELOOP met a magic link, which only
// the proc file system has (its entries are refused as the pseudo file system's are), rather
// than a loop of links. The look takes an O_PATH descriptor, which opens nothing.
bool isMagicLinkOnTheWay(int root, std::string const& relative)
{
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    long fd = syscall(SYS_openat2, root, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
    if (fd < 0)
        return false;
    close(static_cast<int>(fd));
    return true;
}

std::string realPath(std::string const& path)
{
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    return real ? std::string(real.get()) : std::string();
}

// Where relative leads below the drive's real directory, all links followed: a walk beneath
// the drive refuses every absolute link, also one that points back into the drive, and this
// judges those. A last entry that does not exist is placed in its parent; a dangling link in
// the last place leads nowhere (ENOENT). False with EXDEV
// when the target lies outside, else with the reason the walk failed. What this finds is only
// opened beneath the drive again, so a link changed meanwhile still leads nowhere outside.
bool anchoredBeneath(std::string const& root, std::string const& relative, std::string& anchored)
{
    std::string base = realPath(root);
    if (base.empty())
        return false;
    // realpath follows magic links too; a path through one leads out of the drive whatever
    // file it names.
    Descriptor whole(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    Descriptor walked(whole ? openFrom(whole.get(), root + "/" + relative, O_PATH, 0, false) : -1);
    if (!walked && errno == ELOOP && isMagicLinkOnTheWay(whole.get(), root + "/" + relative)) {
        errno = EXDEV;
        return false;
    }
    std::string target = realPath(root + "/" + relative);
    struct stat entry;
    if (target.empty() && errno == ENOENT && lstat((root + "/" + relative).c_str(), &entry) == 0) {
        // A dangling link: nothing to open there, and nothing is created through it.
        errno = ENOENT;
        return false;
    }
    if (target.empty() && errno == ENOENT) {
        size_t slash = relative.rfind('/');
        std::string parent = realPath(root + "/" + (slash == std::string::npos ? "" : relative.substr(0, slash)));
        if (parent.empty())
            return false;
        target = parent + "/" + relative.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    if (target.empty())
        return false;
    if (target == base) {
        anchored.clear();
        return true;
    }
    std::string prefix = base == "/" ? base : base + "/";
    if (target.compare(0, prefix.size(), prefix) != 0) {
        errno = EXDEV;
        return false;
    }
    anchored = target.substr(prefix.size());
    return true;
}

}  // namespace

DrivePath::DrivePath(std::string const& path) : DrivePath("/", path) {}

DrivePath::DrivePath(std::string const& root, std::string const& path) : m_text(path)
{
    bool whole = root.empty() || root == "/";
    m_root = !whole ? root : !path.empty() && path.front() != '/' ? "." : "/";
    m_beneath = !whole;
    m_inside = whole || path.compare(0, root.size(), root) == 0;
    m_relative = withoutSlashes(m_inside && !whole ? path.substr(root.size()) : path);
}

DrivePath DrivePath::child(std::string const& name) const
{
    DrivePath entry = *this;
    entry.m_relative = m_relative.empty() ? name : m_relative + "/" + name;
    entry.m_text = m_text.empty() || m_text.back() != '/' ? m_text + "/" + name : m_text + name;
    return entry;
}

DrivePath DrivePath::sibling(std::string const& name) const
{
    std::string trimmed = m_text;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string text = slash == std::string::npos ? name : trimmed.substr(0, slash + 1) + name;
    if (!m_beneath)
        return DrivePath(std::string(), text);
    DrivePath entry = *this;
    entry.m_text = text;
    if (m_relative.empty()) {
        if (name != trimmed.substr(slash == std::string::npos ? 0 : slash + 1))
            entry.m_inside = false;
        return entry;
    }
    const size_t cut = m_relative.rfind('/');
    entry.m_relative = cut == std::string::npos ? name : m_relative.substr(0, cut + 1) + name;
    return entry;
}

int DrivePath::open(int flags, mode_t mode) const
{
    if (m_text.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!m_inside) {
        errno = EXDEV;
        return -1;
    }
    int fd = -1;
    if ((flags & O_CREAT) != 0) {
        // Created in the directory that holds it, by its name alone: O_EXCL, which every
        // create here uses, never follows a link that stands in its place.
        std::string name;
        Descriptor parent(openParent(name));
        if (!parent)
            return -1;
        fd = openFrom(parent.get(), name, flags, mode, true);
    } else {
        Descriptor root(::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root)
            return -1;
        fd = openFrom(root.get(), m_relative, flags, mode, m_beneath);
        if (fd < 0 && errno == ELOOP && !m_beneath && isMagicLinkOnTheWay(root.get(), m_relative))
            errno = EACCES;
        std::string anchored;
        if (fd < 0 && errno == EXDEV && m_beneath && anchoredBeneath(m_root, m_relative, anchored))
            fd = openFrom(root.get(), anchored, flags, mode, true);
    }
    if (fd >= 0 && IsOnPseudoFileSystem(fd)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int DrivePath::openParent(std::string& name) const
{
    if (m_relative.empty()) {
        // The drive's directory is an entry of the directory above it, which the drive map
        // named, not the host.
        std::string trimmed = m_text;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        size_t slash = trimmed.rfind('/');
        if (slash == std::string::npos) {
            errno = ENOENT;
            return -1;
        }
        name = trimmed.size() == 1 ? std::string(".") : trimmed.substr(slash + 1);
        std::string above = slash == 0 ? std::string("/") : trimmed.substr(0, slash);
        int fd = ::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && IsOnPseudoFileSystem(fd)) {
            close(fd);
            errno = EACCES;
            return -1;
        }
        return fd;
    }
    size_t slash = m_relative.rfind('/');
    name = slash == std::string::npos ? m_relative : m_relative.substr(slash + 1);
    DrivePath parent = *this;
    parent.m_relative = slash == std::string::npos ? std::string() : m_relative.substr(0, slash);
    return parent.open(O_PATH | O_DIRECTORY);
}

bool DrivePath::reachable(FinalComponent last) const
{
    if (last == FinalComponent::Follow) {
        Descriptor file(open(O_PATH));
        if (file)
            return true;
        if (errno != ENOENT)
            return false;
    }
    std::string name;
    Descriptor parent(openParent(name));
    // A parent that does not exist holds no link on the way out; the operation fails by itself.
    return parent || errno == ENOENT || errno == ENOTDIR;
}
