#pragma once
// A POSIX path on a lent drive, resolved beneath the drive's directory at the moment it is
// used. The drive map checks host paths as text only; a link inside a drive that points out of
// it, or one that a local program swaps in while a request runs, would otherwise lead the host
// anywhere. Every operation therefore reaches its file through a descriptor that the kernel
// resolved from the drive's directory without leaving it (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS), and acts on that descriptor, or on the last entry's name relative to
// the descriptor of the directory that holds it: no name is looked up twice.

#include <sys/types.h>

#include <string>

enum class FinalComponent {
    Follow,  // the operation follows a link in the last place (open, stat, chmod, ...)
    Keep,    // the operation acts on the last entry itself (delete, rename, mkdir, rmdir)
};

class DrivePath {
public:
    // A path on the whole file system, as the root drive lends it (and as plain paths mean).
    DrivePath(std::string const& path);  // implicit: a plain path is one on the root drive
    // path begins with root, the drive's directory ("/" or empty for the root drive).
    DrivePath(std::string const& root, std::string const& path);

    // The POSIX path as text: the name the share and lock tables know the file by.
    std::string const& text() const { return m_text; }
    // The entry name below this path (a directory).
    DrivePath child(std::string const& name) const;
    // The entry name in the directory that holds this path's last entry: what a search of this
    // path finds there. Beside a drive's own directory only that directory, by its own name,
    // lies in the drive; any other entry there leads out of it (open fails with EXDEV).
    DrivePath sibling(std::string const& name) const;

    // Opens the path, links on the way and in the last place followed as long as they stay
    // beneath the drive's directory; absolute links are judged by where they lead. flags as
    // for open (O_PATH for a descriptor to look at); O_CLOEXEC is added. The descriptor, or -1
    // with errno: EXDEV when the path leads out of the drive, ELOOP for a magic link, EACCES
    // for a file on one of the kernel's pseudo file systems, else the reason the open failed.
    int open(int flags, mode_t mode = 0) const;
    // The directory holding the last entry (an O_PATH descriptor, resolved as open does) and
    // the entry's name, for the *at calls that create, remove or rename it. The drive's
    // directory itself is held by its own parent. -1 with errno as for open.
    int openParent(std::string& name) const;
    // Whether the path reaches a file beneath the drive (last Follow), or a directory there
    // that may hold its last entry (last Keep; also a path whose last entry does not exist);
    // a path whose parent does not exist either is not judged. False with errno as for open.
    bool reachable(FinalComponent last) const;

private:
    std::string m_root;      // the drive's directory; "/" for the root drive ("." for a relative path)
    std::string m_relative;  // below it, without leading or trailing "/"; empty for the root
    std::string m_text;
    bool m_beneath;  // resolved beneath m_root; the root drive lends the whole file system
    bool m_inside;   // the text begins with the drive's directory
};
