// Which items to score: every item, the items a file names (--items), or a
// seeded sample of them (--sample M --seed S).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovi_cli {

struct ItemChoice {
    std::optional<std::string> file;       // --items FILE
    std::optional<long long> sample;       // --sample M
    std::uint64_t seed = 1;                // --seed S
    bool seed_given = false;               // --seed was given (--shepard's pairs take 0 else)
};

// 0-based positions in the order to report them; empty optional for every
// item. A file holds one item a line: a name of the reference's names
// column, or else a 1-based position (blank lines and surrounding blanks
// are ignored). A sample is M distinct items drawn with the seed, reported
// in item order; the same seed gives the same items on every machine.
// Throws Refusal naming the file and line, or the option.
std::optional<std::vector<int>> choose_items(const ItemChoice &choice, long long nitem,
                                             const std::vector<std::string> &names);

}  // namespace tovi_cli
