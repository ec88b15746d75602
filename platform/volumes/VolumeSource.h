#pragma once
// The mounted volumes that the client lends the host as network drives: the entries of the
// desktop's per-user mount directories (/media/USER, /run/media/USER) and of /mnt, in that
// order, each directory in the order it lists its entries.

#include <string>
#include <vector>

struct Volume {
    std::string label;  // the entry's name
    std::string path;   // the directory it stands for
};

class VolumeSource {
public:
    // The system's volumes, for the user of the process ($USER, else the login of the
    // effective user id).
    static VolumeSource const& system();

    // The volumes below root (empty: "/") for that user; a user name that could lead out of
    // the mount directories ("", ".", "..", or one holding "/") skips the per-user ones.
    VolumeSource(std::string root, std::string user);

    // The directories whose entries are volumes, in the order they are searched.
    std::vector<std::string> directories() const;
    // Every entry of those directories, minus empty names and names beginning with ".". A
    // directory that cannot be opened gives nothing. Whether an entry is a directory is left to
    // the caller, which uses up a drive letter for it either way.
    std::vector<Volume> volumes() const;

private:
    std::string m_root;
    std::string m_user;
};
