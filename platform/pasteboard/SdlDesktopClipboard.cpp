#include "platform/pasteboard/DesktopClipboard.h"

#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/X11ClipboardPictures.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <memory>

namespace {

class SdlDesktopClipboard : public DesktopClipboard {
public:
    DesktopText text() override
    {
        X11ClipboardPictures* x11 = pictures();
        if (x11 != nullptr) {
            // A picture or large text of this process holds the selection: asking SDL would have
            // it wait for an answer that only this thread could give.
            if (x11->owns())
                return {x11->text()};
            // Another program's text may come in pieces (INCR), which SDL's clipboard drops.
            if (std::optional<DesktopText> outside = x11->readText())
                return *outside;
        }
        char* text = SDL_GetClipboardText();
        DesktopText copy{text != nullptr ? text : ""};
        SDL_free(text);
        return copy;
    }

    bool setText(std::string const& text) override
    {
        X11ClipboardPictures* x11 = pictures();
        // SDL would store the text in one request and serve it in another, which the server
        // refuses above its request size; that text goes to other programs by INCR instead.
        if (x11 != nullptr && text.size() > x11->largestWholeText())
            return x11->offerText(text);
        if (SDL_SetClipboardText(text.c_str()) != 0)
            return false;
        if (x11 != nullptr) {
            // SDL may leave its taking of the selection in its connection's buffer; asking it
            // whether it has text asks the server for the owner, which sends the buffer first,
            // so the owner that the pictures' connection finds next is SDL's window.
            SDL_HasClipboardText();
            x11->noteInProcessOwner();
        }
        return true;
    }

    Changes takeChanges() override
    {
        X11ClipboardPictures* x11 = pictures();
        if (x11 == nullptr)
            return {};
        X11ClipboardPictures::Changes const changes = x11->takeChanges();
        return {true, changes.any, changes.outside};
    }

    std::optional<PasteboardImage> image() override
    {
        X11ClipboardPictures* x11 = pictures();
        return x11 != nullptr ? x11->read() : std::nullopt;
    }

    bool setImage(PasteboardImage const& image) override
    {
        X11ClipboardPictures* x11 = pictures();
        return x11 != nullptr && x11->offer(image);
    }

private:
    // Pictures go over X11 when SDL's video runs there; opened on the first call (main thread).
    X11ClipboardPictures* pictures()
    {
        if (!m_triedPictures) {
            char const* driver = SDL_GetCurrentVideoDriver();
            if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
                m_triedPictures = true;
                m_pictures = X11ClipboardPictures::open(
                    [](std::function<void()> work) { return Pasteboard::onMainThread(std::move(work)); });
            }
        }
        return m_pictures.get();
    }

    bool m_triedPictures = false;
    std::unique_ptr<X11ClipboardPictures> m_pictures;
};

} // namespace

DesktopClipboard& DesktopClipboard::sdl()
{
    // Never destroyed, like the general pasteboard that uses it.
    static SdlDesktopClipboard* clipboard = new SdlDesktopClipboard();
    return *clipboard;
}
