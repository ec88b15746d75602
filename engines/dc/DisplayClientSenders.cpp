// The display component's requests to the host.

#include "cs/component/CS_Channel.h"
#include "dc/DisplayClient.h"

namespace {

constexpr int PointerChange = 1;
constexpr int WindowRequest = 2;
constexpr int KeyChange = -1;
constexpr int ChangeNotification = 6;
constexpr int MonitorChange = 7;
constexpr int RequestFinished = -34;
constexpr int Paint = 0;
constexpr int MACKeyChange = 40;
constexpr int XKeyChange = 41;
constexpr int DeviceChange = -2;
// Peers up to this revision take the throughput report as three zeros.
constexpr int ZeroReportRevision = 3;

// Narrows to the 32 bits a field has on the wire. Where long is 64 bits the upper half is dropped,
// and an unsigned 4294967295 goes out as -1 with the same bits.
int wire(long value) { return static_cast<int>(value); }
int wire(unsigned long value) { return static_cast<int>(value); }

// Sends the four edges as they are, unlike onPaint, which sends a corner and a size.
void writeRect(CS_Channel& out, const DCRect& r)
{
    out.writeInt(wire(r.left));
    out.writeInt(wire(r.top));
    out.writeInt(wire(r.right));
    out.writeInt(wire(r.bottom));
}

// Gives the component's channel back however the request ends.
class ChannelLoan {
public:
    ChannelLoan(CS_Component& component, CS_RCPtr<CS_Channel*> channel) : m_component(component), m_channel(channel) {}
    ~ChannelLoan()
    {
        // An exception leaving a destructor would end the program, so a failed hand-back is
        // swallowed.
        try {
            if (m_channel)
                m_component.releaseChannel(m_channel.get());
        } catch (...) {
            // The request has ended either way.
        }
    }
    // A copy would hand the same channel back twice.
    ChannelLoan(const ChannelLoan&) = delete;
    ChannelLoan& operator=(const ChannelLoan&) = delete;

private:
    CS_Component& m_component;
    CS_RCPtr<CS_Channel*> m_channel;
};

}  // namespace

// The common path of the requests below: borrow the channel, open the request, let write put the
// fields, then flush or mark. An exception from any of these steps, write included, becomes false.
// The template is defined in this source file, so only code here can instantiate it.
template <class Write>
bool DisplayClient::send(int requestId, bool flush, Write&& write)
{
    try {
        CS_RCPtr<CS_Channel*> channel = getChannel(true);
        if (!channel)
            return false;
        // The loan starts before the request is prepared, so a refused request still gives the
        // channel back.
        ChannelLoan loan(*this, channel);
        if (!prepareRequest(channel.get(), requestId, false))
            return false;
        write(*channel);
        if (flush)
            channel->flush();
        else
            // The request is whole and waits for the next flush: the mark keeps it when the
            // channel is handed back (a bridge channel takes back what an unended request wrote).
            channel->markOutputStream();
        return true;
    } catch (...) {
        return false;
    }
}

bool DisplayClient::onPointerChange(long x, long y, int buttons, unsigned long time)
{
    return send(PointerChange, true, [&](CS_Channel& out) {
        out.writeInt(wire(x));
        out.writeInt(wire(y));
        out.writeInt(buttons);
        out.writeInt(wire(time));
        out.writeInt(tag());
    });
}

bool DisplayClient::onWindowRequest(unsigned long windowId, DCWindowsRequestId request)
{
    return send(WindowRequest, true, [&](CS_Channel& out) {
        out.writeInt(wire(windowId));
        out.writeInt(static_cast<int>(request));
        out.writeInt(tag());
    });
}

// With sendNow false, a true result means only that the key is in the channel; it leaves with the
// next flushed request.
bool DisplayClient::onKeyChange(long code, unsigned char flags, unsigned long time, bool sendNow)
{
    return send(KeyChange, sendNow, [&](CS_Channel& out) {
        out.writeInt(wire(code));
        out.write(flags);
        out.writeInt(wire(time));
        out.writeInt(tag());
    });
}

