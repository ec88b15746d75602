/*
 * Feeds Ogg fixtures to OggVorbisDecoder and checks the PCM that reaches its sink. CollectingSink
 * keeps the samples along with the format and piece counts, and audio_fixtures::differences
 * compares them with the reference. The streams arrive whole or cut into chunks, and the Progress
 * returned by the last feed tells whether the decoder ended, failed or still waits for bytes. A
 * decoder holds a reference to its sink, so each test declares the sink first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Components/Audio2/OggVorbisDecoder.h"
#include "tests/Components_Audio2/support/AudioFixtures.h"

namespace {

using Progress = OggVorbisDecoder::Progress;

// Relies on streamFormat coming before pcm: channels starts at 0, so samples that came before the
// format would add nothing to all and the comparison would fail.
struct CollectingSink : OggVorbisDecoder::Sink {
    void streamFormat(long r, int c) override
    {
        rate = r;
        channels = c;
        ++formats;
    }
    bool pcm(short const* samples, int frames) override
    {
        int bytes = frames * channels * 2;
        largestPiece = std::max(largestPiece, bytes);
        all.insert(all.end(), samples, samples + frames * channels);
        // The piece is stored before the answer is given, so the piece that stops the decoder
        // still counts. With stopAfter at 3 the answers are true, true, false.
        return ++pieces < stopAfter;
    }

    long rate = 0;
    int channels = 0;
    int formats = 0;
    int pieces = 0;
    int largestPiece = 0;
    int stopAfter = 1 << 30;
    std::vector<short> all;
};

// Returns the progress of the last feed alone; an empty input feeds nothing and gives NeedsData.
// The chunk must not be 0, or the loop would not advance.
Progress feedInChunks(OggVorbisDecoder& decoder, std::vector<unsigned char> const& bytes, size_t chunk)
{
    Progress progress = Progress::NeedsData;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        progress = decoder.feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
    return progress;
}

TEST(OggVorbisDecoder, SampleConversion)
{
    // The scale is 32767 and halves go up: 0.5 gives 16383.5 and so 16384, -0.5 gives -16383.5 and
    // so -16383. Values past full scale are clamped, which is how -32768 can appear although -1.0
    // gives -32767.
    struct Case {
        float value;
        short sample;
    } const cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16384}, {-0.5f, -16383}, {1.5f, 32767},
                       {-1.5f, -32768}, {0.0f, 0},       {1e9f, 32767},  {-1e9f, -32768}};
    for (Case c : cases)
        EXPECT_EQ(OggVorbisDecoder::toPcm16(c.value), c.sample) << c.value;
}

TEST(OggVorbisDecoder, DecodesLikeOggdecInPiecesThatFitABuffer)
{
    struct Stream {
        char const* name;
        long rate;
        int channels;
    } const streams[] = {
        {"mono_22050", 22050, 1}, {"mono_44100", 44100, 1}, {"stereo_44100", 44100, 2}, {"stereo_48000", 48000, 2}};
    for (Stream s : streams) {
        std::vector<unsigned char> ogg = audio_fixtures::bytes(std::string(s.name) + ".ogg");
        ASSERT_FALSE(ogg.empty()) << s.name;
        std::vector<short> const reference = audio_fixtures::reference(s.name);
        // Chunks of one byte put a break at every position in the stream, so the decoder has to
        // carry its state across feeds wherever the cut falls.
        for (size_t chunk : {1, 1000, 4097}) {
            CollectingSink sink;
            OggVorbisDecoder decoder(sink);
            EXPECT_EQ(feedInChunks(decoder, ogg, chunk), Progress::Ended) << s.name << " " << chunk;
            EXPECT_EQ(sink.formats, 1);
            EXPECT_EQ(sink.rate, s.rate);
            EXPECT_EQ(sink.channels, s.channels);
            EXPECT_LE(sink.largestPiece, OggVorbisDecoder::MaxPieceBytes);
            EXPECT_EQ(audio_fixtures::differences(sink.all, reference), "") << s.name << " in chunks of " << chunk;
        }
    }
}

TEST(OggVorbisDecoder, StreamsThatEndTheDecoder)
{
    // A damaged identification header fails before any sound; bytes after the last page and
    // after a failure are ignored.
    CollectingSink damagedSink;
    OggVorbisDecoder damaged(damagedSink);
    EXPECT_EQ(damaged.feed(audio_fixtures::bytes("damaged_header.ogg").data(),
                           audio_fixtures::bytes("damaged_header.ogg").size()),
              Progress::Failed);
    std::vector<unsigned char> good = audio_fixtures::bytes("mono_44100.ogg");
    // A good stream does not revive a failed decoder.
    EXPECT_EQ(damaged.feed(good.data(), good.size()), Progress::Failed);
    EXPECT_EQ(damagedSink.formats, 0);
    EXPECT_TRUE(damagedSink.all.empty());

    CollectingSink sink;
    OggVorbisDecoder decoder(sink);
    // Two copies in a single feed: if the second were decoded as well, the length check in
    // differences would fail.
    std::vector<unsigned char> twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    EXPECT_EQ(decoder.feed(twice.data(), twice.size()), Progress::Ended);
    EXPECT_EQ(audio_fixtures::differences(sink.all, audio_fixtures::reference("mono_44100")), "");

    // Bytes that are no Ogg stream at all.
    CollectingSink noise;
    OggVorbisDecoder noiseDecoder(noise);
    std::vector<unsigned char> text(5000, 'x');
    EXPECT_EQ(noiseDecoder.feed(text.data(), text.size()), Progress::Failed);
}

TEST(OggVorbisDecoder, CutStreamPlaysWhatItHoldsAndWaits)
{
    CollectingSink sink;
    OggVorbisDecoder decoder(sink);
    std::vector<unsigned char> cut = audio_fixtures::bytes("cut.ogg");
    EXPECT_EQ(feedInChunks(decoder, cut, 1000), Progress::NeedsData);
    std::vector<short> reference = audio_fixtures::reference("stereo_44100");
    ASSERT_GT(sink.all.size(), 0u);
    ASSERT_LT(sink.all.size(), reference.size());
    // differences demands equal lengths, so the reference is trimmed to what was decoded; the
    // checks above make sure that this is a real, shorter prefix.
    reference.resize(sink.all.size());
    EXPECT_EQ(audio_fixtures::differences(sink.all, reference), "");
}

TEST(OggVorbisDecoder, SinkCanStopTheDecoder)
{
    CollectingSink sink;
    sink.stopAfter = 3;
    OggVorbisDecoder decoder(sink);
    std::vector<unsigned char> ogg = audio_fixtures::bytes("stereo_44100.ogg");
    // The sink's refusal gives Ended, not Failed, even with bytes of the stream left over.
    EXPECT_EQ(decoder.feed(ogg.data(), ogg.size()), Progress::Ended);
    EXPECT_EQ(sink.pieces, 3);
}

}  // namespace
