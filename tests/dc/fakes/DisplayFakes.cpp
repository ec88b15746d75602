/*
 * Answers the display core's questions from plain data that a test fills in. The shell and display
 * fakes put themselves in place of the installed accessor when constructed and restore the former
 * one when destroyed, so they have to be destroyed in the reverse order of their creation. Shell
 * queries look the session up by id on each call, so a change to the map counts from the next
 * query. The fake store also reports to the session data, through the global registry, that its
 * whole area needs drawing.
 */
#include "tests/dc/fakes/DisplayFakes.h"

#include "dc/SessionData.h"
#include "dc/GlobalData.h"

// These outlive the single test and nothing here resets them, so a test has to clear them or
// compare with an earlier value.
int FakeBackingStore::destroyed = 0;
int FakeObjectModel::destroyed = 0;
std::vector<bool> FakeCaret::calls;

FakeRootWindowAccess::FakeRootWindowAccess() : m_previous(SetRootWindowAccess(this)) {}
FakeRootWindowAccess::~FakeRootWindowAccess() { SetRootWindowAccess(m_previous); }

void FakeRootWindowAccess::ResetRootWinWindowRect(unsigned int sessionId)
{
    // An unlisted session is ignored and, as find is used instead of the index operator, not added
    // to the map.
    if (auto it = sessions.find(sessionId); it != sessions.end())
        ++it->second.resets;
}

void FakeRootWindowAccess::GetRootWinScreenRect(DCRect* rect, unsigned int sessionId)
{
    // For an unlisted session the caller's rectangle stays untouched.
    if (auto it = sessions.find(sessionId); it != sessions.end())
        *rect = it->second.screen;
}

void FakeRootWindowAccess::GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text)
{
    auto it = sessions.find(sessionId);
    if (it == sessions.end())
        return;
    // At most 259 characters plus the terminator are written, so the caller's buffer needs room
    // for 260. For an unlisted session nothing is written, not even the terminator.
    const std::wstring cut = it->second.layoutText.substr(0, 259);
    cut.copy(text, cut.size());
    text[cut.size()] = L'\0';
}

SDL_Window* FakeRootWindowAccess::GetRootWindow(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it != sessions.end() ? it->second.root : nullptr;
}

bool FakeRootWindowAccess::IsFramed(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it != sessions.end() && it->second.framed;
}

bool FakeRootWindowAccess::IsLooseWindows(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it != sessions.end() && it->second.loose;
}

unsigned long long FakeRootWindowAccess::GetEmbeddingWindowHandle(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it != sessions.end() ? it->second.embedding : 0;
}

bool FakeRootWindowAccess::IsScreenOnly(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it != sessions.end() && it->second.screenOnly;
}

bool FakeRootWindowAccess::IsBackingStore(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    // An unlisted session answers true here, as do mouse compression and multiple monitors, while
    // framed, loose and screen-only answer false. Both match the defaults in Session.
    return it == sessions.end() || it->second.backingStore;
}

bool FakeRootWindowAccess::IsMouseCompression(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it == sessions.end() || it->second.mouseCompression;
}

bool FakeRootWindowAccess::bUseMultiMonitors(unsigned int sessionId)
{
    auto it = sessions.find(sessionId);
    return it == sessions.end() || it->second.multiMonitors;
}

FakeDisplayBounds::FakeDisplayBounds() : m_previous(SetDisplayBounds(this)) {}
FakeDisplayBounds::~FakeDisplayBounds() { SetDisplayBounds(m_previous); }

int FakeDisplayBounds::getDisplayBounds(int index, DCDisplayArea* area)
{
    // Valid indexes run from 0 to size - 1; otherwise the result is -1 and the area is left alone.
    if (index < 0 || index >= static_cast<int>(bounds.size()))
        return -1;
    *area = bounds[static_cast<size_t>(index)];
    return 0;
}

int FakeDisplayBounds::getDisplayUsableBounds(int index, DCDisplayArea* area)
{
    // Checked against its own list, so a display can have bounds and still fail here.
    if (usableFails || index < 0 || index >= static_cast<int>(usable.size()))
        return -1;
    *area = usable[static_cast<size_t>(index)];
    return 0;
}

FakeBackingStore::~FakeBackingStore() { ++destroyed; }

bool FakeBackingStore::createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                                          bool allocate)
{
    creates.push_back(Create{width, height, sessionId, allocate});
    m_width = static_cast<unsigned int>(width);
    m_height = static_cast<unsigned int>(height);
    // Every pixel starts with all bits set. Without allocation the size changes but the pixels
    // stay as they were, so hasBuffer goes on reporting the earlier state.
    if (allocate)
        m_pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    // Uses the find calls, so a missing registry or session is passed over. If both exist, the
    // whole new area is marked invalid.
    if (GlobalData* registry = GlobalData::findGlobalData())
        if (SessionData* session = registry->findSessionData(sessionId)) {
            DCRect all{0, 0, static_cast<long>(width), static_cast<long>(height)};
            session->AddInvalidRect(&all);
        }
    return true;
}

bool FakeCaret::setVisible(bool visible)
{
    calls.push_back(visible);
    return true;
}

FakeObjectModel::~FakeObjectModel() { ++destroyed; }

bool FakeWindow::setBounds(long x, long y, long w, long h)
{
    // Takes the bounds as given, zero and negative sizes included; the getters return them
    // unchanged.
    m_bounds[0] = static_cast<int>(x);
    m_bounds[1] = static_cast<int>(y);
    m_bounds[2] = static_cast<int>(w);
    m_bounds[3] = static_cast<int>(h);
    return true;
}
