// The host contract's rules (tovi_ext.h), exported so that every host
// applies the same ones: the limits come from the stages that impose them,
// and one check of a whole request serves the score and the quality
// measures alike.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "input/missing.h"
#include "dissimilarity/metrics.h"
#include "dissimilarity/request_sides.h"
#include "quality/item_draw.h"
#include "quality/neighbourhood_hit.h"
#include "quality/quality.h"
#include "ranking/quicksort.h"
#include "shepard/pair_limits.h"
#include "tovi_ext.h"
#include "tovi_parallel.hpp"

namespace {

// By TOVI_FAULT_ code.
constexpr const char *fault_names[] = {"none",          "too_few_items", "too_many_items", "layout",
                                       "metric",        "no_coordinates", "no_values",     "missing_metric",
                                       "no_sizes",      "size_none",     "size_too_large", "size_repeated",
                                       "max_k",         "no_items",      "item_range",     "item_repeated",
                                       "threads",       "neighbours",    "sample"};
static_assert(std::size(fault_names) == TOVI_FAULT_SAMPLE + 1);

struct NeighbourhoodName {
    const char *name;
    int code;
};
constexpr NeighbourhoodName nbhd_names[] = {{"near", TOVI_NEAR}, {"far", TOVI_FAR}, {"both", TOVI_NEAR_OR_FAR}};

int item_limit(int purpose) { return purpose == TOVI_FOR_QUALITY ? tovi::quality_max_items : tovi::max_ranked_items; }

const char *side_name(long long side) { return side == 0 ? "the reference" : "the embedding"; }

// Fills the finding and returns TOVI_INVALID.
int refuse(tovi_finding *f, int fault, long long at, long long other, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

int refuse(tovi_finding *f, int fault, long long at, long long other, const char *format, ...) {
    if (f != nullptr) {
        f->fault = fault;
        f->at = at;
        f->other = other;
        va_list args;
        va_start(args, format);
        std::vsnprintf(f->message, sizeof f->message, format, args);
        va_end(args);
    }
    return TOVI_INVALID;
}

int check_side(const tovi_representation &rep, long long side, int nitem, int complete, tovi_finding *f) {
    const char *who = side_name(side);
    switch (rep.layout) {
        case TOVI_COORDINATES:
            if (tovi_metric_name(rep.metric) == nullptr)
                return refuse(f, TOVI_FAULT_METRIC, side, -1, "%s has the metric code %d, which is not known", who,
                              rep.metric);
            if (rep.dim < 1)
                return refuse(f, TOVI_FAULT_NO_COORDINATES, side, -1, "%s has no coordinates: every item needs one",
                              who);
            if (!tovi::find_metric(rep.metric)->hosts_take_missing && complete == 0)
                return refuse(f, TOVI_FAULT_MISSING_METRIC, side, -1,
                              "%s has the metric %s, which cannot take missing values", who,
                              tovi_metric_name(rep.metric));
            break;
        case TOVI_SQUARE:
        case TOVI_SQUARE_BY_ROWS:
        case TOVI_CONDENSED: break;
        default: return refuse(f, TOVI_FAULT_LAYOUT, side, -1, "%s has the layout %d, which is not known", who, rep.layout);
    }
    if (tovi::check_representation(rep, nitem) != TOVI_OK)
        return refuse(f, TOVI_FAULT_NO_VALUES, side, -1, "%s has no values", who);
    return TOVI_OK;
}

int check_sizes(const tovi_check &c, long long n, tovi_finding *f) {
    if (c.purpose != TOVI_FOR_SCORE && c.purpose != TOVI_FOR_QUALITY)
        return refuse(f, TOVI_FAULT_NO_SIZES, -1, -1, "the purpose %d is not known", c.purpose);
    const long long largest = tovi_largest_k(n, c.purpose);
    if (c.nsize < 0 || (c.nsize > 0 && c.neighbours == nullptr))
        return refuse(f, TOVI_FAULT_NO_SIZES, -1, -1, "the sizes are not given");
    if (c.purpose == TOVI_FOR_SCORE && c.nsize == 0)
        return refuse(f, TOVI_FAULT_NO_SIZES, -1, -1, "no neighbourhood size is given");
    for (int s = 0; s < c.nsize; ++s) {
        const long long t = c.neighbours[s];
        if (t < 1) return refuse(f, TOVI_FAULT_SIZE_NONE, s, -1, "size %d takes no neighbours", s + 1);
        if (t > largest)
            return refuse(f, TOVI_FAULT_SIZE_TOO_LARGE, s, -1,
                          "size %d takes %lld neighbours; %lld items give at most %lld", s + 1, t, n, largest);
    }
    // Two sizes with the same neighbours would be the same column twice,
    // most likely a slip in the list.
    for (int s = 1; s < c.nsize; ++s)
        for (int e = 0; e < s; ++e)
            if (c.neighbours[s] == c.neighbours[e])
                return refuse(f, TOVI_FAULT_SIZE_REPEATED, s, e,
                              "sizes %d and %d both take %lld neighbours: give each size once", e + 1, s + 1,
                              c.neighbours[s]);
    if (c.purpose == TOVI_FOR_QUALITY && c.max_k != 0 && (c.max_k < 1 || c.max_k > largest))
        return refuse(f, TOVI_FAULT_MAX_K, -1, -1, "max_k %d is out of range: %lld items give 1 to %lld", c.max_k, n,
                      largest);
    return TOVI_OK;
}

int check_items(const tovi_request &q, tovi_finding *f) {
    if (q.items == nullptr) return TOVI_OK;
    // An empty list is most likely a selection that matched nothing: no
    // rows would be as silent as a wrong answer.
    if (q.nlisted < 1) return refuse(f, TOVI_FAULT_NO_ITEMS, -1, -1, "the list of items is empty");
    // A bit per item, as the entries keep: the earlier place of a repeat is
    // looked for only once one is found.
    std::vector<bool> seen(static_cast<std::size_t>(q.nitem));
    for (int r = 0; r < q.nlisted; ++r) {
        const int j = q.items[r];
        if (j < 0 || j >= q.nitem)
            return refuse(f, TOVI_FAULT_ITEM_RANGE, r, -1, "listed item %d is out of range 0 .. %d", j, q.nitem - 1);
        if (seen[static_cast<std::size_t>(j)]) {
            int earlier = 0;
            while (q.items[earlier] != j) ++earlier;
            return refuse(f, TOVI_FAULT_ITEM_REPEATED, r, earlier, "item %d is listed twice (places %d and %d)", j,
                          earlier + 1, r + 1);
        }
        seen[static_cast<std::size_t>(j)] = true;
    }
    return TOVI_OK;
}

// An entry that a matrix of dissimilarities cannot hold: NaN, an infinity,
// or the code of a missing coordinate (no other double lies within the
// code's tolerance, so equality is its test).
inline bool invalid_entry(double v) { return !(std::fabs(v) <= DBL_MAX) || v == tovi::missing_code; }

// Whether any of count values is invalid, without a branch per value, so
// that the common case (none) runs at the speed of the memory.
bool any_invalid(const double *v, std::size_t count) {
    unsigned bad = 0;
    for (std::size_t i = 0; i < count; ++i) bad |= static_cast<unsigned>(invalid_entry(v[i]));
    return bad != 0;
}

// The first invalid one of count values, or count.
std::size_t first_invalid(const double *v, std::size_t count) {
    constexpr std::size_t block = 4096;
    for (std::size_t from = 0; from < count; from += block) {
        const std::size_t len = std::min(block, count - from);
        if (!any_invalid(v + from, len)) continue;
        for (std::size_t i = from;; ++i)
            if (invalid_entry(v[i])) return i;
    }
    return count;
}

bool lower_ascii(std::string &s, const char *name) {
    std::size_t from = 0, to = std::strlen(name);
    while (from < to && (name[from] == ' ' || name[from] == '\t')) ++from;
    while (to > from && (name[to - 1] == ' ' || name[to - 1] == '\t')) --to;
    s.assign(name + from, to - from);
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !s.empty();
}

bool id_separator(char c) { return c == '_' || c == '.' || c == '-' || c == ' '; }

}  // namespace

extern "C" {

double tovi_missing_code(void) { return tovi::missing_code; }

int tovi_is_missing(double v) { return tovi::is_missing(v) ? 1 : 0; }

int tovi_max_items(void) { return tovi::max_ranked_items; }

int tovi_quality_max_items(void) { return tovi::quality_max_items; }

int tovi_min_items(int purpose) { return purpose == TOVI_FOR_QUALITY ? 3 : 2; }

long long tovi_largest_k(long long nitem, int purpose) {
    const long long largest = nitem - (purpose == TOVI_FOR_QUALITY ? 2 : 1);
    return largest > 0 ? largest : 0;
}

long long tovi_default_k(long long nitem) {
    const long long largest = tovi_largest_k(nitem, TOVI_FOR_SCORE);
    return largest < TOVI_DEFAULT_K ? largest : TOVI_DEFAULT_K;
}

long long tovi_neighbours(double fraction, long long nitem) {
    const double t = static_cast<double>(nitem) * fraction;
    if (!(t >= 0)) return 0;
    return t < 9.2e18 ? static_cast<long long>(t) : 9200000000000000000LL;
}

double tovi_count_to_fraction(long long k, long long nitem) {
    const double want = static_cast<double>(k), n = static_cast<double>(nitem);
    double f = want / n;
    while (n * f < want) f = std::nextafter(f, INFINITY);
    return f;
}

int tovi_size_ok(long long neighbours, long long nitem) { return neighbours >= 1 && neighbours <= nitem - 1; }

long long tovi_thread_count(long long requested, long long usable, long long nrow) {
    if (requested == 0) return 0;
    if (usable < 1) usable = 1;
    long long threads = requested > 0 ? requested : usable + 1 + requested;
    if (threads < 1) threads = 1;
    if (threads > usable) threads = usable;
    if (threads > nrow) threads = nrow;
    return threads < 1 ? 1 : threads;
}

long long tovi_usable_cores(void) {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

long long tovi_range_start(long long nitem, long long pieces, long long p) {
    if (pieces < 1 || nitem < 0 || nitem > tovi::max_ranked_items || p < 0 || p > pieces) return 0;
    return tovi::range_start(static_cast<int>(nitem), static_cast<int>(std::min<long long>(pieces, 1LL << 30)),
                             static_cast<int>(std::min(p, pieces)));
}

void tovi_quality_shapes(int *sums, int *curves, int *per_item) {
    if (sums) *sums = TOVI_QUALITY_SUMS;
    if (curves) *curves = TOVI_QUALITY_CURVES;
    if (per_item) *per_item = TOVI_QUALITY_PER_ITEM;
}

long long tovi_labelled_items(long long nitem, const int *codes) {
    if (nitem < 0 || (nitem > 0 && codes == nullptr)) return -1;
    return tovi::labelled_items(nitem, codes);
}

// All three read the table of metrics (dissimilarity/metrics.h), in its
// order: a new metric is a new row there and nothing here.
int tovi_metric_code(const char *name) {
    const tovi::Metric *m = tovi::find_metric(name);
    return m ? m->code : 0;
}

const char *tovi_metric_name(int code) {
    const tovi::Metric *m = tovi::find_metric(code);
    return m ? m->name : nullptr;
}

const char *tovi_metric_name_at(int index) {
    const int count = static_cast<int>(std::size(tovi::metric_table));
    return index >= 0 && index < count ? tovi::metric_table[index].name : nullptr;
}

int tovi_nbhd_code(const char *name) {
    if (name != nullptr)
        for (const NeighbourhoodName &n : nbhd_names)
            if (std::strcmp(n.name, name) == 0) return n.code;
    return 0;
}

const char *tovi_nbhd_name_at(int index) {
    return index >= 0 && index < static_cast<int>(std::size(nbhd_names)) ? nbhd_names[index].name : nullptr;
}

const char *tovi_fault_name(int fault) {
    return fault >= 0 && fault < static_cast<int>(std::size(fault_names)) ? fault_names[fault] : nullptr;
}

int tovi_check_sizes(long long nitem, const tovi_check *check, tovi_finding *finding) {
    if (finding != nullptr) {
        finding->fault = TOVI_FAULT_NONE;
        finding->at = finding->other = -1;
        finding->message[0] = '\0';
    }
    if (check == nullptr) return refuse(finding, TOVI_FAULT_NO_SIZES, -1, -1, "the sizes are not given");
    return check_sizes(*check, nitem, finding);
}

int tovi_check_request(const tovi_request *request, const tovi_check *check, tovi_finding *finding) {
    if (finding != nullptr) {
        finding->fault = TOVI_FAULT_NONE;
        finding->at = finding->other = -1;
        finding->message[0] = '\0';
    }
    if (request == nullptr || check == nullptr)
        return refuse(finding, TOVI_FAULT_NO_VALUES, -1, -1, "no request is given");
    const tovi_request &q = *request;
    const tovi_check &c = *check;
    if (c.purpose != TOVI_FOR_SCORE && c.purpose != TOVI_FOR_QUALITY)
        return refuse(finding, TOVI_FAULT_NO_SIZES, -1, -1, "the purpose %d is not known", c.purpose);
    const int purpose = c.purpose;
    const char *what = purpose == TOVI_FOR_QUALITY ? "the quality measures" : "the score";
    if (q.nitem < tovi_min_items(purpose))
        return refuse(finding, TOVI_FAULT_TOO_FEW_ITEMS, -1, -1, "%s need at least %d items, the data have %d", what,
                      tovi_min_items(purpose), q.nitem);
    if (q.nitem > item_limit(purpose))
        return refuse(finding, TOVI_FAULT_TOO_MANY_ITEMS, -1, -1, "%s take at most %d items, the data have %d", what,
                      item_limit(purpose), q.nitem);
    if (check_side(q.x, 0, q.nitem, q.complete, finding) != TOVI_OK) return TOVI_INVALID;
    if (check_side(q.y, 1, q.nitem, q.complete, finding) != TOVI_OK) return TOVI_INVALID;
    if (check_sizes(c, q.nitem, finding) != TOVI_OK) return TOVI_INVALID;
    if (purpose == TOVI_FOR_SCORE && (c.nbhd < TOVI_NEAR || c.nbhd > TOVI_NEAR_OR_FAR))
        return refuse(finding, TOVI_FAULT_NEIGHBOURS, -1, -1, "the neighbours %d are not near, far or either", c.nbhd);
    try {
        if (check_items(q, finding) != TOVI_OK) return TOVI_INVALID;
    } catch (...) {
        // No memory to look for repeats: the entry itself would fail alike.
        refuse(finding, TOVI_FAULT_NONE, -1, -1, "working memory could not be obtained");
        return TOVI_NO_MEMORY;
    }
    if (q.threads < 1) return refuse(finding, TOVI_FAULT_THREADS, -1, -1, "%d threads are no threads", q.threads);
    return TOVI_OK;
}

int tovi_sample_items(long long nitem, long long m, unsigned long long seed, int *items) {
    if (nitem < 0 || nitem > tovi::max_ranked_items || m < 0 || m > nitem || (m > 0 && items == nullptr))
        return TOVI_INVALID;
    try {
        const std::vector<int> drawn = tovi::draw_items(static_cast<int>(nitem), static_cast<int>(m), seed);
        std::copy(drawn.begin(), drawn.end(), items);
        return TOVI_OK;
    } catch (...) {
        return TOVI_NO_MEMORY;
    }
}

int tovi_check_sample(long long nitem, long long m, int purpose, tovi_finding *finding) {
    if (finding != nullptr) {
        finding->fault = TOVI_FAULT_NONE;
        finding->at = finding->other = -1;
        finding->message[0] = '\0';
    }
    // The quality measures' standard errors measure the spread between the
    // sampled items: one item has none.
    const long long least = purpose == TOVI_FOR_QUALITY ? 2 : 1;
    if (m < least)
        return refuse(finding, TOVI_FAULT_SAMPLE, -1, -1,
                      purpose == TOVI_FOR_QUALITY
                          ? "a sample of %lld items is too small: the standard errors need at least 2"
                          : "a sample of %lld items holds no item: it needs at least 1",
                      m);
    if (m > nitem)
        return refuse(finding, TOVI_FAULT_SAMPLE, -1, -1, "a sample of %lld items is more than the %lld items", m,
                      nitem);
    return TOVI_OK;
}

int tovi_invalid_entry(const tovi_representation *rep, int nitem, long long *row, long long *column) {
    if (rep == nullptr || rep->values == nullptr || nitem < 1) return 0;
    const std::size_t n = static_cast<std::size_t>(nitem);
    const double *v = rep->values;
    std::size_t i = 0, j = 0;
    bool found = false;
    switch (rep->layout) {
        case TOVI_SQUARE_BY_ROWS: {
            const std::size_t at = first_invalid(v, n * n);
            found = at < n * n;
            if (found) i = at / n, j = at % n;
            break;
        }
        case TOVI_SQUARE:
            // Column by column, as the memory lies; the first column that
            // has one gives a candidate, which only a lower row in a later
            // column beats.
            for (std::size_t c = 0; c < n && !(found && i == 0); ++c) {
                const std::size_t limit = found ? i : n;  // rows above the candidate's
                const std::size_t r = first_invalid(v + c * n, limit);
                if (r < limit) found = true, i = r, j = c;
            }
            break;
        case TOVI_CONDENSED: {
            const std::size_t count = n * (n - 1) / 2;
            std::size_t at = first_invalid(v, count);
            found = at < count;
            if (found) {
                // Row r holds the pairs (r, r + 1) .. (r, n - 1).
                for (i = 0; at >= n - 1 - i; ++i) at -= n - 1 - i;
                j = i + 1 + at;
            }
            break;
        }
        default: return 0;
    }
    if (!found) return 0;
    if (row) *row = static_cast<long long>(i);
    if (column) *column = static_cast<long long>(j);
    return 1;
}

int tovi_id_like_name(const char *name) {
    if (name == nullptr) return 0;
    std::string s;
    if (!lower_ascii(s, name)) return 0;
    for (const char *whole : {"id", "ids", "idx", "index", "rownames", "row.names", "row_names", "unnamed: 0", "...1"})
        if (s == whole) return 1;
    const std::size_t len = s.size();
    if (len >= 3 && s.compare(0, 2, "id") == 0 && id_separator(s[2])) return 1;
    if (len >= 3 && s.compare(len - 2, 2, "id") == 0 && id_separator(s[len - 3])) return 1;
    // "cellID", "cellId": the name as given, its blanks at the ends aside.
    std::size_t to = std::strlen(name);
    while (to > 0 && (name[to - 1] == ' ' || name[to - 1] == '\t')) --to;
    if (to >= 3 && name[to - 2] == 'I' && (name[to - 1] == 'D' || name[to - 1] == 'd')) {
        const unsigned char before = static_cast<unsigned char>(name[to - 3]);
        if (std::islower(before) || std::isdigit(before)) return 1;
    }
    return 0;
}

int tovi_id_like_first_column(const double *values, long long nitem, long long ncol) {
    if (values == nullptr || ncol < 2 || nitem < 3) return 0;
    for (long long i = 0; i < nitem; ++i) {
        const double v = values[i];
        if (!(std::fabs(v) <= DBL_MAX) || tovi::is_missing(v) || v != std::trunc(v)) return 0;
        if (i > 0 && !(v > values[i - 1])) return 0;
    }
    return 1;
}

int tovi_metric_degenerate(int metric, int dim) {
    if (metric != TOVI_CORRELATION) return TOVI_METRIC_FINE;
    return dim == 1 ? TOVI_METRIC_UNDEFINED : dim == 2 ? TOVI_METRIC_SIGN_ONLY : TOVI_METRIC_FINE;
}

long long tovi_shepard_default_max_pairs(void) { return tovi::shepard_default_max_pairs; }
long long tovi_shepard_most_pairs(void) { return tovi::shepard_most_pairs; }

}  // extern "C"

// Pairing and the hints about what a side is: one rule that every host
// applies, each in its own words.
extern "C" {

int tovi_pairing(int reference_named, int embedding_named, int align, int *unnamed) {
    // The side without names: -1 neither, 0 the reference, 1 the embedding, 2 both.
    const int side = reference_named && embedding_named     ? -1
                     : !reference_named && !embedding_named ? 2
                     : reference_named                      ? 1
                                                            : 0;
    if (unnamed != nullptr) *unnamed = side;
    if (side == -1) return TOVI_PAIR_BY_NAME;
    // Asked to align, a side without names cannot be matched: pairing it
    // by position would be the silent answer the caller asked to avoid.
    if (align) return TOVI_PAIR_REFUSED;
    return side == 2 ? TOVI_PAIR_BY_POSITION : TOVI_PAIR_BY_POSITION_WARNED;
}

int tovi_looks_like_matrix(const double *values, long long nitem, long long dim, int labels_match) {
    if (values == nullptr || nitem < 2 || nitem != dim) return 0;
    if (labels_match) return 1;
    // Two items of two coordinates are too often what they say they are.
    if (nitem < 3) return 0;
    const std::size_t n = static_cast<std::size_t>(nitem);
    bool some_nonzero = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i + i * n] != 0) return 0;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double a = values[i + j * n], b = values[j + i * n];
            // A missing coordinate is no entry of a matrix; NaN equals nothing.
            if (!(a == b) || tovi::is_missing(a)) return 0;
            some_nonzero = some_nonzero || a != 0;
        }
    }
    return some_nonzero ? 1 : 0;
}

