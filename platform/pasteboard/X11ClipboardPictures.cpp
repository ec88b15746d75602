/*
 * Offers pictures and large texts to other programs as owner of the X11 CLIPBOARD selection, and
 * fetches theirs, over a connection of its own. A watcher thread only waits for the connection to
 * become readable and has the main thread run serve, which drains the events into handle; from
 * there requests are answered, running transfers continued and owner changes noted. Calls that
 * wait for an answer of their own pass the other events to handle too, so other programs are
 * served meanwhile. The recursive lock guards the offers, transfers and change flags that both
 * paths touch.
 */
#include "platform/pasteboard/X11ClipboardPictures.h"

#include "platform/pasteboard/PictureFiles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

// Interned once by the constructor. Two also name properties on this object's window: transfer
// receives converted data, and timestamp is touched to learn the server's time.
struct X11ClipboardPictures::Atoms {
    Atom clipboard, targets, timestamp, incr, png, bmp, transfer;
    Atom utf8, textPlainUtf8, textPlain, text;
};

// One picture or text going to another program a property at a time (INCR): the next one is
// written when the requestor deletes the last; an empty one ends it.
struct X11ClipboardPictures::Transfer {
    Window requestor;
    Atom property;
    Atom type;
    // Shared with the offer, so a transfer runs on to its end after the offers were cleared or
    // replaced.
    std::shared_ptr<std::vector<unsigned char> const> data;
    std::size_t offset = 0;
};

// What a conversion of the selection brought: the bytes and their type, or why none came.
struct X11ClipboardPictures::Conversion {
    enum Result { Refused, Converted, TooLarge };

    // The default is a refusal, so a bare return {} in the functions below reports one.
    Conversion() = default;
    Conversion(Result r, Atom t = None, std::vector<unsigned char> b = {}) : result(r), type(t), bytes(std::move(b)) {}

    Result result = Refused;   // refused, silent or malformed
    // Tells data that came whole from an INCR announcement.
    Atom type = None;
    std::vector<unsigned char> bytes;
};

namespace {

// Xlib's error handler is one for the process. Errors on the pictures' connection (a requestor
// window that went away in the middle of a transfer) are expected and dropped; others go on to
// the handler that was there before (SDL's).
std::atomic<Display*> g_picturesDisplay{nullptr};
XErrorHandler g_previousHandler = nullptr;

// Runs for errors on any of the process's connections, hence the comparison; returning 0 lets the
// program go on, where Xlib's default handler would end it.
int dropPictureConnectionErrors(Display* display, XErrorEvent* error)
{
    if (display == g_picturesDisplay.load())
        return 0;
    return g_previousHandler != nullptr ? g_previousHandler(display, error) : 0;
}

using Clock = std::chrono::steady_clock;

} // namespace

// Null when there is no X server or it lacks XFixes, without which owner changes would go unseen.
// The extension's first event number is kept, since handle recognises its events by that number
// plus an offset.
std::unique_ptr<X11ClipboardPictures> X11ClipboardPictures::open(MainThreadRunner onMainThread)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    int event = 0;
    int error = 0;
    if (!XFixesQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11ClipboardPictures>(new X11ClipboardPictures(display, event, std::move(onMainThread)));
}

