// The object model's graphics contexts, colour maps, surfaces and drawing.

#include "dc/DCObjectFactory.h"
#include "dc/RIP/DCLimits.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "jutl/LookAlikes.h"

namespace {

// Bits of the flags argument of ChangeGraphics, freely combined: 0x43 asks for a new context
// (0x40) with a foreground (0x1) and a background (0x2). The numbers arrive in the request, so
// they must not be renumbered. They are not the order of application either: ChangeGraphics tests
// NewContext first.
enum ChangeFlag : unsigned long {
    NewContext = 0x40,
    Foreground = 0x1,
    Background = 0x2,
    BackgroundModeFlag = 0x4,
    Pattern = 0x8,
    PatternOrigin = 0x10,
    RasterMode = 0x20,
    LineStyle = 0x80,
    DashOffset = 0x100,
    Dashes = 0x200,
    PlaneMask = 0x400,
};

// Calls visit on every current-object record of the session, of every thread.
template <typename Visit>
void forEachRecord(SessionData* state, Visit visit)
{
    // Without a session state or a record map there are no bindings to clear, so the discard
    // functions still go on to delete their object.
    DCCurObjectMap* records = state != nullptr ? state->getCurObjectMap() : nullptr;
    if (records == nullptr)
        return;
    DCCurObjectMap::Iter entries(records);
    DCCurObjectRecord* record = nullptr;
    while (entries.next(nullptr, &record))
        if (record != nullptr)
            visit(*record);
}

} // namespace

// Takes ownership, so the context is deleted when the parameter goes away, after the records have
// let go of it. The caller has already taken it out of m_graphics, so bind can no longer find it
// there.
void WndGfxImpl::discardGraphics(std::unique_ptr<AbstractgfxGraphics> graphics)
{
    if (!graphics)
        return;
    forEachRecord(session(), [&](DCCurObjectRecord& record) {
        if (record.graphics != graphics.get())
            return;
        // The context gives up its surface while the record's pointer to it is still there to call
        // through.
        record.graphics->releaseSurface();
        record.graphics = nullptr;
        // The id must go along with the pointer. If it stayed, a context made later under the same
        // id would look already bound: bind would skip the lookup, find the null pointer and drop
        // every request for it.
        record.graphicsId = DCCurObjectRecord::NoId;
    });
}

// Clears the four places that may hold a plain pointer to the surface: thread records, context
// patterns, window drawing surfaces and the surface's own window link. The parameter owns the
// surface, so it is deleted only after all of them are cleared.
void WndGfxImpl::discardSurface(std::unique_ptr<AbstractgfxSurface> surface)
{
    if (!surface)
        return;
    AbstractgfxSurface* gone = surface.get();
    forEachRecord(session(), [&](DCCurObjectRecord& record) {
        if (record.surface != gone)
            return;
        // The record's context was last given this surface by bind, so it has to release it before
        // the surface is deleted.
        if (record.graphics != nullptr)
            record.graphics->releaseSurface();
        record.surface = nullptr;
        // A null surface stands for the screen. If the old id stayed, a new surface under that id
        // would match in bind without a lookup, and drawing meant for it would go to the screen.
        record.surfaceId = DCCurObjectRecord::NoId;
    });
    // A pattern belongs to the context and not to a record, so every context is searched,
    // including those that no thread has bound.
    m_graphics.forEach([&](unsigned long, AbstractgfxGraphics* graphics) {
        if (graphics->getPattern() == gone)
            graphics->setPattern(nullptr);
    });
    m_windows.forEach([&](unsigned long, AbstractWindow* window) {
        if (window->getDrawingSurface() == gone)
            window->setDrawingSurface(nullptr);
    });
    gone->setWindow(nullptr);
}

// Each thread has its own record, so bindings made by one thread do not replace those of another.
DCCurObjectRecord* WndGfxImpl::currentRecord()
{
    SessionData* state = session();
    DCCurObjectMap* records = state != nullptr ? state->getCurObjectMap() : nullptr;
    if (records == nullptr)
        return nullptr;
    const pthread_t thread = GetCurrentThreadId();
    DCCurObjectRecord* record = nullptr;
    if (records->lookup(thread, &record))
        return record;
    auto made = std::make_unique<DCCurObjectRecord>();
    if (!records->add(thread, made.get()))
        return nullptr;
    // The map keeps the plain pointer, so ownership is given up only once add has succeeded. A
    // record that was refused is deleted by the unique_ptr above.
    return made.release();
}

