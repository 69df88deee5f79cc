// A request's list of items, checked once for every entry that takes one.
#pragma once

#include <cstddef>
#include <vector>

#include "tovi_ext.h"

namespace tovi {

// Whether the request's item list, when it has one, names at most nitem
// items, each within 0 .. nitem-1 and each once: two rows claiming one item
// would count its terms twice, and a host that repeats an item has lost
// track of its list. Throws std::bad_alloc.
inline bool listed_items_valid(const tovi_request &q) {
    if (q.items == nullptr) return true;
    if (q.nlisted < 0 || q.nlisted > q.nitem) return false;
    std::vector<bool> seen(static_cast<std::size_t>(q.nitem));
    for (int r = 0; r < q.nlisted; ++r) {
        const int item = q.items[r];
        if (item < 0 || item >= q.nitem || seen[static_cast<std::size_t>(item)]) return false;
        seen[static_cast<std::size_t>(item)] = true;
    }
    return true;
}

}  // namespace tovi
