// Ranks of an item's window items without sorting its rows.
//
// The score of an item reads the two ranks of only those items that sit in a
// window (ranks 2 .. near+1 or n-far+1 .. n) in at least one representation.
// When the windows hold a small share of the row, those items are found by
// selection in one streaming pass per row, and the rank that an item holds
// in the row where it sits outside the windows by counting: 1 + the number
// of smaller values. Neither pass moves the row.
//
// Why this gives the quicksort's ranks. On a row without NaN the quicksort
// of rank_values is a correct sort: it leaves the values in ascending order
// and only decides the order *within* a run of equal values. A value that
// occurs once in its row therefore ends at the place 1 + (the number of
// smaller values), whatever the moves. Write s_0 <= s_1 <= ... for the
// row's values in ascending order. If
//
//   s_0 < s_1 < ... < s_near < s_(near+1)      (near > 0)
//   s_(n-far-1) < s_(n-far) < ... < s_(n-1)    (far > 0)
//
// then every value at ranks 1 .. near+1 and n-far+1 .. n occurs once, so
// their items and ranks are fixed, and the sets of items at ranks 2 .. t+1
// and n-t+1 .. n are fixed for every t up to near or far: no run of equal
// values crosses a window edge or the first place. The other items whose
// ranks the score reads are counted, and each must hold a value that occurs
// once in its row. Any row that breaks one of these conditions, or holds a
// NaN (whose place the quicksort's scans leave to their order), is refused
// and ranked in full by the caller, so the route never guesses.
//
// The scan (window_scan.h) may pass over entries that it knows cannot be
// kept before it has seen keep of them: with b the keep-th smallest of the
// minima of disjoint groups of entries, at least keep entries are at or
// below b, so an entry above b is not among the keep smallest, and the
// candidates still see every entry that is (likewise for the largest). The
// counts of entries below a value are made on floats; window_scan.h says
// why they are exact wherever the value is found to be held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/isa.h"
#include "ranking/routes.h"

namespace tovi {

// The widest windows that any fraction of a call asks for, in ranks.
struct WindowSizes {
    int near = 0;  // ranks 2 .. near+1
    int far = 0;   // ranks n-far+1 .. n
    bool any() const { return near > 0 || far > 0; }
};

// The widest windows of score_cells' rules for these fractions and nbhd
// (wrapping bounds included); nbhd outside 1..3 selects nothing.
WindowSizes widest_windows(int nitem, int nfrac, const double *frac, int nbhd);

// Whether a call of nitem items with these windows takes the selection
// route on the routes' instruction set: automatically when the windows are
// a small share of the rows and few enough for the counts to compare every
// entry with each counted value, or wherever they fit the rows (always), or
// never.
bool windows_are_small(int nitem, WindowSizes windows, const Routes &routes);

// An item that sits in a window of either representation, with both ranks.
struct WindowItem {
    int item, xrank, yrank;
};

struct Candidate {
    double value;
    int item;
};

// The number of sorted[0 .. m) whose key is at or below v (keys ascending):
// a branch-free binary search, for placing every entry of a row among a few
// counted values.
template <class T, class Key, class V>
inline int keys_at_or_below(const T *sorted, int m, V v, Key key) {
    int lo = 0, len = m;  // the answer lies in lo .. lo+len
    while (len > 0) {
        const int half = len / 2;
        const bool right = key(sorted[lo + half]) <= v;
        lo = right ? lo + half + 1 : lo;
        len = right ? len - half - 1 : half;
    }
    return lo;
}

// The candidates for the keep smallest (or largest) entries of one row: a
// binary heap whose top is the least extreme of them. Until keep entries
// are in, every entry but an infinity of the far side is taken; from then
// on an entry is taken only when it lies beyond bound, the top's value
// (below it, for the smallest), and replaces the top. An entry equal to
// bound, which could only share the keep-th place, is not taken: the values
// kept are still the row's keep most extreme, and only the item at the
// keep-th place (never one whose rank is used) may be any of those sharing
// it.
struct ExtremeCandidates {
    bool smallest = true;
    int keep = 0;
    int count = 0;
    double bound = 0;
    std::vector<Candidate> list;  // keep entries

