#pragma once
// A private HOME for the fuzz targets that reach the per-user files. One folder serves the
// whole run: HOME is set once, since setenv keeps every value it was ever given for the life of
// the process (a new value per input would look like a leak to libFuzzer on every input), and
// the folder is removed after each input (and made again for the next), so that no input sees
// the files of another and a run leaves nothing behind.

#include <string>

class ScratchHome {
public:
    // Makes the folder; on first use also chooses its name and points HOME at it.
    ScratchHome();
    // Removes the folder.
    ~ScratchHome();
    ScratchHome(ScratchHome const&) = delete;
    ScratchHome& operator=(ScratchHome const&) = delete;

    // The folder; "/nonexistent" when it could not be made.
    std::string const& path() const;
};
