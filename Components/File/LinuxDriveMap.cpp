/*
 * Fills a table of 26 drive slots once from the home directory, a root directory and the mounted
 * volumes, then answers queries from it. A query takes the first character of a host path, finds
 * its slot through driveOf and gives up with its own failure value when the letter is not in use.
 * Path conversion towards POSIX goes on through joinBelow, which resolves ".." as text without
 * asking the file system; the way back strips the drive's path as a prefix. The list forms split
 * at ";" and use the single-path conversions.
 */
#include "Components/File/LinuxDriveMap.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Components/File/HostText.h"
#include "platform/FileHandles.h"
#include "platform/volumes/VolumeSource.h"

namespace {

// Indexes count from A = 0, so the default drives begin at C and leave A and B unmapped.
constexpr int DriveC = 2;

bool isDirectory(std::string const& path)
{
    // Opening needs read permission, so a directory that exists but cannot be read counts as none.
    return UniqueDirectory(opendir(path.c_str())) != nullptr;
}

// Appends the components of relative (separated by "/") to the drive's path, dropping empty
// and "." components and taking ".." back; none when ".." would climb above the drive's path.
std::optional<std::string> joinBelow(std::string const& drivePath, std::string const& relative)
{
    std::vector<std::string> components;
    size_t start = 0;
    // The last component ends at size(), which moves start to size() + 1 and ends the loop. For
    // "/a/../b/" the components are empty, "a", "..", "b" and empty, which leaves just "b".
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string component = relative.substr(start, end - start);
        if (component == "..") {
            if (components.empty())
                return std::nullopt;
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string out = drivePath;
    if (out.empty() || out.back() != '/')
        out += '/';
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            out += '/';
        out += components[i];
    }
    // A trailing separator is kept: "/a/../b/" below "/home/u" gives "/home/u/b/".
    if (!components.empty() && !relative.empty() && relative.back() == '/')
        out += '/';
    return out;
}

}  // namespace

LinuxDriveMap& LinuxDriveMap::Instance()
{
    // Initialization of a local static runs once even when threads race to it, and the table is
    // never deleted, so it stays usable while other statics are destroyed at exit.
    static LinuxDriveMap* const table = new LinuxDriveMap(Sources{std::getenv("HOME"), &VolumeSource::system()});
    return *table;
}

LinuxDriveMap::LinuxDriveMap(Sources const& sources)
{
    CreateDefaultDriveMap(sources);
}

void LinuxDriveMap::CreateDefaultDriveMap(Sources const& sources)
{
    m_logicalDrives = 0;
    int next = DriveC;
    if (sources.home != nullptr && *sources.home != 0) {
        AddDrive(next, sources.home, "Client Home", "NTFS", HardDisk, DefaultFileSystemFlags);
        ++next;
    }
    // The letter depends on home being set, not on its drive being added: with a home that cannot
    // be opened, C stays unmapped and this drive is still D. Without a home it is C.
    AddDrive(next, sources.root != nullptr ? sources.root : "", "Client Root", "NTFS", HardDisk,
             DefaultFileSystemFlags);
    ++next;
    if (sources.volumes == nullptr)
        return;
    // Each volume uses up its letter, even when it cannot be added.
    for (Volume const& volume : sources.volumes->volumes()) {
        // With home and root on C and D, 22 volumes fit on E to Z; further ones are left out.
        if (next >= DriveCount)
            break;
        AddDrive(next, volume.path, volume.label, "NTFS", Network, DefaultFileSystemFlags);
        ++next;
    }
}

bool LinuxDriveMap::AddDrive(int index, std::string const& path, std::string const& label,
                             std::string const& fileSystemName, unsigned int type, unsigned int flags)
{
    // Counted before the checks, so a refused drive uses up a number too and the numbers of later
    // drives do not depend on whether it was added. The first call takes FirstSerialNumber + 1.
    ++m_serialCounter;
    if (index < 0 || index >= DriveCount)
        return false;
    if (path.size() > MaxTextLength || label.size() > MaxTextLength || fileSystemName.size() > MaxTextLength)
        return false;
    if (!path.empty() && !isDirectory(path))
        return false;
    Drive& drive = m_drives[index];
    drive.serialNumber = m_serialCounter;
    drive.maxComponentLength = MaxComponentLength;
    drive.label = label;
    drive.path = path;
    drive.fileSystemName = fileSystemName;
    drive.type = type;
    drive.inUse = true;
    drive.fileSystemFlags = flags;
    // Bit 0 stands for A, so mapping C sets the value 4.
    m_logicalDrives |= 1u << index;
    return true;
}

int LinuxDriveMap::DriveLetterToIndex(char letter) const
{
    int index = -1;
    if (letter >= 'A' && letter <= 'Z')
        index = letter - 'A';
    else if (letter >= 'a' && letter <= 'z')
        index = letter - 'a';
    return index >= 0 && m_drives[index].inUse ? index : -1;
}

int LinuxDriveMap::DriveLetterToIndex(wchar_t letter) const
{
    // Must come before the cast to char, which could cut a wide character down to a letter: U+0143
    // would become 0x43, "C".
    if (letter < 0 || letter > 0x7F)
        return -1;
    return DriveLetterToIndex(static_cast<char>(letter));
}

LinuxDriveMap::Drive const* LinuxDriveMap::drive(int index) const
{
    if (index < 0 || index >= DriveCount || !m_drives[index].inUse)
        return nullptr;
    return &m_drives[index];
}

LinuxDriveMap::Drive const* LinuxDriveMap::driveOf(wchar_t const* hostPath) const
{
    if (hostPath == nullptr)
        return nullptr;
    // An empty path passes its terminator, which is no letter; the resulting -1 makes drive return
    // null.
    return drive(DriveLetterToIndex(hostPath[0]));
}

