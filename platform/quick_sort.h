#pragma once
// The in-place quicksort the string lists share: items are reached only
// through a comparison of two positions and an exchange of two positions, so
// lists that keep items and objects side by side sort both together. The
// pivot is followed when it moves, as the comparison reads it by position.
#include <cstdint>

namespace quor {

template <class Compare, class Exchange>
void quickSortRange(int32_t low, int32_t high, const Compare& compare, const Exchange& exchange) {
    while (low < high) {
        int32_t i = low, j = high, p = low + (high - low) / 2;
        do {
            while (compare(i, p) < 0) ++i;
            while (compare(j, p) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    exchange(i, j);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) quickSortRange(low, j, compare, exchange);
        low = i;
    }
}

}  // namespace quor
