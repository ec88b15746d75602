#pragma once
// The desktop's general pasteboard: text goes through the SDL clipboard (the X11 selection when
// SDL runs on X11), pictures are kept in this process. A change count tells readers whether
// the contents changed since they last looked; clearing makes a new count, writing after a
// clear does not. Safe to use from several threads; SDL's video subsystem must be up for the
// text to reach the desktop.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A picture as 8-bit red, green, blue and alpha per pixel, the top row first.
struct PasteboardImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(PasteboardImage const&) const = default;
};

class Pasteboard {
public:
    static Pasteboard& general();

    Pasteboard() = default;
    Pasteboard(Pasteboard const&) = delete;
    Pasteboard& operator=(Pasteboard const&) = delete;

    // The current change count; a text that another program put on the clipboard since the last
    // look counts as a change (and replaces any picture kept here).
    long long changeCount();
    // Empties the pasteboard and returns its new change count.
    long long clearContents();
    // The text (UTF-8) when the pasteboard holds text.
    std::optional<std::string> readString();
    // The picture when the pasteboard holds one.
    std::optional<PasteboardImage> readImage();
    void writeString(std::string const& text);
    void writeImage(PasteboardImage const& image);

private:
    // Notes a text that someone else put on the clipboard; call with the lock held.
    void noticeOutsideChange();
    std::string systemText();

    std::mutex m_lock;
    long long m_changeCount = 0;
    std::string m_knownText;               // the text as last seen or written here
    std::optional<PasteboardImage> m_image;
};