bool DisplayClient::processChangeNotification(long lag, long byteRate, long requestRate, bool stale)
{
    // Looked up before the channel is borrowed for the report.
    const int revision = peerRevision();
    return send(ChangeNotification, true, [&](CS_Channel& out) {
        // An unknown revision (-1) fails the first test and gets the full report. So revision 3
        // receives 0, 0, 0, while revisions 4 and -1 receive lag, byte rate, request rate and the
        // stale flag as 1 or 0.
        if (revision >= 0 && revision <= ZeroReportRevision) {
            out.writeInt(0);
            out.writeInt(0);
            out.writeInt(0);
            return;
        }
        out.writeInt(wire(lag));
        out.writeInt(wire(byteRate));
        out.writeInt(wire(requestRate));
        out.writeInt(stale ? 1 : 0);
    });
}

// The three arrays need at least count entries each; they are read without a check. The last value
// follows the whole list.
bool DisplayClient::onMonitorChange(unsigned int count, DCRect* bounds, DCRect* workAreas, unsigned int* bitsPerPixel,
                                    unsigned long last)
{
    return send(MonitorChange, true, [&](CS_Channel& out) {
        writeMonitors(out, count, bounds, workAreas, bitsPerPixel);
        out.writeInt(wire(last));
    });
}

// Nine integers per monitor after the count: two rectangles of four and the depth. Two monitors
// make 1 + 2 * 9 = 19 integers. The system-information reply uses the same layout, so a change
// here alters both messages.
void DisplayClient::writeMonitors(CS_Channel& out, unsigned int count, const DCRect* bounds, const DCRect* workAreas,
                                  const unsigned int* bitsPerPixel)
{
    out.writeInt(static_cast<int>(count));
    for (unsigned int i = 0; i < count; ++i) {
        writeRect(out, bounds[i]);
        writeRect(out, workAreas[i]);
        out.writeInt(static_cast<int>(bitsPerPixel[i]));
    }
}

// The value is taken from the host's channel even when no channel can then be had for the answer,
// so the host's request is consumed whole.
bool DisplayClient::onRequestFinished(CS_Channel* channel)
{
    // The value is the host's request, not part of the send: its read failure is the request's.
    const int value = channel->readInt();
    return send(RequestFinished, true, [&](CS_Channel& out) { out.writeInt(value); });
}

bool DisplayClient::onPaint(unsigned long id, int count, DCRect* rects)
{
    return send(Paint, true, [&](CS_Channel& out) {
        out.writeInt(wire(id));
        out.writeInt(count);
        for (int i = 0; i < count; ++i) {
            out.writeInt(wire(rects[i].left));
            out.writeInt(wire(rects[i].top));
            // Width and height, not edges: left 10 and right 110 go out as 10 and 100. A count of
            // zero sends just the id, 0 and the tag.
            out.writeInt(wire(rects[i].right - rects[i].left));
            out.writeInt(wire(rects[i].bottom - rects[i].top));
        }
        out.writeInt(tag());
    });
}

// Carries no tag, unlike the pointer, window, key and paint requests.
bool DisplayClient::onMACKeyChange(unsigned char a, long b, long c, unsigned long d)
{
    return send(MACKeyChange, true, [&](CS_Channel& out) {
        out.write(a);
        out.writeInt(wire(b));
        out.writeInt(wire(c));
        out.writeInt(wire(d));
    });
}

bool DisplayClient::onXKeyChange(int a, unsigned int b, unsigned int c, unsigned long d)
{
    return send(XKeyChange, true, [&](CS_Channel& out) {
        out.writeInt(a);
        out.writeInt(static_cast<int>(b));
        out.writeInt(static_cast<int>(c));
        out.writeInt(wire(d));
    });
}

bool DisplayClient::onDeviceChange(DCDeviceChangeId id, int value)
{
    // The enum has int as its base, so a cast can bring in any number; others are refused before a
    // channel is borrowed.
    if (id != DCDeviceChange0 && id != DCDeviceChange1)
        return false;
    return send(DeviceChange, true, [&](CS_Channel& out) {
        out.writeInt(static_cast<int>(id));
        out.writeInt(value);
    });
}
