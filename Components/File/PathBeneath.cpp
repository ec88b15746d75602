#include "Components/File/PathBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

class PathDescriptor {
public:
    explicit PathDescriptor(int fd) : m_fd(fd) {}
    ~PathDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    PathDescriptor(PathDescriptor const&) = delete;
    PathDescriptor& operator=(PathDescriptor const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Walks relative from the directory without ever leaving it: absolute links, ".." above it and
// magic links all fail (EXDEV for the first two).
bool walkBeneath(int directory, std::string const& relative, uint64_t flags)
{
    open_how how{};
    how.flags = flags | O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    PathDescriptor walked(static_cast<int>(fd));
    return fd >= 0;
}

// Whether the path, all links followed, names root or something below it. A walk beneath root
// refuses every absolute link, also one that points back into the drive; this judges those.
bool realPathBeneath(std::string const& root, std::string const& path)
{
    std::unique_ptr<char, decltype(&free)> realRoot(realpath(root.c_str(), nullptr), &free);
    std::unique_ptr<char, decltype(&free)> realTarget(realpath(path.c_str(), nullptr), &free);
    if (!realRoot || !realTarget)
        return false;
    std::string base = realRoot.get();
    std::string target = realTarget.get();
    if (base == "/" || target == base || target.compare(0, base.size() + 1, base + "/") == 0)
        return true;
    errno = EXDEV;
    return false;
}

// Walks relative from root without leaving it, then judges a walk refused by an absolute link
// by where the link really leads.
bool holdsBeneath(int directory, std::string const& root, std::string const& relative, uint64_t flags)
{
    if (walkBeneath(directory, relative, flags))
        return true;
    if (errno != EXDEV)
        return false;
    return realPathBeneath(root, root + "/" + relative);
}

// The part of relative before its last component; empty when it has one component only.
std::string parentOf(std::string const& relative)
{
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

bool ResolvesBeneath(std::string const& root, std::string const& path, FinalComponent last)
{
    if (root.empty() || root == "/")
        return true;
    if (path.compare(0, root.size(), root) != 0) {
        errno = EXDEV;
        return false;
    }
    std::string relative = path.substr(root.size());
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    if (relative.empty())
        return true;
    PathDescriptor directory(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return false;
    if (last == FinalComponent::Follow) {
        if (holdsBeneath(directory.get(), root, relative, 0))
            return true;
        if (errno != ENOENT)
            return false;
    }
    std::string parent = parentOf(relative);
    if (parent.empty() || holdsBeneath(directory.get(), root, parent, O_DIRECTORY))
        return true;
    // A parent that does not exist holds no link on the way out; the operation fails by itself.
    return errno == ENOENT || errno == ENOTDIR;
}
