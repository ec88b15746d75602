#pragma once
// The fixtures made by make_fixtures.py in the build: Ogg streams from oggenc and the PCM that
// oggdec decodes them to, the reference for our decoder.

#include <string>
#include <vector>

namespace audio_fixtures {

std::vector<unsigned char> bytes(std::string const& name);  // e.g. "stereo_44100.ogg"
// oggdec's 16-bit little-endian PCM of name.ogg.
std::vector<short> reference(std::string const& name);

// oggdec scales by 32768 where the client scales by 32767 and rounds otherwise.
constexpr int Tolerance = 2;
// Empty when pcm has the reference's length and every sample is within Tolerance of it;
// otherwise says where it differs.
std::string differences(std::vector<short> const& pcm, std::vector<short> const& reference);

}  // namespace audio_fixtures