    void start(int keep_count, bool keep_smallest);
    void push(double value, int item) {
        if (count < keep) {
            list[static_cast<std::size_t>(count++)] = {value, item};
            if (count == keep) make_heap();
        } else {
            replace_top({value, item});
        }
    }
    void make_heap();
    void replace_top(Candidate c);
    // The keep most extreme, most extreme first, in list[0 .. keep); false
    // when fewer were taken or two of them are equal.
    bool finish();
};

// One entry of a row through both candidate lists: false for a NaN.
inline bool take_extreme(double v, int item, ExtremeCandidates &low, ExtremeCandidates &high) {
    if (v != v) return false;
    if (v < low.bound) low.push(v, item);
    if (v > high.bound) high.push(v, item);
    return true;
}

struct ExtremeCandidates;
// row[i] is the entry of item first + i: a whole row (first 0), or a block of
// one whose blocks go through the same candidates in turn.
using ScanExtremes = bool (*)(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high);
using CountBelow = void (*)(int n, const double *row, int m, const double *values, int *below, int *equal);

// Scratch for one row pair, reused for every item of a call.
struct WindowWork {
    // The passes of the call's instruction set.
    WindowWork(int nitem, WindowSizes windows, Isa isa);
    ScanExtremes scan;
    CountBelow count;
    int count_lanes;
    ExtremeCandidates low, high;
    std::vector<WindowItem> known;   // items whose rank one row fixes
    std::vector<double> queries;     // values whose places are counted
    std::vector<int> query_item, below, equal;
    std::vector<Candidate> sorted;   // the queries in order, for a binary search
    std::vector<int> placed;
    std::vector<WindowItem> items;   // the result, ascending by item
    int first_x = -1, first_y = -1;  // the item at rank 1 of each row (with a near window)
};

// The route's two passes for the instruction set chosen (window_scan.h
// holds them, once for every width): the scan of a row for its extremes,
// false at a NaN, and the counts of the entries below and equal to each of
// m values; count_lanes tells how many entries the count compares at once.
ScanExtremes scan_extremes_for(Isa isa);
CountBelow count_below_for(Isa isa);
int count_lanes(Isa isa);

// Fills work.items with every item in a window of xrow or of yrow (n entries
// each, only read), ascending by item, with the ranks rank_values would
// give. False when a row breaks the conditions above; work.items is then
// unspecified and the rows must be ranked in full.
bool window_ranks(int n, const double *xrow, const double *yrow, WindowSizes windows, WindowWork &work);

// The same in stages, for rows whose entries come a block at a time
// (ranking/block_selection.h): each row's candidates started, every block of
// the row through WindowWork::scan in turn, then, after begin_window_items,
// take_row_ends for the x row and the y row and select_window_items; the
// ranks still 0 in work.items are then counted, as window_ranks counts
// them, by the caller (exactly, ranking/float_count_kernels.h).
//
// start_candidates: ready for one row (the lists sized on the first call).
void start_candidates(WindowSizes windows, ExtremeCandidates &low, ExtremeCandidates &high);
void begin_window_items(WindowWork &work);
// The row's items at ranks 1 .. near+1 and n-far+1 .. n into work.known,
// with the rank in xrank (x) or yrank; false where the row breaks a
// condition.
bool take_row_ends(int n, ExtremeCandidates &low, ExtremeCandidates &high, bool x, WindowWork &work);
// take_row_ends in two steps, for a row whose window items are needed before
// the other row is scanned: the candidates sorted, most extreme first in
// list (false where the row breaks a condition), then, as often as needed,
// the items at those ranks into work.known. In a finished row the items at
// ranks 2 .. near+1 are low.list[1 .. low.keep-2], those at ranks n .. n-far+1
// high.list[0 .. high.keep-2].
bool finish_row_ends(ExtremeCandidates &low, ExtremeCandidates &high);
void push_row_ends(int n, const ExtremeCandidates &low, const ExtremeCandidates &high, bool x, WindowWork &work);
// work.known to work.items: the items in a window of either row, ascending.
void select_window_items(int n, WindowSizes windows, WindowWork &work);
// The last stage of window_ranks, once both rows' ends are in work.known:
// select_window_items, then the ranks still 0 counted on each whole row.
// False where a row breaks a condition.
bool count_window_ranks(int n, const double *xrow, const double *yrow, WindowSizes windows, WindowWork &work);
// Its steps: the ranks still 0 in work.items that row gives (the x rows's
// or the y row's), counted; false where the row breaks a condition. And the
// most values that WindowWork::count takes in one call.
bool count_row_ranks(int n, const double *row, WindowWork &work, bool x);
int most_counted_values(const WindowWork &work);

}  // namespace tovi
