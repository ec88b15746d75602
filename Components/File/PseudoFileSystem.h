#pragma once
// Whether a file lies on one of the kernel's pseudo file systems (proc, sysfs, devtmpfs, devpts,
// cgroup, debugfs, tracefs, securityfs, bpf, configfs). Their entries are views into running
// processes and the kernel: /proc/self/mem writes into the client's own code. No drive lends
// them, the root drive included.

#include <string>

#include "Components/File/PathBeneath.h"

// The descriptor's file system is one of them.
bool IsOnPseudoFileSystem(int fd);

// The path, links followed (last Follow), or the directory that holds its last entry (last
// Keep, and a path whose last entry does not exist yet), lies on one of them. A path whose
// parent does not exist either is not judged: the operation fails by itself.
bool PathOnPseudoFileSystem(std::string const& path, FinalComponent last);