// The record remembers the last context and surface of the thread, so a run of requests with the
// same two ids needs no map lookups. Otherwise only the id that changed is looked up. With context
// 5 on surface 9 bound, a request for context 5 on surface 0 releases surface 9, keeps the
// context, stores a null surface with id 0 and sets that on context 5.
AbstractgfxGraphics* WndGfxImpl::bind(unsigned long graphicsId, unsigned long surfaceId)
{
    DCCurObjectRecord* record = currentRecord();
    if (record == nullptr)
        return nullptr;
    // Comparing ids alone is enough because discardGraphics and discardSurface reset the record's
    // ids when an object goes; a matching id therefore still means the same object.
    if (graphicsId == record->graphicsId && surfaceId == record->surfaceId && record->graphics != nullptr) {
        record->graphics->checkSurface(record->surface);
        return record->graphics;
    }
    // This is the context of the previous request. It must release its surface before the record
    // moves on, as the record is the only link to it here.
    if (record->graphics != nullptr)
        record->graphics->releaseSurface();
    if (graphicsId != record->graphicsId) {
        AbstractgfxGraphics* graphics = m_graphics.find(graphicsId);
        if (graphics == nullptr)
            return nullptr;
        record->graphicsId = graphicsId;
        record->graphics = graphics;
    }
    if (surfaceId != record->surfaceId) {
        AbstractgfxSurface* surface = nullptr;
        // Id 0 is not looked up and leaves the surface null, which selects the screen. Another id
        // that is not in the map drops the request.
        if (surfaceId != 0 && (surface = m_surfaces.find(surfaceId)) == nullptr)
            return nullptr;
        record->surface = surface;
        record->surfaceId = surfaceId;
    }
    // The context is still null when the requested id equals the record's id but no context stands
    // behind it, as with NoId after discardGraphics; the lookup above is skipped then.
    if (record->graphics == nullptr)
        return nullptr;
    record->graphics->setSurface(record->surface);
    return record->graphics;
}

bool WndGfxImpl::createColormap(unsigned long id)
{
    // Destroying first clears the references to an old map under this id. The result is ignored
    // because an unused id is the normal case.
    destroyColorMap(id);
    return m_colorMaps.add(id, std::make_unique<gfxColorMap>());
}

bool WndGfxImpl::setColors(unsigned long id, unsigned long first, unsigned long count, const unsigned int* colors)
{
    gfxColorMap* map = m_colorMaps.find(id);
    // The argument order changes here: the map takes the count first and the starting index last.
    return map != nullptr && map->setColors(count, colors, first);
}

bool WndGfxImpl::setColorMasks(unsigned long id, unsigned long red, unsigned long green, unsigned long blue)
{
    gfxColorMap* map = m_colorMaps.find(id);
    if (map == nullptr)
        return false;
    map->setColorMasks(red, green, blue);
    return true;
}

bool WndGfxImpl::destroyColorMap(unsigned long id)
{
    std::unique_ptr<gfxColorMap> map = m_colorMaps.take(id);
    if (!map)
        return false;
    discardColorMap(std::move(map));
    return true;
}

bool WndGfxImpl::setColormap(unsigned long surfaceId, unsigned long colorMapId)
{
    AbstractgfxSurface* surface = m_surfaces.find(surfaceId);
    gfxColorMap* map = m_colorMaps.find(colorMapId);
    return surface != nullptr && map != nullptr && surface->setColorMap(map);
}

bool WndGfxImpl::createGraphics(unsigned long id)
{
    // An existing context keeps its attributes and bindings. A caller that wants a fresh one has
    // to destroy the old one first, as ChangeGraphics does for NewContext.
    if (m_graphics.find(id) != nullptr)
        return false;
    std::unique_ptr<AbstractgfxGraphics> graphics(CreateDCgfxGraphics());
    if (!graphics)
        return false;
    graphics->init(m_sessionId);
    return m_graphics.add(id, std::move(graphics));
}

bool WndGfxImpl::destroyGraphics(unsigned long id)
{
    std::unique_ptr<AbstractgfxGraphics> graphics = m_graphics.take(id);
    if (!graphics)
        return false;
    discardGraphics(std::move(graphics));
    return true;
}

bool WndGfxImpl::setForegroundColor(unsigned long id, unsigned int color)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->setForegroundColor(color);
}

