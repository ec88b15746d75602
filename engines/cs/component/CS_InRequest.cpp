/*
 * Stands for one incoming request, or the receiver of a reply, while its content is read.
 * Construction binds the read lock to the channel and checks the owner; one form also reads target
 * and id from the channel. What goes wrong there passes through fail, which frees, records and
 * throws. Strings read through the object are collected and freed with it. Release ends the
 * reading; a request destroyed before that is recorded as not read and then released.
 */
#include "cs/component/CS_InRequest.h"

#include <cwchar>
#include <new>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Signal.h"

using corvane::FrameworkModule;

CS_InRequest::CS_InRequest(CS_Channel* channel) : CS_Request(channel, nullptr)
{
    try {
        bindAndCheckOwner();
        int id = corvane::NoRequestId;
        m_component = this->channel()->readComponent(&id);
        m_requestId = id;
        // No new code is given for an empty target: the exception carries the channel's monitor
        // with whatever situation it holds.
        if (!m_component)
            corvane::throwRecorded(this->channel()->getProgramMonitor());
    } catch (...) {
        fail();
    }
}

CS_InRequest::CS_InRequest(CS_Channel* channel, CS_RCPtr<CS_Component*> const& target, CS_RequestId requestId)
    : CS_Request(channel, target.get(), requestId)
{
    try {
        // The channel is tested before the target, because the throw for a missing target asks the
        // channel for its monitor.
        if (!m_channel)
            corvane::throwCode(corvane::msg::NoChannel, CS_ProgramMonitor::getDefaultMonitor());
        if (!target)
            corvane::throwRecorded(this->channel()->getProgramMonitor());
        bindAndCheckOwner();
    } catch (...) {
        fail();
    }
}

CS_InRequest::CS_InRequest(CS_OutRequest const& request)
    : CS_Request(request.channel(), request.getComponent().get())
{
    try {
        bindAndCheckOwner();
        // The id of the request being answered is kept apart from this object's own request id.
        m_repliedRequestId = request.getRequestId();
    } catch (...) {
        fail();
    }
}

void CS_InRequest::dispatch(CS_Channel* channel)
{
    // Built outside the try block: when the constructor throws there is no request to release.
    CS_InRequest request(channel);
    try {
        if (request.getRequestId() == corvane::ReplyRequestId)
            request.channel()->postReply(request);
        else
            request.getComponent()->processRequest(request);
    } catch (...) {
        // The request ends here; its failure stays recorded for the caller.
        request.release();
        // The request is marked complete by now, so its destructor, run while this passes on, does
        // not add RequestNotRead to the real failure.
        throw;
    }
}

void CS_InRequest::bindAndCheckOwner()
{
    CS_Channel* ch = channel();
    if (ch == nullptr)
        corvane::throwCode(corvane::msg::NoChannel, CS_ProgramMonitor::getDefaultMonitor());
    m_readLock.setChannel(ch);
    if (!m_channelOwner)
        corvane::throwCode(corvane::msg::ChannelWithoutOwner, ch->getProgramMonitor());
}

// Called inside a constructor's catch block: a closed pipe is reported as a failure of the
// request; anything else gets the constructor's trace entry.
void CS_InRequest::fail()
{
    // The destructor does not run for an object whose constructor throws, so the strings are freed
    // here.
    freeStrings();
    CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(CS_Request_GetProgramMonitor(channel()));
    if (monitor->getLastError() == corvane::msg::PipeClosed) {
        monitor->reset();
        monitor->recordSituation(0x40000028, FrameworkModule, corvane::msg::PipeClosed, L"%hs",
                                 "Failure while processing a request.");
    } else {
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_InRequest::CS_InRequest (CS_Channel*)");
    }
    corvane::throwRecorded(monitor);
}

CS_InRequest::~CS_InRequest()
{
    // An exception leaving a destructor would end the program, so whatever is thrown in here is
    // recorded instead.
    try {
        freeStrings();
        if (!m_complete) {
            CS_Request_GetProgramMonitor(channel())->recordSituation(corvane::RecordError, FrameworkModule,
                                                                     corvane::msg::RequestNotRead, L"%d", m_requestId);
            // Gives up a lock still held and sets the completion event, so that a thread waiting
            // for it can go on.
            release();
        }
    } catch (...) {
        corvane::recordCaughtFailure(CS_Request_GetProgramMonitor(channel()));
    }
}

