// dissimilarity/, after input/. In: the panels of input/, or a caller's
// matrix of dissimilarities. Out: a Representation (here) per side of the
// request, which fills any item's dissimilarity row, whole or a block at a
// time, for ranking/ and the per-item loop.
//
// One representation of the items as the computation sees it: a source of
// dissimilarity rows for a few current items at a time, each row holding the
// current item's dissimilarity to every item in the original order.
//
// A representation is built once per call and then only read, so that every
// thread of the call shares it. New kinds of input (dissimilarity matrices,
// other measures) plug in as further subclasses; the per-item loop
// (entry/item_loop.h) does not change.
#pragma once

#include <cstddef>

#include "common/isa.h"
#include "dissimilarity/measure.h"
#include "dissimilarity/row_kernels.h"
#include "input/panels.h"

namespace tovi {

class Representation {
public:
    virtual ~Representation() = default;

    // Entries per filled row: at least the number of items. Entries past
    // the items are padding that fill may write and nobody reads.
    virtual std::size_t row_stride() const = 0;

    // The rows of items[0] .. items[count-1] (0-based, any items, any order),
    // row r into out + r * out_stride, out_stride >= row_stride(). Entry i of
    // item j's row is the dissimilarity from j to i. A row's bits depend on
    // its item alone, never on the others passed with it. Called from several
    // threads at once: it reads the representation and writes out only.
    virtual void fill(const int *items, int count, double *out, std::size_t out_stride) const = 0;

    // Whether fill_range makes a block of the rows at the cost of that block
    // alone; where it does not, a caller fills whole rows.
    virtual bool fills_ranges() const { return false; }
    // Entries first .. last-1 of the same rows (first and last multiples of
    // lane_block, or last the stride), entry i of row r at
    // out + r * out_stride + (i - first), out_stride >= last - first: the
    // bits of those entries of the whole rows. Without fills_ranges this
    // fills whole rows to copy the block out of them.
    virtual void fill_range(const int *items, int count, std::size_t first, std::size_t last, double *out,
                            std::size_t out_stride) const;
};

// Coordinates with one of qtovi's measures (metric 1: squared distance, 2:
// correlation, any other: the negative inner product; complete 0: -1e20
// marks a missing coordinate), copied once into lane panels.
class CoordinatePanels final : public Representation {
public:
    // mat is nitem x dim, column-major, the caller's; it is copied here (over
    // threads threads, copy_panels) and not read afterwards; its rows are
    // filled on the instruction set isa. Throws std::bad_alloc.
    CoordinatePanels(const double *mat, int nitem, int dim, int metric, int complete, int threads, Isa isa);

    std::size_t row_stride() const override { return panels_.stride; }
    void fill(const int *items, int count, double *out, std::size_t out_stride) const override;
    bool fills_ranges() const override { return true; }
    void fill_range(const int *items, int count, std::size_t first, std::size_t last, double *out,
                    std::size_t out_stride) const override;

private:
    Measure measure_;
    Panels panels_;
    FillRows fill_;  // on the instruction set of the call
};

}  // namespace tovi