X11ClipboardPictures::X11ClipboardPictures(Display* display, int xfixesEvent, MainThreadRunner onMainThread)
    : m_display(display), m_xfixesEvent(xfixesEvent), m_atoms(std::make_unique<Atoms>()),
      m_onMainThread(std::move(onMainThread))
{
    // Stored before the handler goes in, so that errors on this connection are recognised from the
    // start.
    g_picturesDisplay.store(display);
    XErrorHandler previous = XSetErrorHandler(dropPictureConnectionErrors);
    // A second object would get this same handler back; saving it as the previous one would make
    // it call itself without end.
    if (previous != dropPictureConnectionErrors)
        g_previousHandler = previous;

    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Property events on the own window carry the server's time to serverTime and announce INCR
    // pieces to convert.
    XSelectInput(display, m_window, PropertyChangeMask);
    m_atoms->clipboard = XInternAtom(display, "CLIPBOARD", False);
    m_atoms->targets = XInternAtom(display, "TARGETS", False);
    m_atoms->timestamp = XInternAtom(display, "TIMESTAMP", False);
    m_atoms->incr = XInternAtom(display, "INCR", False);
    m_atoms->png = XInternAtom(display, "image/png", False);
    m_atoms->bmp = XInternAtom(display, "image/bmp", False);
    m_atoms->transfer = XInternAtom(display, "CORVANE_PICTURE", False);
    m_atoms->utf8 = XInternAtom(display, "UTF8_STRING", False);
    m_atoms->textPlainUtf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
    m_atoms->textPlain = XInternAtom(display, "text/plain", False);
    m_atoms->text = XInternAtom(display, "TEXT", False);
    XFixesSelectSelectionInput(display, m_window, m_atoms->clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // A property piece stays below the server's request size, with room for the request itself.
    m_chunkBytes = static_cast<std::size_t>(XMaxRequestSize(display)) * 4 - 100;
    // The limits count 4-byte units: 65535 units give 262140 - 100 = 262040 bytes. The extended
    // limit is 0 where the server has no larger requests, and then the piece size serves for both.
    long const extended = XExtendedMaxRequestSize(display);
    m_largestWhole = extended > 0 ? static_cast<std::size_t>(extended) * 4 - 100 : m_chunkBytes;
    XSync(display, False);

    // Started last, when the members it uses are set. Without the pipe there is no watcher, and
    // events are served only when a call on this object drains them.
    if (pipe2(m_stopPipe, O_CLOEXEC) == 0)
        m_watcher = std::thread([this] { watchConnection(); });
}

X11ClipboardPictures::~X11ClipboardPictures()
{
    // The watcher must have ended before the connection closes, since it polls that connection's
    // descriptor.
    if (m_watcher.joinable()) {
        char const stop = 1;
        (void)!write(m_stopPipe[1], &stop, 1);
        m_watcher.join();
    }
    for (int fd : m_stopPipe)
        if (fd >= 0)
            close(fd);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    g_picturesDisplay.store(nullptr);
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

// Leaves reading events to the main thread and only waits for the socket. It ends when the stop
// pipe has a byte or the connection is lost; an interrupted poll is simply repeated. After a
// failed main-thread call the pause is a poll on the stop pipe, so the destructor need not wait it
// out.
void X11ClipboardPictures::watchConnection()
{
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        // When the main thread cannot take the call (its loop has ended, or it is busy past
        // the bound), the next look is a little later, so that the thread does not spin.
        if (!m_onMainThread([this] { serve(); }) && poll(&fds[1], 1, 100) > 0)
            return;
    }
}

// The watcher's way in, run on the main thread; the lock is taken here and not in serveLocked,
// whose other callers hold it already.
void X11ClipboardPictures::serve()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    serveLocked();
}

// Call with the lock held. XNextEvent would block on an empty queue, so it is called only while
// XPending counts events; XPending also sends out buffered requests.
void X11ClipboardPictures::serveLocked()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handle(event);
    }
}

// Events that match no branch are dropped, such as the late answer to a conversion that was given
// up.
void X11ClipboardPictures::handle(XEvent const& event)
{
    if (event.type == SelectionRequest) {
        answerRequest(event);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == m_atoms->clipboard) {
        // Another owner took over. Transfers under way are left alone: they hold the bytes
        // themselves.
        m_owned = false;
        m_offers.clear();
        m_text.reset();
    } else if (event.type == PropertyNotify && event.xproperty.window == m_window) {
        if (m_draining && event.xproperty.atom == m_atoms->transfer && event.xproperty.state == PropertyNewValue)
            dropPiece();
    } else if (event.type == PropertyNotify) {
        // Concerns a requestor's window, whose property events answerRequest asked for when it
        // began a transfer.
        continueTransfer(event);
    } else if (event.type == m_xfixesEvent + XFixesSelectionNotify) {
        noteOwnerChange(event);
    }
}

