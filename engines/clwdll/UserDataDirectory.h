#pragma once
// The client's per-user data directory, HOME/.<word>, which holds the client id and the cached
// credentials. The word is the product brander's directory word.

#include <string>

namespace userdata {

// The brander's directory word; without a brander (or with an empty word), "zu-vovezu", after
// responding to situation 14702 with the system error number.
std::string directoryWord();

// The value of HOME; empty when it is unset.
std::string homeDirectory();

// "/." + directoryWord(), appended to a home directory.
std::string directoryUnder(const std::string& home);

// Makes sure of HOME/.<word> for a file to be read or written there: HOME set and not empty,
// made (0700) when missing; the per-user directory made when missing, or else a real directory
// of the user's (a link or someone else's directory refused, access by others taken away).
// The directory's path, or empty.
std::string ensureDirectory();

// A file name made from a name the user or the host chose (a host name, maybe from a URL): "/",
// "%" and control bytes become %XX, and the names "." and ".." become "%2E" and "%2E%2E", so
// the name always stays one entry of the directory. Ordinary names are unchanged.
std::string fileNameFor(const std::string& name);

} // namespace userdata
