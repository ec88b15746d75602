#pragma once
// The check every private per-user directory of the client passes (temporary files, cached
// credentials, the client id).

#include <string>

// Makes the directory with mode 0700, or accepts an existing one that is a real directory (not
// a link) owned by the effective user, taking access away from others when it has any. path has
// no trailing "/", so that a link is seen. False, with errno set, otherwise.
bool ensurePrivateDirectory(const std::string& path);

// The same check without making the directory: true for a missing directory (errno ENOENT) and
// for an existing one that passes (tightened as above).
bool checkPrivateDirectory(const std::string& path);
