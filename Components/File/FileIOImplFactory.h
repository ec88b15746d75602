#pragma once
// Makes the file-operation object of each file redirection component, over one drive map.

#include <memory>

class GenericFileIOInterface;
class LinuxDriveMap;

class FileIOImplFactory {
public:
    // The process's factory, over the process's drive map; made on first use, never deleted.
    static FileIOImplFactory& Instance();

    explicit FileIOImplFactory(LinuxDriveMap& drives) : m_drives(drives) {}
    FileIOImplFactory(FileIOImplFactory const&) = delete;
    FileIOImplFactory& operator=(FileIOImplFactory const&) = delete;

    std::unique_ptr<GenericFileIOInterface> newFileIOImpl() const;

private:
    LinuxDriveMap& m_drives;
};
