/*
 * Serves open, close and data requests read from a channel and leaves the actual work to virtual
 * functions of the subclass. An open carries a wave format and is answered with one boolean; a
 * data request carries a length and then that many bytes. A block that is refused is still read to
 * its end, so that the next read from the channel starts behind it. Whatever a handler throws is
 * caught and recorded in processRequest.
 */
#include "Components/Audio2/AudioClient.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"

wchar_t const* const AudioClient::m_className = L"Corvane::QVP::Audio2Client";
wchar_t const* const AudioClient::m_serverClassName = L"Corvane::QVP::Audio2Server";

namespace {

constexpr long AudioModule = 0x80000002;
constexpr corvane::FailureRecording Recording{corvane::RecordError, AudioModule, corvane::RecordUnexpected,
                                              AudioModule};

// Reads n bytes from the channel and drops them, a stack buffer at a time.
void discard(CS_Channel& channel, int n)
{
    unsigned char sink[4096];
    while (n > 0) {
        // The last piece is cut to what is left, so nothing behind the n bytes is consumed: 10000
        // bytes are read as 4096, 4096 and 1808.
        int piece = std::min<int>(n, sizeof(sink));
        channel.readFully(sink, 0, piece);
        n -= piece;
    }
}

}  // namespace

void AudioClient::initialize()
{
    CS_Component::initialize();
    // Counted after this component joined its owner: two made at once on two threads both see
    // each other, so the bound holds whatever the order.
    CS_RCPtr<CS_Component*> owner = getOwner();
    auto const isAudio = [](CS_Component& child) { return dynamic_cast<AudioClient*>(&child) != nullptr; };
    // The count includes this component: with 15 others it is 16 and accepted, with 16 others it
    // is 17 and refused. A component without an owner is not limited.
    if (!owner || owner->countChildren(isAudio) <= MaxPerSession)
        return;
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    std::wstring text = L"Refused a new audio component: the session holds " + std::to_wstring(MaxPerSession) +
                        L" already, the most it may.";
    monitor->recordSituation(corvane::RecordError, AudioModule, corvane::msg::TextMessage, L"%s", text.c_str());
    corvane::throwCode(corvane::msg::OutOfMemory, monitor);
}

bool AudioClient::release()
{
    audioClose();
    return CS_Component::release();
}

bool AudioClient::destroy()
{
    return true;
}

void AudioClient::processRequest(int requestId, CS_Channel* channel)
{
    if (channel == nullptr)
        return;
    try {
        switch (requestId) {
        case Open:
            onOpen(*channel);
            break;
        case Close:
            audioClose();
            break;
        case Data:
            onData(*channel);
            break;
        default:
            break;
        }
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor(), Recording);
        monitor->respondToSituation(true);
    }
}

void AudioClient::onOpen(CS_Channel& channel)
{
    // A peer whose version is unknown is taken as revision 0, which sends no leading int.
    CS_Version peer;
    // The int is read only to get past it. Left in the channel, it would be taken for the first
    // bytes of the format.
    if (lookupVersionOfRemoteClass(peer) && peer.getRevisionNumber() >= 1)
        channel.readInt();
    unsigned char bytes[WAVEFORMATEX::WireSize];
    channel.readFully(bytes, 0, WAVEFORMATEX::WireSize);
    WAVEFORMATEX format = WAVEFORMATEX::decode(bytes);
    // The channel count is tested first, so audioOpen is not called for a format out of range.
    // Either refusal is still answered, with false, rather than thrown.
    bool opened = format.nChannels >= MinChannels && format.nChannels <= MaxChannels && audioOpen(&format);
    if (!prepareReply(&channel))
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    channel.writeBoolean(opened);
    channel.flush();
}

void AudioClient::onData(CS_Channel& channel)
{
    int n = channel.readInt();
    // Also keeps the cast below meaningful: a length of -1 would turn into a huge unsigned one.
    if (n <= 0)
        return;
    unsigned long length = static_cast<unsigned long>(n);
    // Asked before allocating, so a refused block costs no more than the stack buffer it is
    // drained through. A block for a finished queue is dropped silently, while one past the bound
    // is recorded as out of memory.
    switch (admitBlock(length)) {
    case AudioChunkQueue::Admission::Finished:
        discard(channel, n);
        return;
    case AudioChunkQueue::Admission::TooMuch:
        OutOfMemoryEmptyChannel(&channel, n);
        return;
    case AudioChunkQueue::Admission::Queue:
        break;
    }
    // Allocated with malloc to match the deleter's free. The pointer owns the block while it is
    // being filled, so a readFully that throws does not leak it.
    std::unique_ptr<unsigned char, AudioChunkQueue::Free> data(static_cast<unsigned char*>(std::malloc(length)));
    if (!data) {
        OutOfMemoryEmptyChannel(&channel, n);
        return;
    }
    channel.readFully(data.get(), 0, n);
    addBlockToQueue(data.release(), length);
}

void AudioClient::OutOfMemoryEmptyChannel(CS_Channel* channel, int n)
{
    CS_ProgramMonitor::getDefaultMonitor()->recordSituation(corvane::RecordError, AudioModule,
                                                            corvane::msg::OutOfMemory, nullptr);
    CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(true);
    if (channel != nullptr)
        discard(*channel, n);
}
