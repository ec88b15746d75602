/*
 * Decodes by pushing bytes into libogg and draining them through three nested loops: pages takes
 * whole pages, packets takes the packets a page completes, and audio takes the PCM a packet
 * yields. A loop whose input runs dry returns NeedsData and control goes back one level for more,
 * while Ended or Failed passes straight up and is kept in m_progress. The first three packets set
 * up the synthesis and announce the format to the sink; later ones become samples.
 */
#include "Components/Audio2/OggVorbisDecoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

struct OggVorbisDecoder::State {
    State()
    {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~State()
    {
        // Only what was initialised is cleared, as a stream may fail before its headers are
        // complete. The info goes after the synthesis state, which refers to it.
        if (synthesis) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (streamStarted)
            ogg_stream_clear(&stream);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        ogg_sync_clear(&sync);
    }

    bool inHeaders() const { return headers < 3; }

    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool streamStarted = false;
    bool synthesis = false;
    int headers = 0;
    int pieceFrames = 0;
    short pcm[MaxPieceBytes / sizeof(short)];    // the piece handed to the sink, interleaved
    short plane[MaxPieceBytes / sizeof(short)];  // one channel of it
};

OggVorbisDecoder::OggVorbisDecoder(Sink& sink) : m_sink(sink), m_state(std::make_unique<State>()) {}

OggVorbisDecoder::~OggVorbisDecoder() = default;

short OggVorbisDecoder::toPcm16(float value)
{
    // Limited first, so that the truncation below always works on a non-negative value and
    // gives the floor; double keeps v × 32767 exact.
    double scaled = std::clamp(static_cast<double>(value) * 32767.0 + 0.5, -32768.0, 32767.0);
    // The shift by 32768 makes truncation round down for negative values too: -1.0 scales to
    // -32766.5, becomes 1.5, is cut to 1 and gives -32767. For 1.0 the limit turns 32767.5 into
    // 32767.
    return static_cast<short>(static_cast<int>(scaled + 32768.0) - 32768);
}

OggVorbisDecoder::Progress OggVorbisDecoder::feed(unsigned char const* data, size_t length)
{
    if (m_progress != Progress::NeedsData)
        return m_progress;
    while (length > 0) {
        // At most 1 MiB is copied at a time, and its pages are drained before the next copy, so
        // libogg's buffer does not grow with the size of the chunk.
        long piece = static_cast<long>(std::min<size_t>(length, 1 << 20));
        char* buffer = ogg_sync_buffer(&m_state->sync, piece);
        if (buffer == nullptr)
            return m_progress = Progress::Failed;
        std::memcpy(buffer, data, static_cast<size_t>(piece));
        ogg_sync_wrote(&m_state->sync, piece);
        data += piece;
        length -= static_cast<size_t>(piece);
        m_progress = pages();
        if (m_progress != Progress::NeedsData)
            return m_progress;
    }
    return m_progress;
}

OggVorbisDecoder::Progress OggVorbisDecoder::pages()
{
    State& s = *m_state;
    for (;;) {
        ogg_page page;
        int result = ogg_sync_pageout(&s.sync, &page);
        if (result == 0)
            return Progress::NeedsData;
        if (result < 0) {
            // Bytes skipped to find the next page: fatal before the headers, a gap after.
            if (s.inHeaders())
                return Progress::Failed;
            continue;
        }
        if (!s.streamStarted) {
            // The serial number of the first page decides which logical stream is decoded.
            ogg_stream_init(&s.stream, ogg_page_serialno(&page));
            s.streamStarted = true;
        }
        // A page of another logical stream is refused here and passed over.
        if (ogg_stream_pagein(&s.stream, &page) != 0)
            continue;
        // Has to come before the end-of-stream test, because taking in the last page already sets
        // that mark and its packets would be lost.
        Progress progress = packets();
        if (progress != Progress::NeedsData)
            return progress;
        // The last page's packets have all been taken: the stream is complete.
        if (ogg_stream_eos(&s.stream))
            return Progress::Ended;
    }
}

OggVorbisDecoder::Progress OggVorbisDecoder::packets()
{
    State& s = *m_state;
    for (;;) {
        ogg_packet packet;
        int result = ogg_stream_packetout(&s.stream, &packet);
        if (result == 0)
            return Progress::NeedsData;
        if (result < 0) {
            // A negative result means packets are missing. Without a complete set of headers
            // nothing can be decoded, but in the audio part the gap is simply skipped.
            if (s.inHeaders())
                return Progress::Failed;
            continue;
        }
        if (s.inHeaders()) {
            if (vorbis_synthesis_headerin(&s.info, &s.comment, &packet) < 0)
                return Progress::Failed;
            // The first two headers only go round again; the third falls through to the setup.
            if (++s.headers < 3)
                continue;
            // Checked before anything relies on the values: the channel count divides the piece
            // size below, and both go to the sink.
            if (s.info.channels < 1 || s.info.channels > MaxChannels || s.info.rate < MinRate || s.info.rate > MaxRate)
                return Progress::Failed;
            if (vorbis_synthesis_init(&s.dsp, &s.info) != 0)
                return Progress::Failed;
            vorbis_block_init(&s.dsp, &s.block);
            s.synthesis = true;
            // Whole frames that fit into one piece of 2-byte samples: 1024 for stereo, 256 for
            // eight channels, and 682 for three, which fills 4092 of the 4096 bytes.
            s.pieceFrames = MaxPieceBytes / 2 / s.info.channels;
            // Comes before the first PCM, since the sink needs the channel count to work out the
            // size of a piece.
            m_sink.streamFormat(s.info.rate, s.info.channels);
            continue;
        }
        // A packet that cannot be decoded adds nothing to the synthesis, and decoding goes on with
        // the next one.
        if (vorbis_synthesis(&s.block, &packet) == 0)
            vorbis_synthesis_blockin(&s.dsp, &s.block);
        Progress progress = audio();
        if (progress != Progress::NeedsData)
            return progress;
    }
}

OggVorbisDecoder::Progress OggVorbisDecoder::audio()
{
    State& s = *m_state;
    int const channels = s.info.channels;
    float** pcm = nullptr;
    int available;
    while ((available = vorbis_synthesis_pcmout(&s.dsp, &pcm)) > 0) {
        int frames = std::min(available, s.pieceFrames);
        // Each channel is converted in one contiguous run (which the compiler vectorises),
        // then interleaved.
        for (int c = 0; c < channels; ++c) {
            float const* in = pcm[c];
            for (int i = 0; i < frames; ++i)
                s.plane[i] = toPcm16(in[i]);
            // Starts at the channel's own place in the frame: in stereo, channel 1 fills samples
            // 1, 3, 5 and so on.
            short* out = s.pcm + c;
            for (int i = 0; i < frames; ++i)
                out[i * channels] = s.plane[i];
        }
        // Asking for PCM does not consume it; this does, and only after the conversion, as the
        // pointers lead into libvorbis's own buffers. With 2500 stereo frames available, the loop
        // hands out 1024, 1024 and 452.
        vorbis_synthesis_read(&s.dsp, frames);
        if (!m_sink.pcm(s.pcm, frames))
            return Progress::Ended;
    }
    return Progress::NeedsData;
}
