#pragma once
// A request being read from a channel (or the receiver of a reply): its target and id, the
// read lock, the events through which a reply is handed between threads, and the strings
// read through it, which live as long as the request.

#include "cs/component/CS_ChannelLock.h"
#include "cs/component/CS_Request.h"

class CS_OutRequest;
class Signal;

class CS_InRequest : public CS_Request {
public:
    // Reads the header from the channel, which the request counts (the caller need not: a
    // reader passes the channel it serves as it is).
    explicit CS_InRequest(CS_Channel* channel);
    // The caller has read the header itself.
    CS_InRequest(CS_Channel* channel, CS_RCPtr<CS_Component*> const& target, CS_RequestId requestId);
    // The receiver of the reply to request.
    explicit CS_InRequest(CS_OutRequest const& request);
    ~CS_InRequest() override;

    // Reads one request from the channel and runs it: a reply goes to the channel's
    // postReply, any other request to its target's processRequest. What the header or the
    // handler throws passes on, with the request released.
    static void dispatch(CS_Channel* channel);

    void startReading(int ms);
    void stopReading();
    // Ends the reading once: gives the read lock up and sets the completion event.
    void release() override;

    // The data-available event: set by the thread that hands a reply over.
    void notify();
    bool wait(int ms);
    void reset();
    void setDataAvailableEvent(Signal* event);
    void setCompletionEvent(Signal* event);

    // A string read through the channel, kept until the request is destroyed.
    wchar_t* readUTF();
    // Copies a string into buffer (at most size - 2 characters and the terminator); its
    // length. MissingArgument for a null buffer, BufferTooSmall when it does not fit.
    int readUTF(wchar_t* buffer, unsigned long size);
    wchar_t** getStringArray();
    int getStringCount() const { return m_stringCount; }

    int getRepliedRequestId() const { return m_repliedRequestId; }

private:
    static constexpr int InlineStrings = 20;

    void bindAndCheckOwner();
    [[noreturn]] void fail();
    void freeStrings();

    CS_ChannelReadLock m_readLock;
    Signal* m_dataAvailable = nullptr;
    Signal* m_completion = nullptr;
    wchar_t* m_inlineStrings[InlineStrings] = {};
    wchar_t** m_heapStrings = nullptr;
    int m_stringCapacity = InlineStrings;
    int m_stringCount = 0;
    int m_repliedRequestId = 0;
};