void CS_InRequest::freeStrings()
{
    wchar_t** strings = getStringArray();
    for (int i = 0; i < m_stringCount; ++i)
        CS_Channel::releaseUTF(strings[i]);
    // Only a heap array is deleted; while the inline one is in use the pointer is null and this
    // does nothing. The fields then go back to their initial values, so a second call finds
    // nothing to free.
    delete[] m_heapStrings;
    m_heapStrings = nullptr;
    m_stringCapacity = InlineStrings;
    m_stringCount = 0;
}

void CS_InRequest::startReading(int ms)
{
    m_readLock.lock(ms);
}

void CS_InRequest::stopReading()
{
    if (m_readLock.isHeld())
        m_readLock.unlock();
}

void CS_InRequest::release()
{
    if (m_complete)
        return;
    // The lock is given up before the event is set, so a thread woken by the event does not meet
    // this request's hold on it. The complete mark comes last: if a step throws, release can be
    // called again.
    stopReading();
    if (m_completion != nullptr)
        m_completion->set();
    m_complete = true;
}

void CS_InRequest::notify()
{
    if (m_dataAvailable != nullptr)
        m_dataAvailable->set();
}

bool CS_InRequest::wait(int ms)
{
    // Without an event the call returns false at once, which the caller cannot tell from a wait
    // that failed.
    if (m_dataAvailable == nullptr)
        return false;
    unsigned int timeout = ms == -1 ? 0xFFFFFFFFu : static_cast<unsigned int>(ms);
    return m_dataAvailable->wait(timeout) == 0;
}

void CS_InRequest::reset()
{
    if (m_dataAvailable != nullptr)
        m_dataAvailable->reset();
}

void CS_InRequest::setDataAvailableEvent(Signal* event)
{
    // Cleared when attached, so that a signal left from earlier use does not end the next wait at
    // once. The event stays the caller's; this class does not delete it.
    if (event != nullptr)
        event->reset();
    m_dataAvailable = event;
}

void CS_InRequest::setCompletionEvent(Signal* event)
{
    if (event != nullptr)
        event->reset();
    m_completion = event;
}

wchar_t** CS_InRequest::getStringArray()
{
    return m_heapStrings != nullptr ? m_heapStrings : m_inlineStrings;
}

wchar_t* CS_InRequest::readUTF()
{
    CS_Channel* ch = channel();
    wchar_t* text = ch->readUTF();
    // The array doubles when full: 20 inline slots, then 40 on the heap, then 80.
    if (m_stringCount == m_stringCapacity) {
        int capacity = m_stringCount * 2;
        wchar_t** grown = new (std::nothrow) wchar_t*[static_cast<size_t>(capacity)];
        if (grown == nullptr) {
            // The new string is not in the array yet, so freeStrings would miss it.
            CS_Channel::releaseUTF(text);
            corvane::throwCode(corvane::msg::OutOfMemory, ch->getProgramMonitor());
        }
        // Fetched before m_heapStrings changes, since getStringArray chooses by that pointer. The
        // entries are copied before the old heap array is deleted.
        wchar_t** old = getStringArray();
        for (int i = 0; i < m_stringCount; ++i)
            grown[i] = old[i];
        delete[] m_heapStrings;
        m_heapStrings = grown;
        m_stringCapacity = capacity;
    }
    getStringArray()[m_stringCount++] = text;
    return text;
}

int CS_InRequest::readUTF(wchar_t* buffer, unsigned long size)
{
    if (buffer == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, CS_Request_GetProgramMonitor(channel()));
    // Read through the other overload, so the string is off the channel and kept by the request
    // even when it turns out not to fit.
    wchar_t const* text = readUTF();
    if (text == nullptr)
        text = L"";
    size_t length = std::wcslen(text);
    // A size below 2 is caught first, because size - 2 is unsigned and would wrap to a huge limit.
    // A size of 10 takes 8 characters; 9 throw.
    if (size < 2 || length > size - 2)
        corvane::throwCode(corvane::msg::BufferTooSmall, CS_Request_GetProgramMonitor(channel()));
    std::wmemcpy(buffer, text, length + 1);
    return static_cast<int>(length);
}
