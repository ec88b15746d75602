#pragma once
// A sandbox laid out as a user's machine: a home directory (drive C:), the file system root
// (D:) and one volume (E:), with the drive map made from it.

#include <string>

#include "Components/File/LinuxDriveMap.h"
#include "platform/volumes/VolumeSource.h"
#include "tests/Components_File/support/Sandbox.h"

class LentDrives {
public:
    LentDrives();

    // The host path of a POSIX path on the root drive D:.
    static std::wstring onRoot(std::string const& posixPath);

    Sandbox box;
    std::string home;     // the directory behind C:
    std::string volumes;  // holds "Vol", the directory behind E:
    VolumeSource mounts;   // the volumes below the sandbox's own root
    LinuxDriveMap drives;  // made last, from the members above

private:
    LinuxDriveMap::Sources prepare();
};
