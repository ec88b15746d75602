/*
 * Counts pixel bytes per session and for the whole process, so that a size can be tested before
 * its memory is taken. admits and admit only compare, while hold records a size without testing
 * it, so a caller asks first and holds afterwards. Shares leave through drop alone, which lowers
 * both totals as it erases, keeping m_total equal to the sum of m_shares.
 */
#include "dc/DCPixelBudget.h"

#include <atomic>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "dc/RIP/DCLimits.h"

namespace {

std::atomic<unsigned long long> g_processTotal{0};
std::atomic<unsigned long long> g_processBound{DCMaxProcessPixelBytes};

// Whether bytes in place of own keep a total of held bytes (own included) within bound.
bool fits(unsigned long long held, unsigned long long own, unsigned long long bytes, unsigned long long bound)
{
    // Written with subtractions so that no sum can wrap: bytes <= bound is tested first, and own
    // is part of held. With bound 100, held 90 and own 30, 40 bytes fit (60 <= 60) and 41 do not.
    return bytes <= bound && held - own <= bound - bytes;
}

} // namespace

DCPixelBudget::~DCPixelBudget() { clear(); }

bool DCPixelBudget::admits(Kind kind, unsigned long id, unsigned long long bytes) const
{
    const auto held = m_shares.find({kind, id});
    const unsigned long long own = held != m_shares.end() ? held->second : 0;
    return fits(m_total, own, bytes, DCMaxSessionPixelBytes) &&
           fits(g_processTotal.load(), own, bytes, g_processBound.load());
}

void DCPixelBudget::admit(Kind kind, unsigned long id, unsigned long long bytes) const
{
    if (!admits(kind, id, bytes))
        throw std::length_error("the display's pixel memory would pass its bound");
}

void DCPixelBudget::hold(Kind kind, unsigned long id, unsigned long long bytes)
{
    const auto key = std::make_pair(kind, id);
    // The old share goes first, so a resize replaces its bytes in both totals instead of adding to
    // them, and emplace below finds the key free.
    if (const auto held = m_shares.find(key); held != m_shares.end())
        drop(held);
    if (bytes == 0)
        return;
    m_shares.emplace(key, bytes);
    m_total += bytes;
    g_processTotal += bytes;
}

void DCPixelBudget::forget(Kind kind)
{
    // Erasing invalidates the iterator, so the loop takes its next position from drop and steps by
    // itself only past shares of other kinds.
    for (auto share = m_shares.begin(); share != m_shares.end();)
        share = share->first.first == kind ? drop(share) : std::next(share);
}

void DCPixelBudget::clear()
{
    for (auto share = m_shares.begin(); share != m_shares.end();)
        share = drop(share);
}

DCPixelBudget::Shares::iterator DCPixelBudget::drop(Shares::iterator share)
{
    m_total -= share->second;
    g_processTotal -= share->second;
    return m_shares.erase(share);
}

unsigned long long DCPixelBudget::processTotal() { return g_processTotal.load(); }

void DCPixelBudget::setProcessBound(unsigned long long bytes) { g_processBound.store(bytes); }

unsigned long long DCPixelBudget::pixelBytes(long width, long height)
{
    const auto w = static_cast<unsigned long long>(width < 0 ? -width : width);
    const auto h = static_cast<unsigned long long>(height < 0 ? -height : height);
    // Tests by division before multiplying; w is checked first because it is a divisor.
    if (w != 0 && h > std::numeric_limits<unsigned long long>::max() / 4 / w)
        return std::numeric_limits<unsigned long long>::max();
    return 4 * w * h;
}