int tovi_looks_like_similarities(const double *values, long long nitem, int layout) {
    if (values == nullptr || nitem < 2 || (layout != TOVI_SQUARE && layout != TOVI_SQUARE_BY_ROWS)) return 0;
    const std::size_t n = static_cast<std::size_t>(nitem);
    // Entry (i, j), item i's view of item j, in either order of storage.
    auto at = [&](std::size_t i, std::size_t j) {
        return layout == TOVI_SQUARE ? values[i + j * n] : values[i * n + j];
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double own = at(i, i);
        if (std::isnan(own)) return 0;
        bool above_some = false;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double v = at(i, j);
            if (std::isnan(v)) continue;
            if (v > own) return 0;
            above_some = above_some || own > v;
        }
        if (!above_some) return 0;
    }
    return 1;
}

// The copies of plotly.js that Debian's packages install: python3-plotly's
// (in its own folder, and where a plotly wheel keeps it). Debian's
// r-cran-plotly ships plotly.js 1.x, which cannot draw the page: it is left
// to R's own fallback, where a newer plotly package may stand.
constexpr const char *plotly_js_system_paths[] = {
    "/usr/share/python3-plotly/plotly.js",
    "/usr/lib/python3/dist-packages/plotly/package_data/plotly.min.js",
};

int tovi_plotly_js_source(const char *named, const char *variable) {
    if (named != nullptr && *named != '\0') return TOVI_PLOTLY_NAMED;
    if (variable != nullptr && *variable != '\0') return TOVI_PLOTLY_VARIABLE;
    return TOVI_PLOTLY_SEARCHED;
}

const char *tovi_plotly_js_system_path(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(plotly_js_system_paths))) return nullptr;
    return plotly_js_system_paths[index];
}

}  // extern "C"
