#pragma once
// Whether a POSIX path on a lent drive stays beneath the drive's directory once the symbolic
// links on its way are followed. The drive map checks host paths as text only; a link inside a
// drive that points out of it would otherwise lead the host anywhere.

#include <string>

enum class FinalComponent {
    Follow,  // the operation follows a link in the last place (open, stat, chmod, ...)
    Keep,    // the operation acts on the last entry itself (delete, rename, mkdir, rmdir)
};

// True when path, which begins with root, resolves beneath root (root "/" always holds). A
// path whose last components do not exist yet is judged by the part that exists. False with
// errno set otherwise: EXDEV when a link leads out of root, else the reason the walk failed.
bool ResolvesBeneath(std::string const& root, std::string const& path, FinalComponent last);
