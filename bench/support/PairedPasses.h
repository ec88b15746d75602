#pragma once
// Timed passes of the code measured and of its peers, taken in rounds whose order changes from
// round to round, so that load on the machine falls on every contender alike; and the medians of
// the rounds' paired figures (ratios, differences), which a round that other work slowed does
// not decide.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The median of values (the upper middle one of an even count); 0 for none.
inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The value below which the fraction q (0 to 1) of values lie (the median for 0.5 rounds up, as
// medianOf does); 0 for none.
inline double percentileOf(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    auto const at = std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    auto const place = values.begin() + static_cast<std::ptrdiff_t>(at);
    std::nth_element(values.begin(), place, values.end());
    return *place;
}

// Runs round number `index` of the passes: pass index % count first, then the others in their
// order, wrapping round, so that over `count` rounds each pass goes first once and follows each
// place once. Each pass returns its own figure (a time); the result holds them in the passes'
// order, whatever order they ran in.
inline std::vector<double> rotatedRound(std::size_t index, std::vector<std::function<double()>> const& passes)
{
    std::vector<double> figures(passes.size());
    for (std::size_t k = 0; k < passes.size(); ++k) {
        std::size_t const which = (index + k) % passes.size();
        figures[which] = passes[which]();
    }
    return figures;
}

// Runs pair number `index`: ours first in even pairs, the peer's first in odd ones. Each pass
// returns its own time; the result is {ours, peer's}.
template <typename Ours, typename Peer>
std::pair<double, double> alternatingPair(std::size_t index, Ours&& ours, Peer&& peer)
{
    std::vector<double> const times = rotatedRound(index, {std::ref(ours), std::ref(peer)});
    return {times[0], times[1]};
}

// The figures of contenders taken in rounds (one figure each per round, rotatedRound's result),
// and what is read from them: a contender's own median or percentile, and, for two contenders,
// the median over the rounds of their ratio or their difference within each round.
class PairedRounds {
public:
    explicit PairedRounds(std::size_t contenders) : m_figures(contenders) {}

    // Runs the next round of the passes (one per contender) rotated and keeps its figures.
    void run(std::vector<std::function<double()>> const& passes) { add(rotatedRound(rounds(), passes)); }
    void add(std::vector<double> const& round)
    {
        for (std::size_t c = 0; c < m_figures.size() && c < round.size(); ++c)
            m_figures[c].push_back(round[c]);
    }

    std::size_t rounds() const { return m_figures.empty() ? 0 : m_figures[0].size(); }
    double median(std::size_t contender) const { return medianOf(m_figures[contender]); }
    double percentile(std::size_t contender, double q) const { return percentileOf(m_figures[contender], q); }
    // The median of a's figure over b's, round by round.
    double medianRatio(std::size_t a, std::size_t b) const
    {
        return medianOfEach(a, b, [](double x, double y) { return x / y; });
    }
    // The median of a's figure less b's, round by round.
    double medianDifference(std::size_t a, std::size_t b) const
    {
        return medianOfEach(a, b, [](double x, double y) { return x - y; });
    }

private:
    template <typename Pairing>
    double medianOfEach(std::size_t a, std::size_t b, Pairing pairing) const
    {
        std::vector<double> paired;
        paired.reserve(rounds());
        for (std::size_t r = 0; r < rounds(); ++r)
            paired.push_back(pairing(m_figures[a][r], m_figures[b][r]));
        return medianOf(paired);
    }

    std::vector<std::vector<double>> m_figures;
};
