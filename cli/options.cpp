/*
 * Turns the program's arguments into a single Options value, or throws Refusal at the first thing
 * that does not fit. One pass over argv sorts words into file names and options, and small
 * converters turn option values into numbers, codes and size requests. The combination checks run
 * only after that pass, so the order of options on the command line does not matter to them. Those
 * checks depend on their own order: the help exit comes first and the report exit precedes the
 * rules for quality runs. Option values are views into argv and are copied into strings where they
 * are kept.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "error.h"
#include "precomputed.h"

namespace tovi_cli {

namespace {

// Cuts at every comma and keeps empty items, so "5,,10" gives "5", "" and "10", "5," gives "5" and
// "", and an empty list gives one empty item. The callers refuse empty items, which is how a stray
// comma gets reported. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_list(std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // The last item has no comma after it, so it runs to the end of the text. For "5,10" the
        // first turn takes length 1 - 0 = 1 and the second, from start 2, takes the rest.
        items.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// Appends to what is already there, so --k 5 --k 10,20 asks for three sizes. Duplicates are not
// removed here.
void add_counts(std::string_view list, std::vector<SizeRequest> &sizes) {
    for (std::string_view item : split_list(list)) {
        long long k = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), k);
        // Tested before the general check, because a value beyond long long also sets an error
        // code and would otherwise be called no whole number.
        if (r.ec == std::errc::result_out_of_range) throw Refusal("--k " + std::string(item) + " is too large");
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end pointer has to be compared too: "2.5" reads as 2 and stops at the point. Leading
        // spaces and a plus sign are not accepted either, so "5, 10" inside quotes is refused at "
        // 10".
        if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size())
            throw Refusal("--k needs whole numbers separated by commas, not '" + std::string(item) + "'");
        if (k < 1) throw Refusal("--k " + std::string(item) + " gives no neighbours");
        // The leading true marks the request as a count; the fraction beside it is only a filler.
        // add_fractions stores the reverse.
        sizes.push_back({true, k, 0.0});
    }
}

// Works like add_counts and adds to the same list, so counts and fractions may be mixed and stay
// in the order given. There is no upper limit here: 1.5 passes this function.
void add_fractions(std::string_view list, std::vector<SizeRequest> &sizes) {
    for (std::string_view item : split_list(list)) {
        double f = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), f);
        // from_chars reads "inf" and "nan" as valid doubles, hence the isfinite test. A number
        // beyond double, such as 1e999, fails through the error code and gets the same message.
        if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() || !std::isfinite(f))
            throw Refusal("--fractions needs numbers separated by commas, not '" + std::string(item) + "'");
        if (!(f > 0)) throw Refusal("--fractions " + std::string(item) + " gives no neighbours");
        sizes.push_back({false, 0, f});
    }
}

// Negative counts are meaningful (-1 is every core), so the limits apply on both sides: -100000 to
// 100000, without 0. The checks must keep their order, since each relies on what the earlier ones
// have ruled out.
int thread_count(std::string_view value) {
    int jobs = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), jobs);
    // Overflow is let through here on purpose, to be told apart by sign below. Refusing empty text
    // first also means that value[0] exists in the next test.
    if (value.empty() || r.ec == std::errc::invalid_argument || r.ptr != value.data() + value.size())
        throw Refusal("--jobs needs a whole number of threads, not '" + std::string(value) + "'");
    // On overflow from_chars leaves jobs at 0, so the sign has to come from the text: 99999999999
    // ends here, while -99999999999 falls through to the next refusal.
    if ((r.ec == std::errc::result_out_of_range && value[0] != '-') || jobs > 100000)
        throw Refusal("--jobs " + std::string(value) + " is too many threads");
    if (r.ec == std::errc::result_out_of_range || jobs < -100000)
        throw Refusal("--jobs " + std::string(value) + " leaves no threads");
    // Options uses 0 for "not given", so an explicit 0 must not get through. Overflowed values,
    // which also leave 0 in jobs, have been refused by now.
    if (jobs == 0) throw Refusal("--jobs 0 gives no threads (-1 uses every core)");
    return jobs;
}

// A whole number of at least `least`, for --sample and --seed.
long long whole_number(std::string_view option, std::string_view value, long long least) {
    long long v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    // Unlike --k, a value too large for long long gets this same message.
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size())
        throw Refusal(std::string(option) + " needs a whole number, not '" + std::string(value) + "'");
    // The caller sets the floor: 1 for --sample, because a draw of no items makes no sense, and 0
    // for --seed and --max-pairs, where 0 is a usable value.
    if (v < least) throw Refusal(std::string(option) + " " + std::string(value) + " is below " + std::to_string(least));
    return v;
}

// Checks the form only. Zero and negative numbers are returned as they are, and the range is not
// judged here.
long long max_k_count(std::string_view value) {
    long long k = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), k);
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size())
        throw Refusal("--max-k needs a whole number of neighbours, not '" + std::string(value) + "'");
    return k;
}

// Returns the position counted from 1, not from 0: with reference, embeddings, both, the word
// "both" gives 3. Callers compare against these positions, so reordering a list of names changes
// their meaning.
int pick(std::string_view option, std::string_view value, const std::vector<std::string_view> &names) {
    std::string known;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The match is exact, without abbreviations or a change of case. The list of known names
        // is complete only when no name matched, which is the one case that uses it.
        if (value == names[i]) return static_cast<int>(i) + 1;
        known += (i ? "|" : "") + std::string(names[i]);
    }
    throw Refusal(std::string(option) + " must be " + known + ", not '" + std::string(value) + "'");
}

// The neighbourhood's code for its name, from the module's list of names.
int neighbourhood(std::string_view option, std::string_view value) {
    // A code of 0 stands for an unknown name, which is why the result can serve as the condition.
    // The copy into a string supplies the terminating null that a string_view does not promise.
    if (const int code = tovi_nbhd_code(std::string(value).c_str())) return code;
    std::string known;
    for (int i = 0; const char *name = tovi_nbhd_name_at(i); ++i) known += (i ? "|" : "") + std::string(name);
    throw Refusal(std::string(option) + " must be " + known + ", not '" + std::string(value) + "'");
}

// Takes the character itself or a word for it, since tabs, spaces and semicolons are awkward to
// type in a shell.
Separator separator(std::string_view value) {
    if (value == "," || value == "comma") return Separator::comma;
    // The last form is a backslash followed by the letter t, which is what arrives when the shell
    // does not turn \t into a tab.
    if (value == "\t" || value == "tab" || value == "\\t") return Separator::tab;
    if (value == ";" || value == "semicolon") return Separator::semicolon;
    if (value == " " || value == "space" || value == "whitespace") return Separator::whitespace;
    throw Refusal("--sep must be comma, tab, semicolon or whitespace, not '" + std::string(value) + "'");
}

}  // namespace

// When an option is repeated the last value wins, except for --k and --fractions, which add up.
// Nothing is opened or read here, so a bad command line is refused before any file is touched.
Options parse_options(int argc, const char *const *argv) {
    Options o;
    std::vector<std::string> files;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and an empty argument count as file names because they are shorter than two
        // characters. A word such as -5 is treated as an option unless the option before it took
        // it as its value.
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            files.emplace_back(arg);
            continue;
        }
        // Only the first "--" is dropped. After it everything is a file name, a second "--"
        // included, which allows names that begin with a dash.
        if (arg == "--") {
            only_files = true;
            continue;
        }
        // --name=value or --name value
        std::string_view name = arg;
        // Kept optional so that "--output=" (given but empty) differs from "--output" (value in
        // the next word). The empty value is then judged by the option's own check.
        std::optional<std::string_view> inline_value;
        // Splits at the first equals sign only, so --output=a=b.csv names the file a=b.csv. Short
        // options are not split: -o=x stays whole and is refused as unknown.
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        // Without an inline value this moves i on to the next word, so it must be called exactly
        // once per option; a second call would swallow a further argument. The next word is taken
        // even if it starts with a dash, as --jobs -1 and --output - require.
        auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) throw Refusal(std::string(name) + " needs a value");
            return argv[++i];
        };
        // Stops --summary=no from being read as a plain --summary, which would switch on what the
        // user meant to switch off.
        auto no_value = [&] {
            if (inline_value) throw Refusal(std::string(name) + " takes no value");
        };
        auto flag = [&](bool &target) {
            no_value();
            target = true;
        };
        // For pairs such as --header and --no-header, which write the same target; the later one
        // on the command line decides.
        auto choose = [&](Choice &target, Choice choice) {
            no_value();
            target = choice;
        };
        if (name == "--metric") o.metric = metric_code(std::string(name), std::string(value()));
        else if (name == "--embedding-metric") o.embedding_metric = metric_code(std::string(name), std::string(value()));
        else if (name == "--precomputed") {
            // pick gives 1, 2 or 3. For 1 only the reference is a matrix, for 2 only the
            // embeddings, and 3 passes both tests below and sets both. Both flags are assigned
            // each time, so a repeated option replaces the earlier choice whole.
            const int which = pick(name, value(), {"reference", "embeddings", "both"});
            o.reference_precomputed = which != 2;
            o.embeddings_precomputed = which != 1;
        }
        else if (name == "--neighbours" || name == "--neighbors") o.nbhd = neighbourhood(name, value());
        else if (name == "--k") add_counts(value(), o.sizes);
        else if (name == "--fractions") add_fractions(value(), o.sizes);
        else if (name == "--output" || name == "-o") o.output = std::string(value());
        else if (name == "--module") o.module = std::string(value());
        else if (name == "--jobs" || name == "-j") o.jobs = thread_count(value());
        else if (name == "--sep") o.read.separator = separator(value());
        else if (name == "--header") choose(o.read.header, Choice::yes);
        else if (name == "--no-header") choose(o.read.header, Choice::no);
        else if (name == "--names") choose(o.read.names, Choice::yes);
        else if (name == "--no-names") choose(o.read.names, Choice::no);
        else if (name == "--items") o.items.file = std::string(value());
        else if (name == "--sample") o.items.sample = whole_number(name, value(), 1);
        else if (name == "--seed") {
            // The floor of 0 means the cast to unsigned cannot change the value. seed_given is
            // recorded because the default seed depends on the mode (1 for --sample, 0 for the
            // pairs of --max-pairs), so the value alone cannot tell whether the user chose it.
            o.items.seed = static_cast<std::uint64_t>(whole_number(name, value(), 0));
            o.items.seed_given = true;
        }
        else if (name == "--progress") flag(o.progress);
        else if (name == "--summary") flag(o.summary);
        else if (name == "--align") flag(o.align);
        else if (name == "--quality") flag(o.quality);
        else if (name == "--max-k") o.max_k = max_k_count(value());
        else if (name == "--curves") o.curves = std::string(value());
        else if (name == "--shepard") flag(o.shepard);
        else if (name == "--max-pairs") o.max_pairs = whole_number(name, value(), 0);
        else if (name == "--labels") o.labels = std::string(value());
        else if (name == "--report") o.report = std::string(value());
        else if (name == "--plotly-js") o.plotly_js = std::string(value());
        else if (name == "--quiet" || name == "-q") flag(o.quiet);
        else if (name == "--help" || name == "-h") flag(o.help);
        else if (name == "--version") flag(o.version);
        else throw Refusal("unknown option '" + std::string(arg) + "' (see tovi --help)");
    }
    // Comes before the file count so that tovi --help works alone. The loop has already run to its
    // end, so an unknown option or a malformed value is refused even beside --help.
    if (o.help || o.version) return o;
    if (files.size() < 2) throw Refusal("needs a reference file and at least one embedding (see tovi --help)");
    // Position decides the role: the first file name is the reference and the rest are embeddings
    // in the order given, wherever options stood between them.
    o.reference = files[0];
    o.embeddings.assign(files.begin() + 1, files.end());
    // An absent --output passes, and so does "-"; only an explicitly empty name is refused.
    if (o.output && o.output->empty()) throw Refusal("--output needs a file name (- for standard output)");
    if (o.curves && o.curves->empty()) throw Refusal("--curves needs a file name");
    // These test whether the options were given, not their values, so --max-k 0 without --quality
    // is refused as well.
    if (!o.quality && (o.max_k || o.curves)) throw Refusal("--max-k and --curves go with --quality");
    if (o.max_pairs && !o.shepard && !o.report) throw Refusal("--max-pairs goes with --shepard");
    // The table pairs each condition with the name to print, and the first one that holds is
    // reported. Neighbourhoods are compared with the default, so an explicit --neighbours near
    // passes. --seed is not listed because it also drives the sampling of pairs.
    if (o.shepard) {
        // The figures are over every pair: no sizes, neighbourhoods or subsets.
        for (const auto &[given, option] :
             {std::pair{o.quality, "--quality"}, std::pair{!o.sizes.empty(), "--k (or --fractions)"},
              std::pair{o.nbhd != TOVI_NEAR, "--neighbours"}, std::pair{o.items.file.has_value(), "--items"},
              std::pair{o.items.sample.has_value(), "--sample"}, std::pair{o.summary, "--summary"}})
            if (given) throw Refusal(std::string(option) + " does not go with --shepard, whose figures are over every pair");
        // The limit is asked of the library, so the number in the message follows it. A value of 0
        // passes and means that rho is skipped.
        if (o.max_pairs && *o.max_pairs > tovi_shepard_most_pairs())
            throw Refusal("--max-pairs " + std::to_string(*o.max_pairs) + " is more than Spearman's rho can hold (" +
                          std::to_string(tovi_shepard_most_pairs()) + ")");
    }
    if (o.labels && o.labels->empty()) throw Refusal("--labels needs a file name");
    if (o.report && o.report->empty()) throw Refusal("--report needs a file name");
    // An empty --plotly-js value is not refused here; only its use without --report is.
    if (o.plotly_js && !o.report) throw Refusal("--plotly-js goes with --report");
    // --k, --labels, --max-pairs and --seed are missing from this table because the page accepts
    // them. As above, asking for near neighbours explicitly is no conflict.
    if (o.report) {
        // The page is one comparison at one size, over every item, in a file of its own.
        for (const auto &[given, option] :
             {std::pair{o.quality, "--quality"}, std::pair{o.shepard, "--shepard"}, std::pair{o.summary, "--summary"},
              std::pair{o.output.has_value(), "--output"}, std::pair{o.curves.has_value(), "--curves"},
              std::pair{o.max_k.has_value(), "--max-k"}, std::pair{o.nbhd != TOVI_NEAR, "--neighbours"},
              std::pair{o.items.file.has_value(), "--items"}, std::pair{o.items.sample.has_value(), "--sample"}})
            if (given) throw Refusal(std::string(option) + " does not go with --report, whose page is over every item at one k");
        // Repeats the limit of the --shepard branch, which a report never reaches: the two options
        // together are refused by the loop above.
        if (o.max_pairs && *o.max_pairs > tovi_shepard_most_pairs())
            throw Refusal("--max-pairs " + std::to_string(*o.max_pairs) + " is more than Spearman's rho can hold (" +
                          std::to_string(tovi_shepard_most_pairs()) + ")");
        // Leaves before the rules below, the first of which would refuse --labels for lack of
        // --quality although a report may have labels.
        return o;
    }
    // Reports have returned by now, so --quality is the only mode left that takes labels. This
    // also refuses --labels with --shepard.
    if (!o.quality && o.labels) throw Refusal("--labels goes with --quality");
    if (o.quality && o.nbhd != TOVI_NEAR) throw Refusal("--quality takes near neighbours only; drop --neighbours");
    // The curves divide sums over every item; a subset's would be no curve,
    // so a subset gets its per-item rows only.
    if (o.quality && o.items.file) {
        // Applies to --items only. With --sample the same three options are allowed, since a
        // random draw can estimate sums over every item and a hand-picked list cannot.
        for (const auto &[given, option] : {std::pair{o.curves.has_value(), "--curves"},
                                            std::pair{o.max_k.has_value(), "--max-k"},
                                            std::pair{o.summary, "--summary"}})
            if (given)
                throw Refusal(std::string(option) + " shows the curves, which are sums over every item: with "
                              "--items, --quality writes the listed items' rows only (--sample M estimates them); "
                              "drop one of them");
    }
    // --sample with the curves estimates them from the sample, with
    // standard errors; the neighbourhood hit has no such estimate.
    if (o.quality && o.items.sample && o.labels && (o.curves || o.max_k || o.summary))
        throw Refusal("--labels does not go with curves estimated from --sample: drop one of them");
    // At this point there is a reference and at least one embedding. sizes may still be empty and
    // jobs may be 0, both meaning that the default applies.
    return o;
}

// One raw string, printed exactly as laid out here, line breaks included. A closing parenthesis
// directly followed by a double quote would end it early. Nothing ties the text to the option
// chain in parse_options, so a new option or a changed default has to be entered in both places.
std::string help_text() {
    return R"(Usage: tovi [options] REFERENCE EMBEDDING...

Scores, item by item, how well each EMBEDDING keeps the neighbourhoods of
REFERENCE: the mean absolute difference between an item's ranks of its
neighbours in the two. 0 means kept exactly; larger means reordered more.

Files hold one row per item, all with the same number of items, as CSV, TSV,
semicolon- or white-space-separated text (detected), with an optional header
row and an optional first column of item names (detected). NA, nan, empty
fields and -1e20 are missing coordinates; infinite values are refused. When
both files name their items, rows are matched by name: the same names in
another order are refused unless --align is given. When only one does, rows
are paired by position, with a warning; --align then refuses. A matrix's
header row labels its columns, which are matched to its rows by name.

Options:
  --metric euclidean|sqeuclidean|correlation|inner|cosine|manhattan|chebyshev
                      the reference's dissimilarity (default euclidean,
                      which ranks as the squared distance)
  --embedding-metric M
                      the embeddings' (default: that of --metric)
  --precomputed reference|embeddings|both
                      those files are square matrices of dissimilarities,
                      row i holding item i's to every item (with or without
                      a names column and header row; every entry given)
  --neighbours near|far|both
                      which neighbourhood counts (default near; --neighbors
                      is the same)
  --k K,K,...         neighbourhood sizes as counts of neighbours
  --fractions F,...   neighbourhood sizes as fractions of the items
                      (the default is --k 10, or n-1 with fewer than 11 items;
                      both options may be given and repeated, each size once)
  --output FILE, -o   write there instead of standard output: a file is
                      replaced whole when done (through a symbolic link,
                      its target), a device or FIFO written directly, - is
                      standard output; an input, another output or a
                      read-only file is refused
  --align             put the rows (and a matrix's columns) of a named
                      embedding into the order of the reference's names;
                      refused when a file has no item names
  --summary           print mean, median and NaN count per size and
                      embedding instead of the per-item scores
  --sep comma|tab|semicolon|whitespace
                      how fields are separated (default: detected)
  --header, --no-header, --names, --no-names
                      whether the first row is a header and the first column
                      holds item names (default: detected)
  --module PATH       the tovi.so to load (else $TOVI_MODULE, else the one
                      next to this program or in its installation's lib dir)
  --jobs N, -j        threads (default: one per usable core; -1 all of
                      them, -2 all but one, and so on; at most one per core
                      and item), on one call of the tovi_ext.so beside
                      tovi.so for all the embeddings; the results are the
                      same for every N
  --items FILE        score only the items FILE lists, one a line: names of
                      the reference's names column, or 1-based positions;
                      rows come out in the file's order
  --sample M          score M items drawn at random (reported in item
  --seed S            order); the same S draws the same items (default 1)
  --progress          show items done, rate and time left on standard error
                      even when it is not a terminal
  --quality           instead of the score, the quality measures (needs
                      tovi_ext.so beside tovi.so): per item and size k,
                      trustworthiness, continuity, q_nx, rank_error and
                      tied columns (umap.csv:trustworthiness:k=10), and a
                      warning where ties at a size's edge decide items'
                      neighbourhoods; with --summary, T, C and R_NX at
                      each k, the AUC, mean R_NX, K_max, Q_local and
                      Q_global;
                      with --items or --sample, those items' rows only;
                      with --sample and --curves, --max-k or --summary,
                      also the curves and figures estimated from the
                      sample, with standard errors (the _se columns; the
                      curves of every item with --sample n)
  --curves FILE       with --quality, also write the curves: K and
                      trustworthiness, continuity, q_nx, r_nx, lcmc,
                      mrre_false and mrre_lost per embedding, for every K; replaced together with the
                      --output file, only when both are complete
  --max-k N           with --quality, curves for K = 1 .. N only (no AUC)
  --shepard           instead of the score, the Shepard diagram's figures
                      over every pair i < j of items (needs tovi_ext.so):
                      one CSV row per embedding with normalized_stress
                      (sum (d_X - d_Y)^2 / sum d_X^2), scale_normalized_stress
                      (the same after the best scale of d_Y), scale,
                      pearson_r, spearman_rho (mean ranks for ties) and the
                      pairs used; euclidean is the distance, correlation
                      1 - r; pairs with a NaN or infinite dissimilarity are
                      left out (with a note)
  --max-pairs N       with --shepard or --report, spearman_rho over every
                      pair when there are at most N (default 50000000; 0
                      skips it), else over a sample of about N pairs drawn
                      with --seed S (default 0), the same in every host
  --labels FILE       with --quality or --report, also the neighbourhood
                      hit: of each item's k nearest, the share in its own
                      class, in the embedding and in the reference (columns
                      neighbourhood_hit and neighbourhood_hit_reference);
                      FILE holds a label per line in the items' order, or
                      name,label lines matched to the reference's names;
                      NA or an empty field: no label (left out, and never
                      a neighbour's hit)
  --report FILE       instead of the score, one self-contained HTML page of
                      every embedding (needs tovi_ext.so): the summary
                      table (T, C and R_NX at k, the AUC, K_max, Q_local,
                      Q_global, the MRRE, the Shepard figures; the
                      neighbourhood hit with --labels), the curves, a map
                      per embedding coloured by a per-item measure where a
                      click marks an item's k nearest in the reference and
                      in the embedding, and the Shepard diagram; one size
                      (--k K, default 10); --max-pairs and --seed as for
                      --shepard; written whole, never over an input
  --plotly-js FILE    with --report, the copy of plotly.js the page carries
                      (else $TOVI_PLOTLY_JS, else Debian's python3-plotly
                      or r-cran-plotly copy)
  --quiet, -q         say nothing on standard error but refusals: neither
                      what was read, nor warnings, nor long runs' progress
  --help, -h; --version

Output: CSV with one row per item (its name or 1-based index) and one column
per embedding and size, labelled like umap.csv:k=10; NaN is written NA.
Exit status: 0 on success, 2 when the input or the options are refused,
3 when the module could not get working memory (no output is written).
)";
}

}  // namespace tovi_cli