void X11ClipboardPictures::noteOwnerChange(XEvent const& event)
{
    auto const& change = reinterpret_cast<XFixesSelectionNotifyEvent const&>(event);
    if (change.selection != m_atoms->clipboard)
        return;
    m_changes.any = true;
    // Ours means set to this window or to the one that noteInProcessOwner recorded; an owner whose
    // window or connection went away counts as outside. The zero test matters when no owner was
    // recorded: otherwise a selection set to no owner would equal it and pass as ours.
    bool const ours = change.subtype == XFixesSetSelectionOwnerNotify &&
                      (change.owner == m_window || (m_inProcessOwner != 0 && change.owner == m_inProcessOwner));
    if (!ours)
        m_changes.outside = true;
}

// The reply starts as a refusal (property None) and names the property only once something was
// written there. It is sent in either case, so that the requestor is not left waiting.
void X11ClipboardPictures::answerRequest(XEvent const& event)
{
    XSelectionRequestEvent const& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Obsolete requestors name no property: the target's name serves.
    Atom const property = request.property != None ? request.property : request.target;
    // A request dated before the selection was taken was meant for an earlier owner: with
    // ownership since 5000, one from 4990 is refused, while 5000 or CurrentTime is answered.
    bool const current = request.time == CurrentTime || request.time >= m_ownedSince;
    auto const offer = std::find_if(m_offers.begin(), m_offers.end(),
                                    [&](Offer const& o) { return o.target == request.target; });
    if (request.selection == m_atoms->clipboard && m_owned && current) {
        if (request.target == m_atoms->targets) {
            std::vector<Atom> targets{m_atoms->targets, m_atoms->timestamp};
            for (Offer const& o : m_offers)
                targets.push_back(o.target);
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(targets.data()), static_cast<int>(targets.size()));
            reply.xselection.property = property;
        } else if (request.target == m_atoms->timestamp) {
            // Xlib takes 32-bit property items as an array of long, whatever the size of long; the
            // same holds for the atoms above and the INCR size below.
            long const time = static_cast<long>(m_ownedSince);
            XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(&time), 1);
            reply.xselection.property = property;
        } else if (offer != m_offers.end()) {
            Bytes const& data = offer->data;
            if (data->size() <= m_chunkBytes) {
                XChangeProperty(m_display, request.requestor, property, offer->type, 8, PropModeReplace,
                                data->data(), static_cast<int>(data->size()));
            } else {
                // Pieces follow as the requestor deletes the property; a transfer to the same
                // window and property replaces an earlier one.
                std::erase_if(m_transfers, [&](Transfer const& t) {
                    return t.requestor == request.requestor && t.property == property;
                });
                m_transfers.push_back({request.requestor, property, offer->type, data, 0});
                // Must come before the reply: the requestor's deletion of the INCR property starts
                // the transfer, and without this its event would not arrive.
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                long const size = static_cast<long>(std::min<std::size_t>(data->size(), LONG_MAX));
                XChangeProperty(m_display, request.requestor, property, m_atoms->incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char const*>(&size), 1);
            }
            reply.xselection.property = property;
        }
    }
    // Sent after the property was written, as the requestor reads the property when this arrives.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

// Each deletion by the requestor draws the next piece. With pieces of 262040 bytes, 600000 bytes
// go as 262040, 262040, 75920 and then 0; the empty piece tells the requestor that it has
// everything, and the transfer is forgotten.
void X11ClipboardPictures::continueTransfer(XEvent const& event)
{
    XPropertyEvent const& change = event.xproperty;
    // Writing a piece raises a property event as well; only deletions count.
    if (change.state != PropertyDelete)
        return;
    auto transfer = std::find_if(m_transfers.begin(), m_transfers.end(), [&](Transfer const& t) {
        return t.requestor == change.window && t.property == change.atom;
    });
    if (transfer == m_transfers.end())
        return;
    std::size_t const piece = std::min(m_chunkBytes, transfer->data->size() - transfer->offset);
    XChangeProperty(m_display, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
                    transfer->data->data() + transfer->offset, static_cast<int>(piece));
    transfer->offset += piece;
    if (piece == 0) {
        XSelectInput(m_display, transfer->requestor, NoEventMask);
        m_transfers.erase(transfer);
    }
    XFlush(m_display);
}

