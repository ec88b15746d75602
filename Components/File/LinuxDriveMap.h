#pragma once
// The table of drive letters lent to the host: for each letter in use, the POSIX directory it
// stands for and the volume facts the host may ask for. Turns host paths into POSIX paths that
// never leave the drive they name, and POSIX paths back into host paths.

#include <array>
#include <optional>
#include <string>

class VolumeSource;

class LinuxDriveMap {
public:
    static constexpr int DriveCount = 26;
    static constexpr size_t MaxTextLength = 1023;
    static constexpr unsigned int FirstSerialNumber = 873545538;
    static constexpr unsigned int MaxComponentLength = 256;
    static constexpr unsigned int DefaultFileSystemFlags = 19;
    enum DriveType : unsigned int { HardDisk = 1, Floppy = 2, Network = 3, CdRom = 4 };

    struct Drive {
        std::string path;  // empty: the file system root
        std::string fileSystemName;
        std::string label;
        unsigned int type = 0;
        unsigned int serialNumber = 0;
        unsigned int maxComponentLength = 0;
        unsigned int fileSystemFlags = 0;
        bool inUse = false;
    };

    // Where the default drives come from: the home directory (null or empty: none) and the
    // mounted volumes that become network drives (null: none).
    struct Sources {
        char const* home;
        VolumeSource const* volumes;
        // The directory behind "Client Root": empty for the whole file system, another for a
        // client confined to it (fuzzing, benchmarks).
        char const* root = "";
    };

    // The process's table, built on first use from HOME and the system's volumes and never
    // changed after.
    static LinuxDriveMap& Instance();

    // A table holding the default drives of the sources.
    explicit LinuxDriveMap(Sources const& sources);
    LinuxDriveMap(LinuxDriveMap const&) = delete;
    LinuxDriveMap& operator=(LinuxDriveMap const&) = delete;

    // Takes the next serial number, then maps the letter; false, with nothing else changed, for
    // an index outside A to Z, a text longer than MaxTextLength, or a non-empty path that cannot
    // be opened as a directory.
    bool AddDrive(int index, std::string const& path, std::string const& label, std::string const& fileSystemName,
                  unsigned int type, unsigned int flags);

    // The index (A = 0) of an ASCII letter of either case whose drive is in use; else -1.
    int DriveLetterToIndex(char letter) const;
    int DriveLetterToIndex(wchar_t letter) const;

    // The POSIX path of a host path: the drive's path, then the text after the first two
    // characters with "\" as "/", "." and empty components dropped and ".." taken back within
    // the drive. None for a null or empty path, an unmapped letter, a ".." above the drive's
    // root, or text the locale cannot express.
    std::optional<std::string> ConvertToUnix(wchar_t const* hostPath) const;
    // Writes the letter of hostPath, ":" and the part of posixPath below the drive's path (with
    // "\" for "/") into out when its size, terminator included, is smaller than outSize; returns
    // its length then, else the size it needs and writes nothing. 0 for an unmapped letter or a
    // POSIX path that does not lie on the drive.
    int ConvertFromUnix(wchar_t const* hostPath, char const* posixPath, wchar_t* out, int outSize) const;
    // The ";"-separated list forms: entries that give no path are dropped; each result is
    // followed by ";". None when nothing converts.
    std::optional<std::string> ConvertAllToUnix(wchar_t const* hostPaths) const;
    // ConvertFromUnix with the entry of that zero-based index as the host path; 0 without it.
    int ConvertAllFromUnix(int index, wchar_t const* hostPaths, char const* posixPath, wchar_t* out, int outSize) const;

    // Volume queries by the first character of a host path.
    unsigned int GetLogicalDrives() const { return m_logicalDrives; }
    int GetDriveType(wchar_t const* hostPath) const;           // -1 when unmapped
    unsigned int GetSerialNumber(wchar_t const* hostPath) const;  // 0 when unmapped
    unsigned int GetMaxComponentLength(wchar_t const* hostPath) const;
    unsigned int GetFileSystemFlags(wchar_t const* hostPath) const;
    // Write the label (or file system name) with its terminator into out and return true when
    // that is shorter than outSize; false for an unmapped letter or a text that does not fit,
    // which leaves out empty when outSize is at least 1.
    bool GetVolumeName(wchar_t const* hostPath, wchar_t* out, int outSize) const;
    bool GetFileSystemName(wchar_t const* hostPath, wchar_t* out, int outSize) const;
    // The drive's directory, "/" for the root drive; null when unmapped.
    char const* GetLinuxRootDir(wchar_t const* hostPath) const;

    // The record of a letter in use, else null.
    Drive const* drive(int index) const;

private:
    void CreateDefaultDriveMap(Sources const& sources);
    Drive const* driveOf(wchar_t const* hostPath) const;
    static bool copyName(std::string const& text, wchar_t* out, int outSize);

    std::array<Drive, DriveCount> m_drives;
    unsigned int m_logicalDrives = 0;
    unsigned int m_serialCounter = FirstSerialNumber;
    std::string m_rootDir = "/";
};
