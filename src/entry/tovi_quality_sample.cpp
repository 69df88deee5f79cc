// The quality curves from a sample of the items, with standard errors: the
// sampled items' sums and moments from the per-item loop of tovi_quality,
// then the sample's estimates (quality/sample_estimates.h).
#include <algorithm>
#include <new>
#include <vector>

#include "entry/requests.h"
#include "quality/item_draw.h"
#include "quality/quality.h"
#include "quality/sample_estimates.h"
#include "quality/sample_moments.h"
#include "tovi_ext.h"

namespace tovi {

// Gathers into buffers of its own, derives the estimates from them and hands over the caller's
// sums last, so a return other than TOVI_OK leaves sums untouched; per_item goes straight to the
// item loop and has no such protection.
int quality_sample_request(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                           double *per_item, double *curves, double *curves_se, double *scalars, double *scalars_se,
                           const Routes &routes) {
    if (request == nullptr || curves == nullptr || curves_se == nullptr || scalars == nullptr || scalars_se == nullptr)
        return TOVI_INVALID;
    const int n = request->nitem;
    // The largest max_k is n - 2, so n must be at least 3 for k = 1 to fit.
    if (n < 3 || n > quality_max_items || max_k < 1 || max_k > n - 2) return TOVI_INVALID;
    // One item has no spread to measure.
    if (request->items != nullptr && request->nlisted < 2) return TOVI_INVALID;
    try {
        // Zeroed and private: the estimates need these sums even when the caller passes no sums
        // array.
        std::vector<long long> own(static_cast<std::size_t>(max_k) * TOVI_QUALITY_SUMS, 0);
        SampleMoments moments(n, max_k);
        // The jackknife's groups, for the figures of the whole curves.
        const int nrow = request->items != nullptr ? request->nlisted : n;
        // Group sums are kept only for the full range of k: with n = 10, max_k = 8 is whole, while
        // 7 passes null groups on.
        const bool whole = max_k == n - 2;
        // A list shorter than sample_jackknife_groups lowers the count to its own length.
        const int ngroups = std::min(sample_jackknife_groups, std::max(nrow, 1));
        const std::vector<int> group_of_slot = whole ? jackknife_groups(request->items, nrow, ngroups) : std::vector<int>{};
        GroupSums groups(whole ? ngroups : 0, max_k, group_of_slot);
        const int status = quality_request(request, max_k, k, nk, own.data(), per_item, routes, nullptr, &moments,
                                           whole ? &groups : nullptr, whole ? group_of_slot.data() : nullptr);
        if (status != TOVI_OK) return status;
        sample_estimates(n, max_k, own.data(), moments, whole ? &groups : nullptr, curves, curves_se, scalars,
                         scalars_se);
        // Optional, unlike the four result arrays checked at the top.
        if (sums != nullptr) tovi_quality_add_sums(max_k, own.data(), sums);
        return TOVI_OK;
    } catch (const std::bad_alloc &) {
        // Turned into a status, since the C entry below has no handler of its own.
        return TOVI_NO_MEMORY;
    }
}

}  // namespace tovi

extern "C" TOVI_API int tovi_quality_sample(const tovi_request *request, int max_k, const int *k, int nk,
                                            long long *sums, double *per_item, double *curves, double *curves_se,
                                            double *scalars, double *scalars_se) {
    return tovi::quality_sample_request(request, max_k, k, nk, sums, per_item, curves, curves_se, scalars, scalars_se,
                                        tovi::Routes{});
}
