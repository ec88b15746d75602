/*
 * Turns a path prefix and a user name, both fixed at construction, into mount directories, and
 * reads their entries afresh on each volumes() call, so later mounts show up without a new object.
 */
#include "platform/volumes/VolumeSource.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/FileHandles.h"

namespace {

bool safeName(std::string const& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string processUser()
{
    // An empty USER counts as unset and falls through to the password database.
    if (char const* user = std::getenv("USER"); user != nullptr && *user != 0)
        return user;
    if (passwd const* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return "";
}

}  // namespace

VolumeSource const& VolumeSource::system()
{
    // Never deleted, so the reference stays valid even during static destruction.
    static VolumeSource const* const source = new VolumeSource("", processUser());
    return *source;
}

VolumeSource::VolumeSource(std::string root, std::string user) : m_root(std::move(root)), m_user(std::move(user))
{
    // The suffixes bring their own slash: "/" shrinks to "" and yields "/mnt", "/tmp/t//" yields
    // "/tmp/t/mnt".
    while (!m_root.empty() && m_root.back() == '/')
        m_root.pop_back();
}

std::vector<std::string> VolumeSource::directories() const
{
    std::vector<std::string> out;
    if (safeName(m_user)) {
        out.push_back(m_root + "/media/" + m_user);
        out.push_back(m_root + "/run/media/" + m_user);
    }
    out.push_back(m_root + "/mnt");
    return out;
}

std::vector<Volume> VolumeSource::volumes() const
{
    std::vector<Volume> out;
    for (std::string const& directory : directories()) {
        UniqueDirectory walk(opendir(directory.c_str()));
        if (!walk)
            continue;
        while (dirent* entry = readdir(walk.get())) {
            // Copied because the next readdir may overwrite the entry.
            std::string name = entry->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            out.push_back({name, directory + "/" + name});
        }
    }
    return out;
}