bool WndGfxImpl::setBackgroundColor(unsigned long id, unsigned int color)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->setBackgroundColor(color);
}

bool WndGfxImpl::setBackgroundMode(unsigned long id, DCBackgroundMode mode)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->setBackgroundMode(mode);
}

bool WndGfxImpl::setRasterMode(unsigned long id, DCBinaryRasterMode mode)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->setRasterMode(mode);
}

bool WndGfxImpl::setPatternOrg(unsigned long id, long x, long y)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->setPatternOrg(static_cast<int>(x), static_cast<int>(y));
}

bool WndGfxImpl::setPattern(unsigned long id, unsigned long surfaceId)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    if (graphics == nullptr)
        return false;
    AbstractgfxSurface* pattern = nullptr;
    if (surfaceId != 0 && (pattern = m_surfaces.find(surfaceId)) == nullptr)
        return false;
    return graphics->setPattern(pattern);
}

bool WndGfxImpl::SetClipRegion(unsigned long id, DCClipRegion region)
{
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    return graphics != nullptr && graphics->makeClipRgn(region.count, region.rects);
}

// Applies the selected attributes one by one, without undoing earlier ones when a later one fails.
// With flags 0x2B (0x1, 0x2, 0x8, 0x20) and a pattern id that is not in the map, foreground and
// background are changed, the call returns false and the raster mode stays as it was. The results
// of the single setters are not passed on.
bool WndGfxImpl::ChangeGraphics(unsigned long id, unsigned long flags, unsigned int foreground,
                                unsigned int background, DCBackgroundMode backgroundMode, unsigned long patternId,
                                DCPoint patternOrigin, DCBinaryRasterMode rasterMode, unsigned char, long lineStyle,
                                int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                unsigned int planeMask)
{
    if ((flags & NewContext) != 0) {
        // createGraphics refuses an id in use, so the old context has to go first. This also
        // resets any record bound to it, and the next bind looks up the new context.
        destroyGraphics(id);
        if (!createGraphics(id))
            return false;
    }
    AbstractgfxGraphics* graphics = m_graphics.find(id);
    if (graphics == nullptr)
        return false;
    if ((flags & Foreground) != 0)
        graphics->setForegroundColor(foreground);
    if ((flags & Background) != 0)
        graphics->setBackgroundColor(background);
    if ((flags & BackgroundModeFlag) != 0)
        graphics->setBackgroundMode(backgroundMode);
    if ((flags & Pattern) != 0) {
        AbstractgfxSurface* pattern = nullptr;
        if (patternId != 0 && (pattern = m_surfaces.find(patternId)) == nullptr)
            return false;
        graphics->setPattern(pattern);
    }
    if ((flags & PatternOrigin) != 0)
        graphics->setPatternOrg(static_cast<int>(patternOrigin.x), static_cast<int>(patternOrigin.y));
    if ((flags & RasterMode) != 0)
        graphics->setRasterMode(rasterMode);
    if ((flags & LineStyle) != 0)
        graphics->setLineStyle(lineStyle);
    if ((flags & DashOffset) != 0)
        graphics->setDashOffset(dashOffset);
    if ((flags & Dashes) != 0)
        graphics->setDash(dashCount, dashes);
    if ((flags & PlaneMask) != 0)
        graphics->setPlaneMask(planeMask);
    return true;
}

// Works on the context directly and leaves the thread records alone, unlike bind.
bool WndGfxImpl::attachSurfaceToGraphics(AbstractgfxGraphics* graphics, AbstractgfxSurface* surface)
{
    return graphics != nullptr && graphics->setSurface(surface);
}

bool WndGfxImpl::detachSurfaceFromGraphics(AbstractgfxGraphics* graphics)
{
    return graphics != nullptr && graphics->releaseSurface();
}

bool WndGfxImpl::fillRectangle(unsigned long graphicsId, unsigned long surfaceId, long left, long top, long right,
                               long bottom)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->fillRectangle(left, top, right, bottom);
}

bool WndGfxImpl::fillRectangles(unsigned long graphicsId, unsigned long surfaceId, unsigned long count,
                                const DCRect* rects)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->fillRectangles(count, rects);
}

bool WndGfxImpl::DrawRectangle(unsigned long graphicsId, unsigned long surfaceId, DCRect rect)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawRectangle(rect.left, rect.top, rect.right, rect.bottom);
}

