/*
 * Supplies the POSIX steps that the base store calls while it forms a path or needs a buffer. The
 * path is built up in place: getHomePath sets it, insurePathExists makes it, and
 * appendCompanyProfilePath replaces it with the directory below.
 */
#include "clwdll/ClientSideCachedPassword_UNIX.h"

#include "clwdll/UserDataDirectory.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>

namespace {

constexpr unsigned int kErrorFlags = 0x4000000A;
constexpr long kModule = 0x80000008;

} // namespace

unsigned char* ClientSideCachedPassword_UNIX::allocateCryptoBuffer(unsigned int size)
{
    // The nothrow form gives null instead of an exception, which the base turns into its own
    // failure code.
    unsigned char* buffer = new (std::nothrow) unsigned char[size];
    if (buffer == nullptr) {
        const unsigned int systemError = static_cast<unsigned int>(errno);
        if (CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor(); !monitor.isNull())
            monitor->respondToSituation(kErrorFlags, kModule, corvane::msg::NoPasswordBuffer, L"%u", systemError);
    }
    return buffer;
}

void ClientSideCachedPassword_UNIX::freeCryptoBuffer(unsigned char* buffer)
{
    delete[] buffer;
}

bool ClientSideCachedPassword_UNIX::getHomePath(UTL_String& path, bool)
{
    // Returns true even for an empty HOME; the base catches that by the path's length.
    path = UTL_String(userdata::homeDirectory().c_str());
    return true;
}

bool ClientSideCachedPassword_UNIX::insurePathExists(const UTL_String& path)
{
    // mkdir makes one level only, so the parent must exist.
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat info{};
    // errno is tested before stat can change it. Something already there may be a plain file,
    // hence the directory test; stat follows links, so a link to a directory passes.
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ClientSideCachedPassword_UNIX::appendCompanyProfilePath(UTL_String& path, bool)
{
    path = UTL_String(userdata::directoryUnder(path.c_str()).c_str());
    return true;
}
