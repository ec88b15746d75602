/*
 * Loads the fixture files and compares decoded PCM with them. A file that cannot be opened gives
 * an empty vector, which differences then reports as a missing reference.
 */
#include "tests/Components_Audio2/support/AudioFixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace audio_fixtures {

std::vector<unsigned char> bytes(std::string const& name)
{
    std::ifstream in(std::string(AUDIO_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<short> reference(std::string const& name)
{
    std::vector<unsigned char> raw = bytes(name + ".raw");
    std::vector<short> pcm(raw.size() / 2);
    // The low byte comes first: 0x34 0x12 becomes 0x1234. An odd last byte is dropped by the
    // halved size.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>(raw[2 * i] | raw[2 * i + 1] << 8);
    return pcm;
}

std::string differences(std::vector<short> const& pcm, std::vector<short> const& reference)
{
    // Checked first, so that an empty decode cannot match a fixture that failed to load.
    if (reference.empty())
        return "no reference PCM";
    if (pcm.size() != reference.size())
        return "length " + std::to_string(pcm.size()) + " instead of " + std::to_string(reference.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(pcm[i] - reference[i]) > Tolerance)
            return "sample " + std::to_string(i) + " is " + std::to_string(pcm[i]) + " instead of " +
                   std::to_string(reference[i]);
    return std::string();
}

}  // namespace audio_fixtures