std::optional<std::string> LinuxDriveMap::ConvertToUnix(wchar_t const* hostPath) const
{
    if (hostPath == nullptr || hostPath[0] == 0)
        return std::nullopt;
    Drive const* target = driveOf(hostPath);
    if (target == nullptr)
        return std::nullopt;
    std::wstring text(hostPath);
    if (text.size() < 3)
        return target->path;
    std::optional<std::string> relative = HostText::toMultibyte(text.substr(2));
    if (!relative)
        return std::nullopt;
    // Done before joinBelow, which splits at "/" only; otherwise a ".." between backslashes would
    // go unnoticed as part of a longer name.
    for (char& c : *relative) {
        if (c == '\\')
            c = '/';
    }
    return joinBelow(target->path, *relative);
}

int LinuxDriveMap::ConvertFromUnix(wchar_t const* hostPath, char const* posixPath, wchar_t* out, int outSize) const
{
    Drive const* source = driveOf(hostPath);
    if (source == nullptr || posixPath == nullptr)
        return 0;
    std::string posix = posixPath;
    std::string const& prefix = source->path;
    if (posix.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::string rest = posix.substr(prefix.size());
    // The prefix must end at a component boundary: with the drive at "/home/ann", the path
    // "/home/ann2/x" leaves "2/x" and is refused. An empty prefix, the file system root, accepts
    // any rest.
    if (!rest.empty() && rest[0] != '/' && !prefix.empty() && prefix.back() != '/')
        return 0;
    std::wstring text = std::wstring(1, hostPath[0]) + L":" + HostText::toWide(rest.c_str());
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
    }
    int needed = static_cast<int>(text.size()) + 1;
    // The buffer must be larger than the text with its terminator: "C:\a" needs 5, so outSize 5
    // returns 5 and writes nothing, while outSize 6 writes it and returns 4.
    if (out == nullptr || needed >= outSize)
        return needed;
    HostText::copyTerminated(text, out, outSize);
    return needed - 1;
}

namespace {

// Empty entries are dropped, so ";C:\a;;D:\b" yields two, at indexes 0 and 1.
std::vector<std::wstring> splitList(wchar_t const* list)
{
    std::vector<std::wstring> entries;
    if (list == nullptr)
        return entries;
    std::wstring text(list);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

}  // namespace

std::optional<std::string> LinuxDriveMap::ConvertAllToUnix(wchar_t const* hostPaths) const
{
    std::string joined;
    for (std::wstring const& entry : splitList(hostPaths)) {
        if (std::optional<std::string> path = ConvertToUnix(entry.c_str()))
            joined += *path + ";";
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

int LinuxDriveMap::ConvertAllFromUnix(int index, wchar_t const* hostPaths, char const* posixPath, wchar_t* out,
                                      int outSize) const
{
    std::vector<std::wstring> entries = splitList(hostPaths);
    // The index counts the non-empty entries of the host list, including those that
    // ConvertAllToUnix leaves out because they do not convert.
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return 0;
    return ConvertFromUnix(entries[index].c_str(), posixPath, out, outSize);
}

int LinuxDriveMap::GetDriveType(wchar_t const* hostPath) const
{
    Drive const* target = driveOf(hostPath);
    return target != nullptr ? static_cast<int>(target->type) : -1;
}

unsigned int LinuxDriveMap::GetSerialNumber(wchar_t const* hostPath) const
{
    Drive const* target = driveOf(hostPath);
    return target != nullptr ? target->serialNumber : 0;
}

unsigned int LinuxDriveMap::GetMaxComponentLength(wchar_t const* hostPath) const
{
    Drive const* target = driveOf(hostPath);
    return target != nullptr ? target->maxComponentLength : 0;
}

unsigned int LinuxDriveMap::GetFileSystemFlags(wchar_t const* hostPath) const
{
    Drive const* target = driveOf(hostPath);
    return target != nullptr ? target->fileSystemFlags : 0;
}

bool LinuxDriveMap::copyName(std::string const& text, wchar_t* out, int outSize)
{
    std::wstring wide = HostText::toWide(text.c_str());
    // Same strict limit as in ConvertFromUnix: "NTFS" takes 5 characters with its terminator and
    // needs an outSize of at least 6.
    if (out == nullptr || static_cast<long>(wide.size()) + 1 >= outSize) {
        HostText::copyTerminated(L"", out, outSize);
        return false;
    }
    HostText::copyTerminated(wide, out, outSize);
    return true;
}

bool LinuxDriveMap::GetVolumeName(wchar_t const* hostPath, wchar_t* out, int outSize) const
{
    Drive const* target = driveOf(hostPath);
    if (target == nullptr) {
        HostText::copyTerminated(L"", out, outSize);
        return false;
    }
    return copyName(target->label, out, outSize);
}

bool LinuxDriveMap::GetFileSystemName(wchar_t const* hostPath, wchar_t* out, int outSize) const
{
    Drive const* target = driveOf(hostPath);
    if (target == nullptr) {
        HostText::copyTerminated(L"", out, outSize);
        return false;
    }
    return copyName(target->fileSystemName, out, outSize);
}

char const* LinuxDriveMap::GetLinuxRootDir(wchar_t const* hostPath) const
{
    Drive const* target = driveOf(hostPath);
    if (target == nullptr)
        return nullptr;
    // The pointer refers to a string held by the table, so the caller must not free it, and it is
    // valid only while the table lives and the drive's path is not replaced.
    return target->path.empty() ? m_rootDir.c_str() : target->path.c_str();
}