// Call with the lock held. Events that accept turns down go to handle, so members such as m_owned
// may have changed when this returns, and found is meaningful only on true. Queued events are
// looked at before the deadline, so one that is already there is found even with no time left.
bool X11ClipboardPictures::waitFor(std::function<bool(XEvent const&)> const& accept, XEvent& found, int ms)
{
    auto const deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (XPending(m_display) > 0) {
            XNextEvent(m_display, &found);
            if (accept(found))
                return true;
            handle(found);
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        // The result does not matter: after data, a timeout or an interruption, the loop looks at
        // the queue and the clock again.
        poll(&fd, 1, static_cast<int>(left));
    }
}

// Appending nothing leaves the property's contents alone but still makes the server send a
// property event, which carries its current time. None comes back when the server stays silent for
// AnswerMilliseconds.
std::optional<X11ClipboardPictures::Id> X11ClipboardPictures::serverTime()
{
    XChangeProperty(m_display, m_window, m_atoms->timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    bool const got = waitFor(
        [&](XEvent const& e) {
            return e.type == PropertyNotify && e.xproperty.window == m_window && e.xproperty.atom == m_atoms->timestamp;
        },
        event, AnswerMilliseconds);
    if (!got)
        return std::nullopt;
    return event.xproperty.time;
}

// Makes this window the selection's owner with a real server time, which answerRequest later
// compares with the times of requests. On failure the former offers stay as they were.
bool X11ClipboardPictures::take(std::vector<Offer> offers, Bytes text)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::optional<Id> time = serverTime();
    if (!time)
        return false;
    XSetSelectionOwner(m_display, m_atoms->clipboard, m_window, *time);
    // XSetSelectionOwner reports nothing, and the server ignores it when its time is older than
    // the last change, so the owner is asked for.
    if (XGetSelectionOwner(m_display, m_atoms->clipboard) != m_window)
        return false;
    // Recorded before any event is served: a request to the new owner may be queued already and
    // must meet the new offers.
    m_owned = true;
    m_ownedSince = *time;
    m_offers = std::move(offers);
    m_text = std::move(text);
    // Waiting for the server's reply may have moved events into Xlib's queue, where the watcher's
    // poll does not see them, so they are served now.
    serveLocked();
    return true;
}

// Both forms are made before the selection is taken, so a picture that cannot be written leaves
// the current offers in place. The null text makes text() answer empty while a picture is held.
bool X11ClipboardPictures::offer(PasteboardImage const& image)
{
    auto png = std::make_shared<std::vector<unsigned char> const>(encodePng(image));
    auto bmp = std::make_shared<std::vector<unsigned char> const>(encodeBmp(image));
    if (png->empty() || bmp->empty())
        return false;
    return take({{m_atoms->png, m_atoms->png, png}, {m_atoms->bmp, m_atoms->bmp, bmp}}, nullptr);
}

// One copy of the bytes serves the four offers and m_text, from which text() answers this process
// without asking the server.
bool X11ClipboardPictures::offerText(std::string const& text)
{
    auto bytes = std::make_shared<std::vector<unsigned char> const>(text.begin(), text.end());
    // The targets and types under which SDL offers its text: UTF-8 bytes under every one.
    return take({{m_atoms->utf8, m_atoms->utf8, bytes},
                 {m_atoms->textPlainUtf8, m_atoms->textPlainUtf8, bytes},
                 {m_atoms->textPlain, m_atoms->textPlain, bytes},
                 {m_atoms->text, m_atoms->utf8, bytes}},
                bytes);
}

// Drains first, so that a loss of the selection waiting in the queue counts already.
bool X11ClipboardPictures::owns()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    serveLocked();
    return m_owned;
}

std::string X11ClipboardPictures::text()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    serveLocked();
    // The selection may have gone to another program since the caller asked owns, and a picture
    // has no text.
    if (!m_owned || !m_text)
        return std::string();
    return std::string(m_text->begin(), m_text->end());
}

