/*
 * Lays out the directories in the sandbox and builds the drive map over them.
 */
#include "tests/Components_File/support/LentDrives.h"

#include "Components/File/HostText.h"

LentDrives::LentDrives() : mounts(box.at("root"), "ann"), drives(prepare()) {}

// Runs while drives is being initialised, so it may use only members declared before that one.
LinuxDriveMap::Sources LentDrives::prepare()
{
    box.makeDirectory("home");
    box.makeDirectory("root/mnt/Vol");
    home = box.at("home");
    volumes = box.at("root/mnt");
    return {home.c_str(), &mounts};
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
