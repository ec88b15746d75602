#pragma once
// The client side of the host's audio stream ("Corvane::QVP::Audio2Client"): decodes the host's
// open, close and data requests and hands them to the back end, which queues, decodes and plays
// the Ogg Vorbis stream.

#include "Components/Audio2/AudioChunkQueue.h"
#include "Components/Audio2/WaveFormat.h"
#include "cs/component/CS_Component.h"

class AudioClient : public CS_Component {
public:
    static wchar_t const* const m_className;
    static wchar_t const* const m_serverClassName;

    enum Request {
        Open = 1,
        Close = 2,
        Data = 3,
    };

    static constexpr int MinChannels = 1;
    static constexpr int MaxChannels = 8;

    // The audio components that one owner (the session's bridge, under which the host makes
    // them) may hold at once. A host makes one per session, so sixteen is far above real use;
    // each open one runs a decoder thread and its output's own and may queue MaxQueuedBytes of
    // stream, so the bound holds a host that makes them without end to 32 threads and 128 MiB.
    static constexpr int MaxPerSession = 16;

    // Refuses a component whose owner holds MaxPerSession audio components besides it: the
    // reason is recorded as a text under the audio module, and CS_Exception OutOfMemory (a
    // resource that could not be made) thrown.
    void initialize() override;
    // Closes the output, so that a released component plays nothing and keeps no thread, then
    // releases the component.
    bool release() override;
    // The three requests; other ids are ignored. A failure while serving one is recorded and
    // goes no further.
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;

    virtual bool destroy();
    // Takes a chunk of the Ogg stream: data was allocated with malloc and is owned from now on.
    virtual void addBlockToQueue(void* data, unsigned long length) = 0;
    // Opens the output for the format; true when it exists or was made.
    virtual bool audioOpen(WAVEFORMATEX* format) = 0;
    virtual void audioClose() = 0;
    // Whether a chunk of that length would be queued now.
    virtual AudioChunkQueue::Admission admitBlock(unsigned long length) = 0;

    // Records situation OutOfMemory with the default monitor and reads n bytes from the channel into
    // nothing, for a chunk that cannot be held.
    static void OutOfMemoryEmptyChannel(CS_Channel* channel, int n);

private:
    void onOpen(CS_Channel& channel);
    void onData(CS_Channel& channel);
};