// Call right after another window of this process took the selection, as SDL's does when it sets a
// text. No owner, or this object's own window, leaves the recorded one as it was.
void X11ClipboardPictures::noteInProcessOwner()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Window const owner = XGetSelectionOwner(m_display, m_atoms->clipboard);
    if (owner != None && owner != m_window)
        m_inProcessOwner = owner;
    // The owner change that brought it is in by now (the server answered after it): it is ours.
    serveLocked();
    // Cleared after the drain, since the event may have been judged before the owner was recorded;
    // m_changes.any stays set.
    m_changes.outside = false;
}

// Returns the flags and resets them in one step under the lock, so a change is reported once.
X11ClipboardPictures::Changes X11ClipboardPictures::takeChanges()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    serveLocked();
    return std::exchange(m_changes, Changes{});
}

// Reads the transfer property and deletes it; during an INCR transfer that deletion asks the owner
// for the next piece. The length is given in 4-byte units and rounded up past MaxFileBytes, so a
// result can be slightly over the bound and convert checks again.
X11ClipboardPictures::Conversion X11ClipboardPictures::takeProperty()
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_window, m_atoms->transfer, 0, static_cast<long>(MaxFileBytes / 4 + 1), True,
                           AnyPropertyType, &actual, &format, &count, &after, &data) != Success)
        return {};
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    // The property does not exist, so nothing was delivered.
    if (actual == None)
        return {};
    if (after != 0) {
        // The server deletes a property only once it is read to its end.
        XDeleteProperty(m_display, m_window, m_atoms->transfer);
        return {Conversion::TooLarge};
    }
    // Xlib hands out 32-bit items as longs: where long has 8 bytes, three atoms make 3 * 8 = 24
    // bytes, while format 8 gives one byte per item.
    std::size_t const unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    return {Conversion::Converted, actual, std::vector<unsigned char>(data, data + count * unit)};
}

// Lets a transfer that convert gave up run to its end without storing it. Deleting a piece brings
// the next one; an empty piece ends the draining.
void X11ClipboardPictures::dropPiece()
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // No bytes are read: the size left tells an empty piece, which this call deletes.
    if (XGetWindowProperty(m_display, m_window, m_atoms->transfer, 0, 0, True, AnyPropertyType, &actual, &format,
                           &count, &after, &data) != Success)
        return;
    if (data != nullptr)
        XFree(data);
    if (actual == None)
        return;
    if (after == 0)
        m_draining = false;
    else
        XDeleteProperty(m_display, m_window, m_atoms->transfer);
    // Sends the deletion now, as the owner waits for it before it writes again.
    XFlush(m_display);
}

