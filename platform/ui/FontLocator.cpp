#include "platform/ui/FontLocator.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>

namespace ui {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Loads fontconfig's configuration once and lets it go when the program ends, so that its
// caches are given back rather than left to the exit.
bool fontconfigReady()
{
    static bool const ready = [] {
        if (FcInit() != FcTrue)
            return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

} // namespace

std::string fontFileForFamily(std::string const& family)
{
    if (!fontconfigReady())
        return std::string();
    Pattern wanted(FcPatternCreate());
    if (!wanted)
        return std::string();
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<FcChar8 const*>(family.c_str()));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, wanted.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::string();
    return reinterpret_cast<char const*>(file);
}

} // namespace ui