bool WndGfxImpl::DrawRectangles(unsigned long graphicsId, unsigned long surfaceId, unsigned long count,
                                const DCRect* rects)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawRectangles(count, rects);
}

bool WndGfxImpl::DrawArcs(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCArc* arcs)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawArcs(count, arcs);
}

bool WndGfxImpl::DrawSegments(unsigned long graphicsId, unsigned long surfaceId, unsigned long count,
                              const DCPoint* points)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawSegments(count, points);
}

bool WndGfxImpl::DrawPolyline(unsigned long graphicsId, unsigned long surfaceId, unsigned long count,
                              const DCPoint* points)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawPolyline(count, points);
}

bool WndGfxImpl::DrawLine(unsigned long graphicsId, unsigned long surfaceId, DCPoint from, DCPoint to)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->drawLine(from, to);
}

bool WndGfxImpl::PushPixels(unsigned long graphicsId, unsigned long surfaceId, int maskFlag, const DCRect* rect)
{
    AbstractgfxSurface* mask = nullptr;
    // The mask is looked up before bind, so a request dropped for an absent mask leaves the
    // thread's binding untouched.
    if (maskFlag != 0 && (mask = m_surfaces.find(surfaceId)) == nullptr)
        return false;
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    return graphics != nullptr && graphics->pushPixels(mask, rect);
}

bool WndGfxImpl::drawText(unsigned long graphicsId, unsigned long surfaceId, unsigned long glyphCount,
                          const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                          const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    // The font client takes the clip rectangles before the positions, unlike the parameters of
    // this method.
    return graphics != nullptr && graphics->drawText(m_fontClient.get(), glyphCount, glyphIds, clipCount, clips,
                                                     xCount, xs, yCount, ys, rect);
}

bool WndGfxImpl::setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data)
{
    if (!m_fontClient)
        return false;
    // The glyphs stored can hold at most what they held and the records' bytes.
    admitPixels(DCPixelBudget::Kind::Glyphs, 0, m_fontClient->glyphBytes() + byteCount);
    const bool stored = m_fontClient->setGlyphs(count, data, byteCount);
    // The estimate is replaced by the real figure, even when setGlyphs reports failure, so the
    // budget follows what the client now holds. With 3000 bytes held and 500 bytes of records,
    // 3500 are admitted, but the share becomes whatever glyphBytes then reports.
    holdPixels(DCPixelBudget::Kind::Glyphs, 0, m_fontClient->glyphBytes());
    return stored;
}

bool WndGfxImpl::drawSurface(unsigned long graphicsId, unsigned long surfaceId, long sourceX, long sourceY,
                             long sourceWidth, long sourceHeight, long destX, long destY, long destWidth,
                             long destHeight, unsigned long sourceId, unsigned int clipCount, const DCRect* clips,
                             unsigned int color, unsigned int ternaryCode)
{
    AbstractgfxGraphics* graphics = bind(graphicsId, surfaceId);
    if (graphics == nullptr)
        return false;
    graphics->setTernaryRasterMode(ternaryCode);
    AbstractgfxSurface* source = nullptr;
    if (sourceId != 0 && (source = m_surfaces.find(sourceId)) == nullptr)
        return false;
    return graphics->drawSurface(sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, destWidth, destHeight,
                                 source, clipCount, clips, color);
}

bool WndGfxImpl::setScreenBltState(unsigned long surfaceId, bool allowed)
{
    AbstractgfxSurface* surface = m_surfaces.find(surfaceId);
    return surface != nullptr && surface->setScreenBltState(allowed);
}

bool WndGfxImpl::createSurface(unsigned long id, long width, long height, long depth)
{
    // Admission comes before anything is made. If it throws, the surface already under the id and
    // its share stay as they were.
    admitPixels(DCPixelBudget::Kind::Surface, id, surfaceBytes(width, height));
    std::unique_ptr<AbstractgfxSurface> surface(CreateDCgfxSurface());
    if (!surface)
        return false;
    surface->init(m_sessionId);
    surface->createSurface(width, height, depth);
    return addSurface(id, std::move(surface));
}

unsigned long long WndGfxImpl::surfaceBytes(long width, long height)
{
    return DCBlockFits(width, height) ? DCPixelBudget::pixelBytes(width, height) : 0;
}