// Asks the selection's owner for one form of its contents and waits for it, whole or in pieces.
// Call with the lock held and only for an outside owner. Draining is switched off first, or handle
// would drop the new answer as a leftover piece.
X11ClipboardPictures::Conversion X11ClipboardPictures::convert(Id target)
{
    // A new request takes the property over from a transfer that was given up.
    m_draining = false;
    // Removes a leftover value that could otherwise be read as the answer.
    XDeleteProperty(m_display, m_window, m_atoms->transfer);
    XConvertSelection(m_display, m_atoms->clipboard, target, m_atoms->transfer, m_window, CurrentTime);
    XEvent event;
    if (!waitFor(
            [&](XEvent const& e) {
                return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                       e.xselection.selection == m_atoms->clipboard;
            },
            event, AnswerMilliseconds) ||
        event.xselection.property == None)
        return {};
    // For an INCR answer, the deletion in here is also what starts the owner's writing.
    Conversion first = takeProperty();
    if (first.result == Conversion::Converted && first.type != m_atoms->incr && first.bytes.size() > MaxFileBytes)
        return {Conversion::TooLarge};
    if (first.result != Conversion::Converted || first.type != m_atoms->incr)
        return first;
    // INCR: the owner writes each piece once the last one is deleted; an empty piece ends it.
    // Past the bound, the owner goes on writing pieces as they are deleted: they are dropped as
    // they come, so that it finishes and serves others again.
    auto giveUp = [this] {
        m_draining = true;
        return Conversion{Conversion::TooLarge};
    };
    // The INCR value is a lower bound of the size.
    long announced = 0;
    if (first.bytes.size() >= sizeof announced)
        std::memcpy(&announced, first.bytes.data(), sizeof announced);
    // A size of 2 GiB or more may arrive sign-extended in a long: 3000000000 as -1294967296. The
    // cast brings 3000000000 back, and the bound refuses it.
    if (static_cast<std::uint32_t>(announced) > MaxFileBytes)
        return giveUp();
    Conversion whole{Conversion::Converted};
    // Bounds the transfer as a whole; the wait below also bounds the silence before one piece, so
    // a steady but very slow owner cannot hold the caller.
    auto const transferEnd = Clock::now() + std::chrono::milliseconds(TransferMilliseconds);
    for (;;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(transferEnd - Clock::now()).count();
        if (left <= 0) {
            // Too slow to wait for: the rest is dropped as it comes, as past the size bound.
            m_draining = true;
            return {};
        }
        if (!waitFor(
                [&](XEvent const& e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window &&
                           e.xproperty.atom == m_atoms->transfer && e.xproperty.state == PropertyNewValue;
                },
                event, static_cast<int>(std::min<long long>(left, AnswerMilliseconds))))
            return {};
        Conversion piece = takeProperty();
        if (piece.result == Conversion::Refused)
            return piece;
        // The bytes gathered never exceed MaxFileBytes because of this very test, so the
        // subtraction cannot wrap.
        if (piece.result == Conversion::TooLarge || piece.bytes.size() > MaxFileBytes - whole.bytes.size())
            return giveUp();
        if (piece.bytes.empty())
            return whole;
        // The pieces carry the data's real type; the first answer's type was only INCR.
        whole.type = piece.type;
        whole.bytes.insert(whole.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
}

// None when nobody owns the selection or this process does. Callers then skip the conversion,
// whose answer would have to come from this process itself.
X11ClipboardPictures::Id X11ClipboardPictures::outsideOwner()
{
    Window const owner = XGetSelectionOwner(m_display, m_atoms->clipboard);
    return owner == m_window || owner == m_inProcessOwner ? None : owner;
}

// Asks for the list of targets first and then for one form, PNG when both are offered. If that
// form fails to arrive or to decode, there is no picture; the other is not tried.
std::optional<PasteboardImage> X11ClipboardPictures::read()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::optional<PasteboardImage> picture;
    if (outsideOwner() != None) {
        Conversion targets = convert(m_atoms->targets);
        bool png = false;
        bool bmp = false;
        if (targets.result == Conversion::Converted) {
            std::size_t const count = targets.bytes.size() / sizeof(Atom);
            for (std::size_t i = 0; i < count; ++i) {
                Atom atom;
                // Copied out because the byte vector promises no alignment for an Atom.
                std::memcpy(&atom, targets.bytes.data() + i * sizeof(Atom), sizeof atom);
                png = png || atom == m_atoms->png;
                bmp = bmp || atom == m_atoms->bmp;
            }
        }
        if (png || bmp) {
            Conversion file = convert(png ? m_atoms->png : m_atoms->bmp);
            if (file.result == Conversion::Converted)
                picture = png ? decodePng(file.bytes) : decodeBmp(file.bytes);
        }
    }
    // Serves what the conversions left in Xlib's queue, which would not wake the watcher.
    serveLocked();
    return picture;
}

// Returns no value only when there is no outside owner, and the caller then turns to SDL. An
// outside owner that refuses, stays silent or answers in another type gives an empty text instead.
std::optional<DesktopText> X11ClipboardPictures::readText()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (outsideOwner() == None)
        return std::nullopt;
    Conversion text = convert(m_atoms->utf8);
    serveLocked();
    // The text is cut at its first zero byte: "ab", zero, "cd" gives "ab".
    DesktopText found;
    if (text.result == Conversion::TooLarge)
        found.tooLarge = true;
    else if (text.result == Conversion::Converted && text.type == m_atoms->utf8)
        found.utf8.assign(text.bytes.begin(), std::find(text.bytes.begin(), text.bytes.end(), 0));
    return found;
}
