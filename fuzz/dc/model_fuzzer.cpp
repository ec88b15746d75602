// Turns bytes into object-model calls on small ids in a headless session of 64 x 48: creates
// (over ids in use too), bindings, drawing, destruction in any order and clearing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dc/DCObjectFactory.h"
#include "dc/GlobalData.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "tests/dc/fakes/DisplayFakes.h"

namespace {

// The registry entry, the store, the surface and the model all have to use this same id.
constexpr unsigned int Session = 1;

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return static_cast<int32_t>(v);
    }
    // Ids 0 to 7, sign-extended as the display component passes them.
    unsigned long id() { return byte() % 8; }
    // Mostly small values, now and then any 32-bit one.
    long coordinate() { return byte() < 232 ? static_cast<long>(byte() % 80) - 8 : word(); }
    // Up to count bytes of the input (fewer at its end).
    std::vector<unsigned char> bytes(size_t count)
    {
        // The result can be shorter than asked for, so callers must pass on its size and not the
        // count they drew.
        std::vector<unsigned char> out;
        while (out.size() < count && more())
            out.push_back(byte());
        return out;
    }
    std::vector<DCRect> rects()
    {
        std::vector<DCRect> out(byte() % 4);
        for (DCRect& r : out)
            r = DCRect{coordinate(), coordinate(), coordinate(), coordinate()};
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Runs one operation. Two ids are drawn first, whether or not the operation uses both, then the
// byte that selects it: 09 02 1C gives a = 1, b = 2 and 28 % 27 = 1, which destroys window 1. With
// only eight ids, later steps often meet objects made, replaced or destroyed earlier.
void step(WndGfxImpl& model, Input& in)
{
    const unsigned long a = in.id();
    const unsigned long b = in.id();
    switch (in.byte() % 27) {
    case 0:
        model.createWindow(a, b, in.byte(), 0);
        break;
    case 1:
        model.destroyWindow(a);
        break;
    case 2:
        model.setWindowBounds(a, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
        break;
    case 3:
        model.setSurfaceId(a, b);
        break;
    case 4:
        model.createSurface(a, in.byte() % 24, in.byte() % 24, in.byte() % 2 == 0 ? 1 : 32);
        break;
    case 5: {
        static const long depths[] = {1, 4, 8, 16, 24, 32};
        const long width = in.byte() % 20;
        // Runs from -4 to 15, so zero and negative heights are tried as well.
        const long height = static_cast<long>(in.byte() % 20) - 4;
        const long depth = depths[in.byte() % 6];
        const auto compression = static_cast<DCBitmapCompressionMode>(in.byte() % 5);
        const unsigned long key = in.byte() % 4;
        // Two keys are always held while the count passed below is 0 to 2, so the list is never
        // overrun. They come from the same range, 0 to 3, as the new surface's key and may equal
        // it or each other.
        std::vector<unsigned long> evict{in.byte() % 4u, in.byte() % 4u};
        std::vector<unsigned char> data = in.bytes(in.byte() % 64);
        // A null pointer goes with the unchanged size, so the model can be told of data that it is
        // not given.
        const bool none = in.byte() % 3 == 0;
        model.createDefinedSurface(a, width, height, data.size(), depth, compression, b, none ? nullptr : data.data(),
                                   key, in.byte() % 3, evict.data());
        break;
    }
    case 6:
        model.destroySurface(a);
        break;
    case 7:
        model.createColormap(a);
        break;
    case 8: {
        // Size and pointer come from the same vector, so the 0 to 7 entries announced are all
        // there; with none the pointer may be null.
        std::vector<unsigned int> colors(in.byte() % 8);
        for (unsigned int& c : colors)
            c = static_cast<unsigned int>(in.word());
        model.setColors(a, in.byte(), colors.size(), colors.data());
        break;
    }
    case 9:
        model.destroyColorMap(a);
        break;
    case 10:
        model.setColormap(a, b);
        break;
    case 11: {
        // A braced list is evaluated from left to right, so the three bytes are taken in order.
        // The number passed just before the array is 0 to 3 and stays within its length.
        const unsigned char dashes[3] = {in.byte(), in.byte(), in.byte()};
        model.ChangeGraphics(a, static_cast<unsigned long>(in.word()) & 0x7FF, static_cast<unsigned int>(in.word()),
                             static_cast<unsigned int>(in.word()), in.byte() % 3, b,
                             DCPoint{in.coordinate(), in.coordinate()}, in.byte() % 18, 0, in.byte() % 3,
                             in.byte(), in.byte() % 4, dashes, static_cast<unsigned int>(in.word()));
        break;
    }
    case 12:
        model.destroyGraphics(a);
        break;
    case 13:
        model.fillRectangle(a, b, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
        break;
    case 14: {
        // Gives 0 to 4 points, so both calls below also see no points, a single one and odd
        // numbers of them.
        std::vector<DCPoint> points(in.byte() % 5);
        for (DCPoint& p : points)
            p = DCPoint{in.coordinate(), in.coordinate()};
        if (in.byte() % 2 == 0)
            model.DrawPolyline(a, b, points.size(), points.data());
        else
            model.DrawSegments(a, b, points.size(), points.data());
        break;
    }
    case 15: {
        DCRect rect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        model.PushPixels(a, b, in.byte() % 2, &rect);
        break;
    }
    case 16:
        model.setPattern(a, b);
        break;
    case 17:
        if (in.byte() % 2 == 0)
            model.createCaret(a, b, 0, 0, 2, in.coordinate(), in.coordinate(), in.coordinate());
        else
            model.destroyCaret(a);
        break;
    case 18: {
        // Holds 0 to 3 rectangles and has to live until the call returns, which gets a pointer
        // into it.
        std::vector<DCRect> rects = in.rects();
        wchar_t title[] = L"t";
        model.setDesktopAttributes(a, in.byte() % 16, b, in.id(), 1, title, in.byte() % 3,
                                   static_cast<unsigned int>(rects.size()), rects.data());
        break;
    }
    case 19:
        if (in.byte() % 2 == 0) {
            model.setWindowStackOrder(a, b, 0, false, false);
        } else {
            // Up to nine ids are drawn from eight values, so a full list is certain to name some
            // window twice; shorter ones may do so too.
            std::vector<unsigned long> ids(in.byte() % 10);
            for (unsigned long& id : ids)
                id = in.id();
            model.setWindowStackOrder(ids.data(), static_cast<int>(ids.size()));
        }
        break;
    case 20:
        // The run goes on afterwards with the same small ids, so later steps use them again after
        // the clearing.
        model.ClearClientMaps();
        break;
    case 21:
        // A second byte shares this one selector among four cursor operations, which makes each of
        // them rarer than the operations with a selector of their own.
        switch (in.byte() % 4) {
        case 0:
            model.createCursor(a, b, in.id(), 0, 0, in.byte() % 16);
            break;
        case 1:
            model.setCursor(a);
            break;
        case 2:
            model.showCursor(in.byte() % 2 == 0, in.byte() % 2 == 0);
            break;
        default:
            model.destroyCursor(a);
        }
        break;
    case 22: {
        std::vector<DCRect> rects = in.rects();
        model.SetClipRegion(a, DCClipRegion{static_cast<unsigned int>(rects.size()), rects.data()});
        break;
    }
    case 23: {
        static const unsigned int codes[] = {0xCC0020, 0x00AA0029, 0xB8074A, 0xF00021, 0x5A0049};
        // These clips are drawn before the coordinates in the call, so adding or moving a read
        // here changes what existing inputs mean.
        std::vector<DCRect> clips = in.rects();
        model.drawSurface(a, b, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                          in.coordinate(), in.coordinate(), in.coordinate(), in.id(),
                          static_cast<unsigned int>(clips.size()), clips.data(), static_cast<unsigned int>(in.word()),
                          codes[in.byte() % 5]);
        break;
    }
    case 24: {
        // The length byte asks for up to 255 bytes. Whatever the input still holds is passed with
        // its true size, and if that uses it up, the first argument below reads as 0.
        std::vector<unsigned char> data = in.bytes(in.byte());
        model.setFontGlyphs(in.byte() % 4, data.size(), data.data());
        break;
    }
    case 25: {
        // The three lengths are drawn independently, so they can disagree, such as three ids with
        // no x values and one y value. Each is passed with its own array, so the model is told the
        // true size of all three.
        std::vector<unsigned int> ids(in.byte() % 4);
        std::vector<int> xs(in.byte() % 4);
        std::vector<int> ys(in.byte() % 4);
        for (unsigned int& id : ids)
            id = in.byte() % 8;
        for (int& x : xs)
            x = static_cast<int>(in.coordinate());
        for (int& y : ys)
            y = static_cast<int>(in.coordinate());
        DCRect rect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        std::vector<DCRect> clips = in.rects();
        model.drawText(a, b, ids.size(), ids.data(), xs.size(), xs.data(), ys.size(), ys.data(), &rect,
                       static_cast<unsigned int>(clips.size()), clips.data());
        break;
    }
    default:
        // Selected by 26 alone, the one remainder without a case; shows or hides the window, then
        // activates it even if it was just hidden.
        model.setWindowVisible(a, in.byte() % 2 == 0, false);
        model.activateWindow(a);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDCHeadless(true);
    // Declared ahead of the other locals, so it is still alive when the registry reference is
    // released at the end.
    FakeRootWindowAccess shell;
    // The corners are inclusive, so 63 and 47 make 64 x 48. Small coordinates run from -8 to 71
    // and so reach past every edge.
    shell.sessions[Session].screen = DCRect{0, 0, 63, 47};
    GlobalData* registry = GlobalData::getGlobalData();
    // Held for the whole run and dropped after the last step; the session state, the screen and
    // the model must not be used once it is released.
    GlobalData::addRef(registry);
    SessionData* state = registry->getSessionData(Session);
    state->createBackingStore(Session);
    // Allocated with new and handed to the session state, as the model is below; nothing in this
    // function deletes either. The surface gets its session id from init before
    // createTopLevelSurface, which takes no arguments.
    auto* screen = new gfxSurfaceRIP();
    screen->init(Session);
    screen->createTopLevelSurface();
    state->setTopLevelSurface(screen);
    auto* model = new WndGfxImpl(Session);
    state->setGraphics(model);
    model->setApplicationId(1);

    // The set-up above takes no input, so the first byte already belongs to the first step. A step
    // uses three bytes or more while they last, and one that runs out is completed with zeros.
    Input in(data, size);
    while (in.more())
        step(*model, in);
    GlobalData::release(registry);
    return 0;
}
