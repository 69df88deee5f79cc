/*
 * Turns the user's choice of items into 0-based positions, or into an empty optional that stands
 * for every item. A listed file is resolved line by line against the reference's names and item
 * count, while a sample is checked and drawn by the extension module's routines. A choice that
 * cannot be met ends in a Refusal, except that a failed draw is reported as lack of memory.
 */
#include "item_choice.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <new>
#include <unordered_map>

#include "error.h"
#include "tovi_ext.h"
#include "trimmed.h"

namespace tovi_cli {

namespace {

std::vector<int> items_from_file(const std::string &path, long long nitem, const std::vector<std::string> &names) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal("--items: cannot read " + path);
    std::unordered_map<std::string, int> by_name;
    // emplace keeps the first entry, so a name that occurs twice in the reference stands for its
    // first position.
    for (std::size_t i = 0; i < names.size(); ++i) by_name.emplace(names[i], static_cast<int>(i));
    std::vector<int> items;
    std::vector<long long> listed_on(static_cast<std::size_t>(nitem), 0);
    std::string line;
    for (long long number = 1; std::getline(in, line); ++number) {
        const std::string item = trimmed(line);
        if (item.empty()) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        int position = -1;
        // Names are tried before positions: with names 3, 1, 2 the line "1" picks position 1, not
        // position 0.
        if (auto found = by_name.find(item); found != by_name.end()) {
            position = found->second;
        } else {
            long long value = 0;
            const auto r = std::from_chars(item.data(), item.data() + item.size(), value);
            // from_chars stops at the first character it cannot use, so "12a" is caught by the
            // pointer check, and a number too large for long long by the error code.
            if (r.ec != std::errc() || r.ptr != item.data() + item.size())
                throw Refusal(where + "'" + item + "' is " +
                              (names.empty() ? "not a 1-based item position (the reference has no names column)"
                                             : "neither a name in the reference nor a 1-based position"));
            if (value < 1 || value > nitem)
                throw Refusal(where + "item " + item + " is out of range 1 .. " + std::to_string(nitem));
            position = static_cast<int>(value - 1);
        }
        // Lines are counted from 1, which leaves 0 free to mean not listed yet. The key is the
        // position, so an item given once by name and once by number is caught too.
        if (long long &first = listed_on[static_cast<std::size_t>(position)]; first != 0)
            throw Refusal(where + "'" + item + "' is listed again (first on line " + std::to_string(first) + ")");
        else
            first = number;
        items.push_back(position);
    }
    // getline ends the loop on a read error just as at the end of the file; only bad() tells them
    // apart.
    if (in.bad()) throw Refusal("--items: cannot read " + path);
    if (items.empty()) throw Refusal("--items: " + path + " lists no items");
    return items;
}

}  // namespace

std::optional<std::vector<int>> choose_items(const ItemChoice &choice, long long nitem,
                                             const std::vector<std::string> &names) {
    if (choice.file && choice.sample) throw Refusal("--items and --sample cannot be given together");
    if (choice.file) return items_from_file(*choice.file, nitem, names);
    if (!choice.sample) return std::nullopt;
    const long long m = *choice.sample;
    // The extension module's rule and draw (tovi_ext.h), which every host
    // shares: the same items for a seed in every host.
    tovi_finding found{};
    // The check comes before the vector is sized from m.
    if (tovi_check_sample(nitem, m, TOVI_FOR_SCORE, &found) != TOVI_OK) throw Refusal("--sample: " + std::string(found.message));
    std::vector<int> drawn(static_cast<std::size_t>(m));
    if (tovi_sample_items(nitem, m, choice.seed, drawn.data()) != TOVI_OK) throw std::bad_alloc();
    return drawn;
}

}  // namespace tovi_cli
