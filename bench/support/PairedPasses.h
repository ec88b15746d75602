#pragma once
// Timed passes of the code measured and of its peer, taken in pairs whose order changes from
// pair to pair, so that load on the machine falls on both sides alike; and the median of the
// pairs' ratios, which a pair that other work slowed does not decide.

#include <algorithm>
#include <cstddef>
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

// Runs pair number `index`: ours first in even pairs, the peer's first in odd ones. Each pass
// returns its own time; the result is {ours, peer's}.
template <typename Ours, typename Peer>
std::pair<double, double> alternatingPair(std::size_t index, Ours&& ours, Peer&& peer)
{
    if (index % 2 == 0) {
        double const first = ours();
        return {first, peer()};
    }
    double const first = peer();
    return {ours(), first};
}
