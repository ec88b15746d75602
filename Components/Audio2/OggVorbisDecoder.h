#pragma once
// Decoder of one Ogg Vorbis stream that arrives in pieces of any size: the pieces are joined
// into pages, the three header packets read, and every audio packet turned into interleaved
// signed 16-bit PCM handed to a sink in pieces of at most MaxPieceBytes. libogg and libvorbis
// stay behind the private state.

#include <cstddef>
#include <memory>

class OggVorbisDecoder {
public:
    static constexpr int MaxPieceBytes = 4096;
    static constexpr int MaxChannels = 8;
    static constexpr long MinRate = 1000;
    static constexpr long MaxRate = 384000;

    class Sink {
    public:
        virtual ~Sink() = default;
        // The identification header has been read: the stream's frames per second and channels
        // (within the bounds above).
        virtual void streamFormat(long rate, int channels) = 0;
        // frames interleaved frames, at most MaxPieceBytes bytes; false stops the decoder.
        virtual bool pcm(short const* samples, int frames) = 0;
    };

    enum class Progress {
        NeedsData,  // everything given so far has been decoded
        Ended,      // the stream's last page was decoded, or the sink stopped the decoder
        Failed,     // broken or unplayable headers, or a stream that lost its framing before them
    };

    explicit OggVorbisDecoder(Sink& sink);
    ~OggVorbisDecoder();
    OggVorbisDecoder(OggVorbisDecoder const&) = delete;
    OggVorbisDecoder& operator=(OggVorbisDecoder const&) = delete;

    // Decodes what the bytes complete; once the result is Ended or Failed it stays so and
    // later bytes are ignored.
    Progress feed(unsigned char const* data, size_t length);

    // The 16-bit sample of a decoded value: floor(v × 32767 + 0.5) limited to the 16-bit range.
    static short toPcm16(float value);

private:
    struct State;
    Progress pages();
    Progress packets();
    Progress audio();

    Sink& m_sink;
    std::unique_ptr<State> m_state;
    Progress m_progress = Progress::NeedsData;
};
