#include "input/panels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "input/missing.h"
#include "input/standardize.h"

namespace tovi {

namespace {

// Items copied at a time: a run of panels whose copy (4 KiB of each column
// of the caller's matrix) stays in the second-level cache.
constexpr std::size_t part_items = 512;
static_assert(part_items % lane_block == 0);

// part(0) .. part(parts - 1) over threads threads, the caller's included,
// each taking the next part from a counter; a thread that cannot be started
// leaves its parts to the others. Rethrows the first exception of a part.
template <class F>
void for_parts(std::size_t parts, int threads, const F &part) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_lock;
    auto work = [&]() noexcept {
        try {
            for (std::size_t p; !failed.load(std::memory_order_relaxed) && (p = next.fetch_add(1)) < parts;) part(p);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(error_lock);
            if (!error) error = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> started;
    const std::size_t most = parts < 2 ? 0 : std::min<std::size_t>(parts, static_cast<std::size_t>(std::max(threads, 1))) - 1;
    try {
        started.reserve(most);
        for (std::size_t t = 0; t < most; ++t) started.emplace_back(work);
    } catch (...) {
        // Fewer threads: the ones running take the rest.
    }
    work();
    for (std::thread &t : started) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

Panels copy_panels(const double *mat, int nitem, int dim, bool standardize, bool mark_missing, int threads) {
    Panels panels;
    panels.dim = dim > 0 ? dim : 0;
    panels.nitem = nitem > 0 ? nitem : 0;
    const std::size_t n = static_cast<std::size_t>(panels.nitem);
    panels.stride = (n + lane_block - 1) / lane_block * lane_block;
    const std::size_t coords = static_cast<std::size_t>(panels.dim);
    if (coords == 0) {
        // With no coordinates every item's pointer still has to point into a
        // buffer: one panel of zeros that is never read.
        panels.values.assign(lane_block, 0.0);
        if (mark_missing) panels.missing.assign(lane_block, 0);
        return panels;
    }
    panels.values.resize(panels.stride * coords);
    if (mark_missing) panels.missing.resize(panels.values.size());
    // The caller's matrix may lie at any address (numpy arrays rebuilt from
    // network frames, as Dask workers receive them, often do not sit on 8
    // bytes): each value is read by memcpy, which any address allows, so that
    // the host need not copy the matrix to align it first.
    const auto *bytes = reinterpret_cast<const unsigned char *>(mat);
    const std::size_t parts = (panels.stride + part_items - 1) / part_items;
    for_parts(parts, threads, [&](std::size_t part) {
        const std::size_t first = part * part_items, last = std::min(panels.stride, first + part_items);
        const std::size_t filled = std::min(last, n);
        // The full panels' lane blocks whole: a lane block of a panel is a
        // run of a column of the caller's matrix.
        const std::size_t whole = first + (filled - first) / lane_block * lane_block;
        constexpr std::size_t run = lane_block * sizeof(double);
        // Column by column: each column's run is read straight through.
        for (std::size_t c = 0; c < coords; ++c) {
            for (std::size_t i = first; i < whole; i += lane_block)
                std::memcpy(&panels.at(i)[c * lane_block], bytes + (i + c * n) * sizeof(double), run);
            for (std::size_t i = whole; i < filled; ++i)
                std::memcpy(&panels.at(i)[c * lane_block], bytes + (i + c * n) * sizeof(double), sizeof(double));
            // The last panel's padding is zeros.
            for (std::size_t i = filled; i < last; ++i) panels.at(i)[c * lane_block] = 0.0;
        }
        if (standardize) {
            // The same routine on the same row values: the same bits.
            std::vector<double> row(coords);
            for (std::size_t i = first; i < filled; ++i) {
                double *item = panels.at(i);
                for (std::size_t c = 0; c < coords; ++c) row[c] = item[c * lane_block];
                standardize_row(row.data(), panels.dim);
                for (std::size_t c = 0; c < coords; ++c) item[c * lane_block] = row[c];
            }
        }
        if (mark_missing)
            for (std::size_t k = first * coords; k < last * coords; ++k)
                panels.missing[k] = is_missing(panels.values[k]) ? -1 : 0;
    });
    return panels;
}

}  // namespace tovi
