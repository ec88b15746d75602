#include "tests/Components_File/support/LentDrives.h"

#include "Components/File/HostText.h"

LentDrives::LentDrives() : drives(prepare()) {}

LinuxDriveMap::Sources LentDrives::prepare()
{
    box.makeDirectory("home");
    box.makeDirectory("Volumes/Vol");
    home = box.at("home");
    volumes = box.at("Volumes");
    return {home.c_str(), volumes.c_str()};
}

std::wstring LentDrives::onRoot(std::string const& posixPath)
{
    std::wstring path = L"D:" + HostText::toWide(posixPath.c_str());
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}
