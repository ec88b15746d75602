#pragma once
// The application's resources: a "resources" folder next to the executable, with one
// "<language>.lproj" folder per language holding the localized strings table
// "Localizable.strings". The language comes from LANG ("de_DE.UTF-8" gives "de"); a language
// without a table falls back to "en".

#include <map>
#include <string>

class Bundle {
public:
    using StringTable = std::map<std::string, std::string>;

    // The resources folder in use: the one next to the executable unless another was chosen.
    static std::string resourceDirectory();
    // Chooses the resources folder (tests); an empty path brings back the one next to the
    // executable.
    static void useResourceDirectory(std::string path);

    // The localized strings table for the current language, read once per file and kept for the
    // life of the process; null when there is none. Safe from any thread. A fault in the file is
    // written to standard error once; the entries before it are kept.
    static const StringTable* localizedStrings();
};
