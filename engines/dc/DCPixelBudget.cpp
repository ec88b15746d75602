#include "dc/DCPixelBudget.h"

#include <limits>
#include <stdexcept>

#include "dc/RIP/DCLimits.h"

bool DCPixelBudget::admits(Kind kind, unsigned long id, unsigned long long bytes) const
{
    const auto held = m_shares.find({kind, id});
    const unsigned long long others = m_total - (held != m_shares.end() ? held->second : 0);
    return bytes <= DCMaxSessionPixelBytes && others <= DCMaxSessionPixelBytes - bytes;
}

void DCPixelBudget::admit(Kind kind, unsigned long id, unsigned long long bytes) const
{
    if (!admits(kind, id, bytes))
        throw std::length_error("the session's pixel memory would pass its bound");
}

void DCPixelBudget::hold(Kind kind, unsigned long id, unsigned long long bytes)
{
    const auto key = std::make_pair(kind, id);
    if (const auto held = m_shares.find(key); held != m_shares.end()) {
        m_total -= held->second;
        m_shares.erase(held);
    }
    if (bytes == 0)
        return;
    m_shares.emplace(key, bytes);
    m_total += bytes;
}

void DCPixelBudget::forget(Kind kind)
{
    for (auto share = m_shares.begin(); share != m_shares.end();) {
        if (share->first.first != kind) {
            ++share;
            continue;
        }
        m_total -= share->second;
        share = m_shares.erase(share);
    }
}

unsigned long long DCPixelBudget::pixelBytes(long width, long height)
{
    const auto w = static_cast<unsigned long long>(width < 0 ? -width : width);
    const auto h = static_cast<unsigned long long>(height < 0 ? -height : height);
    if (w != 0 && h > std::numeric_limits<unsigned long long>::max() / 4 / w)
        return std::numeric_limits<unsigned long long>::max();
    return 4 * w * h;
}
