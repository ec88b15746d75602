/*
 * Drives the session's object model through numeric ids, the way a host's requests do, and checks
 * the outcome in pixels, stacking order and object links. Each test gets a new session with an
 * in-memory screen; the model creates windows, surfaces, contexts and colour maps under ids, and
 * drawing binds a context and a surface in a record kept per thread. Much of the checking is about
 * those links: when an object is replaced or destroyed, whatever pointed at it must let go or look
 * the id up again. The remaining tests cover text, the surface cache, window attributes, cursors
 * and the beep.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dc/DCCursorManager.h"
#include "dc/GlobalData.h"
#include "dc/RIP/WindowRIP.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "dc/ZManager.h"
#include "jutl/LookAlikes.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/support/Tools.h"

namespace {

constexpr unsigned int Session = 51;
// The same numbers serve as colours in requests and as the low 24 bits read back from 32-bit
// pixels, so tests compare them without conversion.
constexpr unsigned int Red = 0x0000FF;
constexpr unsigned int Blue = 0xFF0000;

// A headless session of 100 x 50 with its screen surface and an object model owned by an
// application.
class ObjectModel : public ::testing::Test {
protected:
    ObjectModel()
    {
        // The rectangle is inclusive: 0 to 99 and 0 to 49 make 100 x 50. It has to be in place
        // before the session creates its backing store.
        shell.sessions[Session].screen = DCRect{0, 0, 99, 49};
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        state = registry->getSessionData(Session);
        state->createBackingStore(Session);
        auto* screen = new gfxSurfaceRIP();
        screen->init(Session);
        screen->createTopLevelSurface();
        // The session takes over the screen surface here and the model below; the fixture deletes
        // neither.
        state->setTopLevelSurface(screen);
        model = new WndGfxImpl(Session);
        state->setGraphics(model);
        // Windows can only be created while an application id is set.
        model->setApplicationId(1);
    }
    ~ObjectModel() override
    {
        // The session goes while the fixture still holds its reference, so the registry is sure to
        // exist during the call.
        registry->removeSessionData(Session);
        GlobalData::release(registry);
    }

    // The low 24 bits of a pixel of an image surface.
    uint32_t pixel(unsigned long surfaceId, long x, long y)
    {
        unsigned int format;
        long stride;
        // The stride counts bytes, so the row is found before the cast and the column after it.
        // This holds only for 32-bit surfaces, and the id must exist because the lookup is not
        // checked.
        auto* bits = model->findSurface(surfaceId)->getBits(&format, &stride);
        return reinterpret_cast<uint32_t*>(bits + y * stride)[x] & 0xFFFFFF;
    }
    // The factor 100 is the width of the fixture's screen: pixel (11, 6) is at index 611. A
    // different screen size needs a change here too.
    uint32_t storePixel(long x, long y) { return state->getBackingStore()->getBits()[y * 100 + x] & 0xFFFFFF; }
    std::vector<uint32_t> order()
    {
        ZManager* z = model->getZManager();
        // Copies the ids, so a later change of the stacking order does not alter a result already
        // taken.
        return {z->getOrder(), z->getOrder() + z->getCount()};
    }
    // The flags choose which arguments count: 0x40 makes a new context under the id, 0x1 takes the
    // foreground, 0x8 the pattern and 0x20 the raster mode. Values whose flag is missing are
    // ignored.
    bool change(unsigned long id, unsigned long flags, unsigned int foreground, unsigned long pattern = 0,
                DCBinaryRasterMode mode = 2)
    {
        return model->ChangeGraphics(id, flags, foreground, 0, 1, pattern, DCPoint{}, mode, 0, 0, 0, 0, nullptr, 0);
    }

    // Declared first, so it is built before the session and destroyed after the destructor body
    // has removed it.
    FakeRootWindowAccess shell;
    GlobalData* registry;
    SessionData* state;
    WndGfxImpl* model;
};

TEST_F(ObjectModel, ReusedIdsReplaceTheirObjects)
{
    // Windows: two creates under one id leave one window (the first is deleted: the leak check
    // watches), listed once in the stacking order.
    ASSERT_TRUE(model->createWindow(7, 0, 0, 0));
    ASSERT_TRUE(model->createWindow(8, 0, 0, 0));
    // The replacement joins at the end instead of taking the old place, so the order turns from 7,
    // 8 into 8, 7.
    ASSERT_TRUE(model->createWindow(7, 0, 0, 0));
    EXPECT_NE(model->findWindow(7), nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t>{8, 7}));

    // Graphics contexts: a draw after 0x40 uses the new context, also on the pair the thread's
    // record had bound.
    ASSERT_TRUE(model->createSurface(3, 4, 4, 32));
    ASSERT_TRUE(change(5, 0x40 | 0x1, Red));
    // Both corners are included, so 0 to 3 fills the whole 4 x 4 surface. The call also binds
    // context 5 and surface 3 in the thread's record, which the replacement below must undo.
    ASSERT_TRUE(model->fillRectangle(5, 3, 0, 0, 3, 3));
    EXPECT_EQ(pixel(3, 1, 1), Red);
    ASSERT_TRUE(change(5, 0x40 | 0x1, Blue));
    // If the record kept the old context, this fill would use a deleted object, or still paint
    // red.
    ASSERT_TRUE(model->fillRectangle(5, 3, 0, 0, 3, 3));
    EXPECT_EQ(pixel(3, 1, 1), Blue);
    EXPECT_EQ(static_cast<gfxGraphicsRIP*>(model->findGraphics(5))->getSurface(), model->findSurface(3));

    // Surfaces: the bound surface replaced under its id is looked up again.
    ASSERT_TRUE(model->createSurface(3, 2, 2, 32));
    ASSERT_TRUE(model->fillRectangle(5, 3, 0, 0, 1, 1));
    EXPECT_EQ(pixel(3, 0, 0), Blue);
    EXPECT_EQ(model->findSurface(3)->getWidth(), 2);

    // Colour maps and carets.
    ASSERT_TRUE(model->createColormap(2));
    model->setColormap(3, 2);
    ASSERT_TRUE(model->createColormap(2));
    EXPECT_NE(model->findSurface(3)->getColorMap(), model->findColorMap(2));
    EXPECT_EQ(model->findSurface(3)->getColorMap(), nullptr) << "the replaced map is not named any more";
    ASSERT_TRUE(model->createCaret(4, 7, 0, 0, 1, 10, 0, 0));
    // The second caret names window 0 and reuses id 4, so it replaces the first and the map stays
    // at one.
    ASSERT_TRUE(model->createCaret(4, 0, 0, 0, 1, 10, 0, 0));
    EXPECT_EQ(model->getCaretMap()->size(), 1u);
    EXPECT_FALSE(model->createCaret(6, 99, 0, 0, 1, 1, 0, 0)) << "an absent window";
}

// One-sided destruction leaves nothing dangling (ASan watches the reads).
TEST_F(ObjectModel, DestroyedObjectsAreNotReachedThroughTheirPartners)
{
    ASSERT_TRUE(model->createWindow(1, 0, 0, 0));
    model->setWindowBounds(1, 10, 5, 20, 20);
    ASSERT_TRUE(model->createSurface(2, 0, 0, 32));
    // Surface 2 has no pixels of its own (0 x 0). Bound to window 1, it draws at the window's
    // origin (10, 5), so its pixel (1, 1) lands at (11, 6) in the store.
    ASSERT_TRUE(model->setSurfaceId(1, 2));
    ASSERT_TRUE(model->createGraphics(3));
    model->setForegroundColor(3, Red);
    ASSERT_TRUE(model->fillRectangle(3, 2, 0, 0, 3, 3));
    EXPECT_EQ(storePixel(11, 6), Red) << "a window surface draws at its window";

    // An image bound to a window draws in the window too (its own pixels are smaller).
    ASSERT_TRUE(model->createSurface(9, 2, 2, 32));
    ASSERT_TRUE(model->setSurfaceId(1, 9));
    model->setForegroundColor(3, Blue);
    // The fill reaches the last pixel of the 20 x 20 window, 10 + 19 = 29 and 5 + 19 = 24, far
    // outside the surface's own 2 x 2.
    ASSERT_TRUE(model->fillRectangle(3, 9, 0, 0, 19, 19));
    EXPECT_EQ(storePixel(29, 24), Blue);
    ASSERT_TRUE(model->setSurfaceId(1, 2));
    model->setForegroundColor(3, Red);
    // Paints the corner red again after the blue fill covered it. The check after the window is
    // destroyed depends on this colour still being there.
    ASSERT_TRUE(model->fillRectangle(3, 2, 0, 0, 3, 3));

    // The window goes; its surface no longer reaches it and draws nowhere.
    ASSERT_TRUE(model->destroyWindow(1));
    EXPECT_TRUE(state->hasDesktopVisibleChanged());
    EXPECT_EQ(model->findSurface(2)->getWindow(), nullptr);
    model->setForegroundColor(3, Blue);
    // The result is left unchecked; what counts is that no blue reaches the store at the window's
    // old place.
    model->fillRectangle(3, 2, 0, 0, 3, 3);
    // Starting from -1 shows that getOffset really writes 0 once the window is gone.
    long x = -1, y = -1;
    model->findSurface(2)->getOffset(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(storePixel(11, 6), Red);

    // The surface goes; a window bound to it forgets it, contexts drop it as their pattern.
    ASSERT_TRUE(model->createWindow(4, 0, 0, 0));
    ASSERT_TRUE(model->createSurface(5, 8, 8, 32));
    ASSERT_TRUE(model->setSurfaceId(4, 5));
    // Surface 5 is now held from two sides, as the drawing surface of window 4 and as the pattern
    // of context 3. Destroying it has to clear both.
    model->setPattern(3, 5);
    ASSERT_TRUE(model->destroySurface(5));
    EXPECT_EQ(model->findWindow(4)->getDrawingSurface(), nullptr);
    EXPECT_EQ(model->findGraphics(3)->getPattern(), nullptr);
    EXPECT_FALSE(model->fillRectangle(3, 5, 0, 0, 1, 1)) << "the destroyed surface is looked up again";

    // The colour map goes; the surface given it forgets it before it defines itself again.
    ASSERT_TRUE(model->createColormap(6));
    ASSERT_TRUE(model->createSurface(7, 2, 2, 8));
    ASSERT_TRUE(model->setColormap(7, 6));
    ASSERT_TRUE(model->destroyColorMap(6));
    EXPECT_EQ(model->findSurface(7)->getColorMap(), nullptr);
    ASSERT_TRUE(model->fillRectangle(3, 7, 0, 0, 1, 1));

    // Empties windows, stacking order, contexts and surfaces together; context 3 and surface 7
    // existed until here, so the last fill can only fail because of the clearing.
    model->ClearClientMaps();
    EXPECT_EQ(model->findWindow(4), nullptr);
    EXPECT_EQ(model->getZManager()->getCount(), 0u);
    EXPECT_FALSE(model->fillRectangle(3, 7, 0, 0, 1, 1));
}

TEST_F(ObjectModel, DrawingBindsThroughTheThreadsRecord)
{
    ASSERT_TRUE(model->createGraphics(1));
    model->setForegroundColor(1, Red);
    EXPECT_FALSE(model->fillRectangle(9, 0, 0, 0, 1, 1)) << "an absent context draws nothing";
    // The untouched screen is white, so this also shows that the failed fill left no mark.
    EXPECT_EQ(storePixel(0, 0), 0xFFFFFFu);
    ASSERT_TRUE(model->fillRectangle(1, 0, 0, 0, 1, 1)) << "surface 0 is the screen";
    EXPECT_EQ(storePixel(0, 0), Red);

    ASSERT_TRUE(model->createSurface(2, 4, 4, 32));
    ASSERT_TRUE(model->fillRectangle(1, 2, 0, 0, 1, 1));
    ASSERT_TRUE(model->destroySurface(2));
    DCCurObjectRecord* record = nullptr;
    // The record is found by thread id, so it must be looked up on the thread that drew.
    // Destroying an object empties its fields but keeps the record, which is why the same pointer
    // is read again after the context goes.
    ASSERT_TRUE(state->getCurObjectMap()->lookup(GetCurrentThreadId(), &record));
    EXPECT_EQ(record->surfaceId, DCCurObjectRecord::NoId);
    EXPECT_EQ(record->surface, nullptr);
    EXPECT_FALSE(model->fillRectangle(1, 2, 0, 0, 1, 1));
    ASSERT_TRUE(model->destroyGraphics(1));
    EXPECT_EQ(record->graphics, nullptr);
    EXPECT_EQ(record->graphicsId, DCCurObjectRecord::NoId);

    // Pushing pixels with a mask needs the mask surface first.
    ASSERT_TRUE(model->createGraphics(1));
    DCRect rect{0, 0, 1, 1};
    // Id 2 has named no surface since it was destroyed above, so the call is refused although
    // context 1 exists again.
    EXPECT_FALSE(model->PushPixels(1, 2, 1, &rect));
}

TEST_F(ObjectModel, SurfacesDrawOnSurfaces)
{
    ASSERT_TRUE(model->createGraphics(1));
    model->setForegroundColor(1, Red);
    ASSERT_TRUE(model->createSurface(2, 4, 4, 32));
    ASSERT_TRUE(model->createSurface(3, 4, 4, 32));
    ASSERT_TRUE(model->fillRectangle(1, 2, 0, 0, 3, 3));
    // The copy lands from (1, 1) on, so that pixel turns red while (0, 0) keeps its old value.
    ASSERT_TRUE(model->drawSurface(1, 3, 0, 0, 2, 2, 1, 1, 2, 2, 2, 0, nullptr, 0, 0xCC0020));
    EXPECT_EQ(pixel(3, 1, 1), Red);
    EXPECT_NE(pixel(3, 0, 0), Red);
    // Source surface 9 does not exist. The raster code is stored in the context before the source
    // is looked up, so the failed call still changes the context.
    EXPECT_FALSE(model->drawSurface(1, 3, 0, 0, 2, 2, 0, 0, 2, 2, 9, 0, nullptr, 0, 0x00AA0029));
    EXPECT_EQ(model->findGraphics(1)->getRop3(), 0x00AA0029u) << "the code stays set";
    EXPECT_NE(pixel(3, 0, 0), Red);
}

// Glyph records of the host (header of six 32-bit values, rows padded to 32 bits), stored with
// the request's byte count, drawn through the model, forgotten when the maps are cleared.
TEST_F(ObjectModel, TextIsDrawnWithTheSessionsGlyphs)
{
    // Each record is seven little-endian 32-bit values: six of header and one row of bits, 28
    // bytes. Two make 56, so a count of 55 cuts the second one short; the first is still stored
    // and the call succeeds.
    std::vector<unsigned char> data;
    for (uint32_t glyph : {1u, 2u})
        for (uint32_t v : {glyph, 8u, 1u, 0u, 0u, 8u, glyph == 1 ? 0xFFu : 0xF0u})
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    ASSERT_TRUE(model->setFontGlyphs(2, data.size() - 1, data.data())) << "the second record does not fit";
    ASSERT_TRUE(model->createGraphics(1));
    model->setForegroundColor(1, Red);
    model->setBackgroundMode(1, 2);
    ASSERT_TRUE(model->createSurface(2, 10, 1, 32));
    const unsigned int ids[] = {1, 2};
    // Glyph 1 is eight pixels wide and starts at 1, so it fills 1 to 8. Glyph 2 would start at 9,
    // so the dot in the last column shows that it is missing.
    const int xs[] = {1, 9};
    const int ys[] = {0, 0};
    const DCRect rect{0, 0, 9, 0};
    model->drawText(1, 2, 2, ids, 2, xs, 2, ys, &rect, 0, nullptr);
    std::string row;
    for (long x = 0; x < 10; ++x)
        row += pixel(2, x, 0) == Red ? '#' : '.';
    EXPECT_EQ(row, ".########.") << "glyph 2 was not stored";

    model->ClearClientMaps();
    // The context and the surface were cleared too and have to be made again; only the glyphs are
    // left out, so the absent blue pixel is due to them.
    ASSERT_TRUE(model->createGraphics(1));
    model->setForegroundColor(1, Blue);
    ASSERT_TRUE(model->createSurface(2, 10, 1, 32));
    model->drawText(1, 2, 1, ids, 1, xs, 1, ys, &rect, 0, nullptr);
    EXPECT_NE(pixel(2, 1, 0), Blue) << "the glyphs went with the maps";
}

TEST_F(ObjectModel, ChangeGraphicsStopsAtAnAbsentPattern)
{
    ASSERT_TRUE(model->createSurface(4, 8, 8, 32));
    ASSERT_TRUE(change(1, 0x40 | 0x8, 0, 4));
    // The pointer stays good through the later calls because none of them passes 0x40 for context
    // 1, which would replace the object.
    auto* graphics = static_cast<gfxGraphicsRIP*>(model->findGraphics(1));
    EXPECT_EQ(graphics->getPattern(), model->findSurface(4));
    // Pattern id 0 is not looked up: it removes the pattern and the call goes on to the raster
    // mode.
    ASSERT_TRUE(change(1, 0x8 | 0x20, 0, 0, 7));
    EXPECT_EQ(graphics->getPattern(), nullptr);
    EXPECT_EQ(graphics->getRop2(), 7);
    // The changes are applied in order and not rolled back: the foreground becomes blue, pattern
    // 99 is not found, and the raster mode after it stays 7 instead of becoming 9.
    EXPECT_FALSE(change(1, 0x1 | 0x8 | 0x20, Blue, 99, 9));
    EXPECT_EQ(graphics->getForeColor(), Blue);
    EXPECT_EQ(graphics->getRop2(), 7);
    EXPECT_FALSE(change(2, 0x1, Blue)) << "without 0x40 the context must exist";
}

TEST_F(ObjectModel, DefinedSurfacesAndTheirCache)
{
    ASSERT_TRUE(model->createColormap(1));
    const unsigned char red[4] = {0x00, 0x00, 0xFF, 0x00};  // one 32-bit pixel, blue green red x
    EXPECT_FALSE(model->createDefinedSurface(2, 1, 1, 4, 32, DCBitmapUncompressed, 9, red, 0, 0, nullptr))
        << "an absent colour map";
    // Null bits with a key ask for a stored definition. Key 77 holds none yet, so no surface is
    // made.
    EXPECT_FALSE(model->createDefinedSurface(2, 1, 1, 0, 32, DCBitmapUncompressed, 1, nullptr, 77, 0, nullptr))
        << "a cache key that is not stored";
    EXPECT_EQ(model->findSurface(2), nullptr);

    // Bits and key together create the surface and also keep the definition under the key.
    ASSERT_TRUE(model->createDefinedSurface(2, 1, 1, 4, 32, DCBitmapUncompressed, 1, red, 77, 0, nullptr));
    ASSERT_NE(model->findCachedSurface(77), nullptr);
    const unsigned char blue[4] = {0xFF, 0x00, 0x00, 0x00};
    const unsigned long evict[] = {77, 5};
    // The eviction list names the very key being stored. Eviction has to come first, or the new
    // definition would be thrown away with the old one; key 5 is not in the cache and does no
    // harm.
    ASSERT_TRUE(model->createDefinedSurface(3, 1, 1, 4, 32, DCBitmapUncompressed, 1, blue, 77, 2, evict));
    ASSERT_TRUE(model->createDefinedSurface(4, 1, 1, 0, 32, DCBitmapUncompressed, 1, nullptr, 77, 0, nullptr));
    EXPECT_EQ(pixel(4, 0, 0), pixel(3, 0, 0)) << "the key holds the definition stored last";
    // Surface 2 was made from the red definition and keeps its pixels after the key has moved on
    // to blue.
    EXPECT_NE(pixel(4, 0, 0), pixel(2, 0, 0));
    EXPECT_TRUE(model->findCachedSurface(77)->isUsed());

    int count = 0;
    DCSurfaceCache* list = nullptr;
    model->retrieveSurfaceCache(L"cache", 1, &count, &list);
    EXPECT_TRUE(model->isCacheRetrieved());
    EXPECT_EQ(count, 0);
    model->storeSurfaceCache();
    EXPECT_FALSE(model->isCacheRetrieved());
}

TEST_F(ObjectModel, WindowsAndTheirAttributes)
{
    // Undoes the fixture's id to show the refusal, which must leave neither a window nor an event
    // source behind.
    model->setApplicationId(0);
    EXPECT_FALSE(model->createWindow(1, 0, 0, 0)) << "no application: no window";
    EXPECT_EQ(model->findWindow(1), nullptr);
    EXPECT_EQ(state->getEventSource(), 0);
    model->setApplicationId(1);
    ASSERT_TRUE(model->createWindow(1, 0, 0, 0));
    ASSERT_TRUE(model->createWindow(2, 0, 0, 0));
    ASSERT_TRUE(model->createWindow(3, 0, 0, 0));
    // A second argument of 0 puts the window first. Otherwise it goes directly before the window
    // named: 3 before 2 turns 3, 1, 2 into 1, 3, 2.
    model->setWindowStackOrder(3, 0, 0, false, false);
    EXPECT_EQ(order(), (std::vector<uint32_t>{3, 1, 2}));
    model->setWindowStackOrder(3, 2, 0, false, false);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 3, 2}));
    const unsigned long ids[] = {2, 1, 3};
    model->setWindowStackOrder(ids, 3);
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 1, 3}));

    auto* window = static_cast<WindowRIP*>(model->findWindow(1));
    ASSERT_TRUE(model->createSurface(10, 1, 1, 32));
    ASSERT_TRUE(model->createSurface(11, 1, 1, 32));
    // Surface 11 exists but 99 does not. Unlike ChangeGraphics, this call changes nothing on
    // failure: neither the icon nor the minimized state moves.
    EXPECT_FALSE(model->setDesktopAttributes(1, 0x1 | 0x2, 11, 99, 0, nullptr, 1, 0, nullptr));
    EXPECT_FALSE(window->isIconChanged());
    EXPECT_FALSE(window->isMinimized());
    ASSERT_TRUE(model->setDesktopAttributes(1, 0x1 | 0x2, 11, 10, 0, nullptr, 0, 0, nullptr));
    EXPECT_NE(window->getIcon(), nullptr);
    // An icon id of 0 takes the icon away even though a second surface is still given.
    ASSERT_TRUE(model->setDesktopAttributes(1, 0x1 | 0x2, 0, 10, 0, nullptr, 1, 0, nullptr));
    EXPECT_EQ(window->getIcon(), nullptr);
    EXPECT_TRUE(window->isMinimized());
    DCRect shape{0, 0, 5, 5};
    ASSERT_TRUE(model->setDesktopAttributes(1, 0x8, 0, 0, 0, nullptr, 0, 1, &shape));
    unsigned int count = 0;
    window->getRegionRects(&count);
    EXPECT_EQ(count, 1u);

    // These results are the ids the window menus use for Close and Restore. A command without a
    // translation comes back unchanged, as 0xF100 does.
    EXPECT_EQ(WndGfxImpl::translateMenuId(0xF060), 0xFFFEu);
    EXPECT_EQ(WndGfxImpl::translateMenuId(0xF120), 0xFFF9u);
    EXPECT_EQ(WndGfxImpl::translateMenuId(0xF100), 0xF100u);
}

TEST_F(ObjectModel, CursorsGoToTheSessionsManager)
{
    // The order matters: surface 9 is created only after this call, so the same request fails here
    // and succeeds below.
    EXPECT_FALSE(model->createCursor(1, 9, 0, 0, 0, 14)) << "a host-drawn cursor needs its surface";
    ASSERT_TRUE(model->createSurface(9, 2, 2, 32));
    EXPECT_FALSE(model->createCursor(1, 9, 8, 0, 0, 14)) << "and a mask that exists";
    ASSERT_TRUE(model->createCursor(1, 9, 0, 0, 0, 14));
    // This kind needs no surface, so both surface ids may be 0.
    ASSERT_TRUE(model->createCursor(2, 0, 0, 0, 0, 3));
    ASSERT_TRUE(model->setCursor(2));
    // The manager is found by session id, which shows that the model passed the choice on instead
    // of keeping it.
    EXPECT_TRUE(DCCursorManager::getInstance(Session)->isCurrentCursor(2));
    model->ClearClientMaps();
    EXPECT_FALSE(model->destroyCursor(1));
}

// The beep reaches the audio device: SDL's disk driver writes what it plays to a file.
TEST_F(ObjectModel, MessageBeepPlaysATone)
{
    ScratchDirectory scratch;
    const std::string played = scratch.path("played.raw");
    // Both variables must be set before the beep, because SDL reads them when it opens the audio
    // device. They stay set for the rest of the process.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    ASSERT_TRUE(model->messageBeep());
    // The driver writes at the pace it plays; a tenth of a second of the tone is there well
    // within the bound.
    bool loud = false;
    // At most 500 rounds with 10 milliseconds of sleep, about five seconds, and it stops at the
    // first loud sample.
    for (int i = 0; i < 500 && !loud; ++i) {
        std::vector<unsigned char> raw = readFileBytes(played);
        // Reads signed 16-bit samples, low byte first: 0xE9 0x03 gives 0x03E9 = 1001, just loud
        // enough. Testing at + 1 against the size copes with an empty file and skips a
        // half-written last sample, which the next round sees whole because it reads from the
        // start.
        for (size_t at = 0; at + 1 < raw.size() && !loud; at += 2)
            loud = std::abs(static_cast<int16_t>(raw[at] | raw[at + 1] << 8)) > 1000;
        if (!loud)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(loud);
}

} // namespace
