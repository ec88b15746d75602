#pragma once
// An audio output queue: buffers of interleaved signed 16-bit PCM, played in the order they
// are queued, each handed back through a callback once it has been played.

#include <functional>
#include <memory>

struct AudioOutputBuffer {
    explicit AudioOutputBuffer(unsigned int size) : data(new unsigned char[size]), capacity(size) {}

    std::unique_ptr<unsigned char[]> data;
    unsigned int capacity;
    unsigned int byteSize = 0;  // the bytes to play, whole frames, at most capacity
};

class AudioOutput;

// Called on the output's own thread once per buffer that has been played to its end; never
// for buffers dropped by stop(true) or dispose().
using AudioOutputCallback = void (*)(void* userData, AudioOutput* output, AudioOutputBuffer* buffer);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // A buffer of capacity bytes that the output owns until dispose; null when none can be had.
    virtual AudioOutputBuffer* allocateBuffer(unsigned int capacity) = 0;
    // Queues the buffer after those queued before; false when it holds more bytes than it can
    // or a part of a frame.
    virtual bool enqueue(AudioOutputBuffer* buffer) = 0;
    // Starts playing (silence while nothing is queued); false when the device refuses.
    virtual bool start() = 0;
    // immediate: what is queued is dropped without callbacks; otherwise it plays out first.
    virtual void stop(bool immediate) = 0;
    // Volume from 0.0 to 1.0 applied to what is played from now on.
    virtual void setVolume(float volume) = 0;
    // Stops at once and frees the buffers; no callback runs once it returns.
    virtual void dispose() = 0;
    // Pulls from the device that found nothing queued between the first and the last buffer
    // of a stream (a stream begins at start()).
    virtual unsigned int underruns() const = 0;
};

// Makes an output for rate frames per second of channels channels; null when there is no
// device or it refuses the format.
using AudioOutputMaker =
    std::function<std::unique_ptr<AudioOutput>(int rate, int channels, AudioOutputCallback callback, void* userData)>;
