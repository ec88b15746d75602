#include "Components/File/PseudoFileSystem.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

#ifndef CGROUP2_SUPER_MAGIC
#define CGROUP2_SUPER_MAGIC 0x63677270
#endif
#ifndef BPF_FS_MAGIC
#define BPF_FS_MAGIC 0xcafe4a11
#endif
#ifndef TRACEFS_MAGIC
#define TRACEFS_MAGIC 0x74726163
#endif
constexpr long ConfigFsMagic = 0x62656570;

constexpr long PseudoMagics[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,    SECURITYFS_MAGIC,   BPF_FS_MAGIC,       ConfigFsMagic,
};

// devtmpfs reports the magic of tmpfs (or ramfs), which ordinary files use too: its mounts are
// told apart by their device numbers, read once from the mount table. devtmpfs is mounted at
// boot, before the client starts.
std::set<dev_t> const& devtmpfsDevices()
{
    static std::set<dev_t> const devices = [] {
        std::set<dev_t> found;
        std::ifstream table("/proc/self/mountinfo");
        for (std::string line; std::getline(table, line);) {
            // id parent major:minor root point options [optional...] - type source super-options
            std::istringstream fields(line);
            std::string id, parent, number;
            fields >> id >> parent >> number;
            size_t separator = line.find(" - ");
            if (separator == std::string::npos || line.compare(separator + 3, 9, "devtmpfs ") != 0)
                continue;
            unsigned int major = 0, minor = 0;
            if (std::sscanf(number.c_str(), "%u:%u", &major, &minor) == 2)
                found.insert(makedev(major, minor));
        }
        return found;
    }();
    return devices;
}

}  // namespace

bool IsOnPseudoFileSystem(int fd)
{
    struct statfs info;
    if (fstatfs(fd, &info) != 0)
        return false;
    long type = static_cast<long>(info.f_type);
    if (std::find(std::begin(PseudoMagics), std::end(PseudoMagics), type) != std::end(PseudoMagics))
        return true;
    if (type != TMPFS_MAGIC && type != RAMFS_MAGIC)
        return false;
    struct stat status;
    return fstat(fd, &status) == 0 && devtmpfsDevices().count(status.st_dev) > 0;
}