bool WndGfxImpl::addSurface(unsigned long id, std::unique_ptr<AbstractgfxSurface> surface)
{
    // A surface that refused its size or its data holds no pixels.
    const unsigned long long bytes = DCPixelBudget::pixelBytes(surface->getWidth(), surface->getHeight());
    // Replaces any surface under the id, clearing the references to it. This has to come before
    // holdPixels, because destroySurface sets the id's share to 0. The bytes are computed further
    // up because the pointer is empty once it has been moved into the map.
    destroySurface(id);
    if (!m_surfaces.add(id, std::move(surface)))
        return false;
    holdPixels(DCPixelBudget::Kind::Surface, id, bytes);
    return true;
}

// The surface is built apart and enters the map only at the end, so a missing colour map, an
// unknown cache key or a refused budget leaves the old surface under the id in place. The colour
// map is required on both paths, also when the pixels come from a stored definition.
bool WndGfxImpl::createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                      long bitsPerPixel, DCBitmapCompressionMode compression,
                                      unsigned long colorMapId, const unsigned char* data, unsigned long cacheKey,
                                      unsigned long evictionCount, const unsigned long* evictionKeys)
{
    std::unique_ptr<AbstractgfxSurface> surface(CreateDCgfxSurface());
    if (!surface)
        return false;
    surface->init(m_sessionId);
    gfxColorMap* map = m_colorMaps.find(colorMapId);
    if (map == nullptr)
        return false;
    if (data == nullptr && cacheKey != 0) {
        gfxSurfaceCache* entry = m_surfaceCache.find(cacheKey);
        if (entry == nullptr)
            return false;
        // The size comes from the stored definition; the width and height of the request are not
        // used on this path.
        admitPixels(DCPixelBudget::Kind::Surface, id, surfaceBytes(entry->getWidth(), entry->getHeight()));
        entry->setUsed(true);
        entry->createSurface(surface.get(), map);
    } else {
        const bool cached = data != nullptr && cacheKey != 0;
        // The new definition's copy of the data counts with the surface until both are held.
        admitPixels(DCPixelBudget::Kind::Surface, id, surfaceBytes(width, height) + (cached ? byteCount : 0));
        // Also reached with neither data nor a cache key; the surface is then defined from a null
        // data pointer and nothing is stored.
        surface->createDefinedSurface(width, height, byteCount, bitsPerPixel, compression, map, data);
        if (cached) {
            // Evictions come before the new entry is stored, which frees their share of the budget
            // first. A null key list counts as empty.
            for (unsigned long i = 0; evictionKeys != nullptr && i < evictionCount; ++i)
                dropCachedSurface(evictionKeys[i]);
            // An older definition under the same key is replaced, not kept.
            dropCachedSurface(cacheKey);
            if (!m_surfaceCache.add(cacheKey, std::make_unique<gfxSurfaceCache>(width, height, byteCount,
                                                                                bitsPerPixel, compression, data, true)))
                return false;
            // The copy gets a share of its own here, and addSurface then sets the surface's share
            // to its pixels alone. For 5000 bytes of data, the surface id was admitted for its
            // pixels plus 5000; afterwards the 5000 stand under the cache key.
            holdPixels(DCPixelBudget::Kind::CachedSurface, cacheKey, byteCount);
        }
    }
    return addSurface(id, std::move(surface));
}

void WndGfxImpl::dropCachedSurface(unsigned long key)
{
    // The returned owner is not kept, so the definition is deleted at the end of this statement.
    m_surfaceCache.take(key);
    holdPixels(DCPixelBudget::Kind::CachedSurface, key, 0);
}

bool WndGfxImpl::destroySurface(unsigned long id)
{
    // The surface leaves the map before its references are cleared, so a lookup by id cannot hand
    // it out again meanwhile.
    std::unique_ptr<AbstractgfxSurface> surface = m_surfaces.take(id);
    if (!surface)
        return false;
    holdPixels(DCPixelBudget::Kind::Surface, id, 0);
    discardSurface(std::move(surface));
    return true;
}

bool WndGfxImpl::retrieveSurfaceCache(const wchar_t*, unsigned long, int*, DCSurfaceCache**)
{
    m_cacheRetrieved = true;
    return true;
}

bool WndGfxImpl::storeSurfaceCache()
{
    // Only takes back the note made by retrieveSurfaceCache; the definitions in m_surfaceCache
    // stay usable by their keys.
    m_cacheRetrieved = false;
    return true;
}
