/*
 * Picks the Linux implementation behind GenericFileIOInterface and hands each new object the same
 * drive map, so FileIOClient need not name a concrete type.
 */
#include "Components/File/FileIOImplFactory.h"

#include "Components/File/LinuxDriveMap.h"
#include "Components/File/LinuxFileIOClient.h"

FileIOImplFactory& FileIOImplFactory::Instance()
{
    static FileIOImplFactory* const factory = new FileIOImplFactory(LinuxDriveMap::Instance());
    return *factory;
}

std::unique_ptr<GenericFileIOInterface> FileIOImplFactory::newFileIOImpl() const
{
    return std::make_unique<LinuxFileIOClient>(m_drives);
}
