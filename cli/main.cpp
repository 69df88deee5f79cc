// tovi [options] REFERENCE EMBEDDING...: scores every embedding against the
// same reference, in one pass of the extension module over the items for
// the embeddings that share a missing-value mode, on threads of its own.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <thread>

#include "error.h"
#include "ext_scoring.h"
#include "inputs.h"
#include "item_choice.h"
#include "module_loader.h"
#include "options.h"
#include "output_file.h"
#include "pairing.h"
#include "precomputed.h"
#include "page_mode.h"
#include "plotting_script.h"
#include "quality_mode.h"
#include "shepard_mode.h"
#include "report.h"
#include "sizes.h"
#include "table_reader.h"
#include "tovi_ext.h"

#ifndef TOVI_VERSION
// Must be a string literal, since --version joins it to "tovi " at compile time.
#define TOVI_VERSION "unknown"
#endif

namespace {

using namespace tovi_cli;

// The call gives no progress, so for inputs that take seconds (the work
// grows as n^2 log n) say what it is doing.
constexpr long long announce_from_items = 5000;

// Describes the metrics and neighbourhood for the progress lines and the summary. Equal names are
// given once, so two precomputed sides read "precomputed metric, ". nbhd has to be 1, 2 or 3, as
// it indexes the three kinds from 1.
std::string setting(const Options &o) {
    static const char *kinds[] = {"near", "far", "near or far"};
    const std::string x = o.reference_precomputed ? "precomputed" : metric_name(o.metric);
    const std::string y = o.embeddings_precomputed ? "precomputed" : metric_name(o.embeddings_metric());
    return (x == y ? x + " metric, " : x + " / " + y + " metrics, ") + kinds[o.nbhd - 1] + " neighbours";
}

// The files that the run reads, and those it writes (standard output for
// the results without --output), each with the option that names it.
std::vector<NamedFile> inputs_of(const Options &o) {
    std::vector<NamedFile> files{{"REFERENCE", o.reference}};
    for (const std::string &path : o.embeddings) files.push_back({"EMBEDDING", path});
    if (o.items.file) files.push_back({"--items", *o.items.file});
    if (o.labels) files.push_back({"--labels", *o.labels});
    // TOVI_MODULE counts only without --module and when not empty, the same precedence as in
    // load_module, so the file checked is the one that would be loaded.
    if (o.module) files.push_back({"--module", *o.module});
    else if (const char *env = std::getenv("TOVI_MODULE"); env && *env) files.push_back({"TOVI_MODULE", env});
    return files;
}

std::vector<NamedFile> outputs_of(const Options &o) {
    // A report is the run's single output, so --output and --curves add nothing here. Otherwise
    // "-" stands for standard output.
    if (o.report) return {{"--report", *o.report}};
    std::vector<NamedFile> files{{o.output ? "--output" : "the results (no --output)", o.output.value_or("-")}};
    if (o.curves) files.push_back({"--curves", *o.curves});
    return files;
}

// A file's whole text (plotly.js).
std::string read_whole(const std::string &path) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) throw Refusal("cannot read " + path);
    std::string text;
    char buffer[1 << 16];
    // fread gives 0 at the end of the file and on an error alike, so ferror is asked afterwards,
    // and before fclose ends the stream's life.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) throw Refusal("cannot read " + path);
    return text;
}

// Progress when asked for, or on a terminal for runs that take a while;
// the same for the score and the quality measures.
bool show_progress(const Options &o, long long nrow) {
    // On a terminal the threshold is 5000 / 5 = 1000 items. --quiet wins over --progress, and
    // --progress works without a terminal and for small inputs.
    return !o.quiet && (o.progress || (isatty(STDERR_FILENO) && nrow >= announce_from_items / 5));
}

// Reads and checks all tables first, then takes one of four branches: --shepard, --report,
// --quality, or plain scoring when none of these is set. Each branch loads the module, prints the
// gathered notes, writes to the output file and commits it last. Failures leave as exceptions,
// which main turns into exit statuses.
int run(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::puts("tovi " TOVI_VERSION);
        return 0;
    }
    // Done before any file is opened, so a path given twice is refused at once.
    const std::vector<std::string> labels = embedding_labels(o.embeddings);
    // The report page carries a copy of plotly.js, which the run reads.
    std::vector<NamedFile> inputs = inputs_of(o);
    std::optional<std::string> plotly_js;
    if (o.report) {
        plotly_js = plotly_js_path(o.plotly_js);
        inputs.push_back({o.plotly_js ? "--plotly-js" : "plotly.js", *plotly_js});
    }
    // Every file the run names is checked, and the outputs' temporary files
    // made, before anything is read.
    check_distinct(outputs_of(o), inputs);
    // Each branch calls commit_all only after its last write, so an exception before that point
    // leaves the outputs uncommitted.
    OutputFile file(o.report ? *o.report : o.output.value_or("-"));
    std::optional<OutputFile> curves;
    if (o.curves) curves.emplace(*o.curves);

    // Everything is checked before anything is said, so that a refusal is
    // the one line on standard error.
    std::vector<std::string> notes;
    // The item limit of the run is checked as the rows arrive.
    ReadPurpose purpose;
    // Only --quality sets the limit here; the other modes keep ReadPurpose's defaults.
    if (o.quality) {
        purpose.max_items = tovi_quality_max_items();
        purpose.max_items_why = "--quality keeps its sums exact for at most " +
                                std::to_string(tovi_quality_max_items()) + " items";
    }
    // Reads one table and adds its notes in a fixed order: the description first, then the
    // warnings. The text in which must be exactly "reference" for the reference, as it decides
    // which option the metric warnings name.
    auto read = [&](const std::string &path, bool precomputed, int metric, const char *which) {
        // A copy, so that the matrix flag of one side does not carry over to the next file read.
        ReadPurpose side = purpose;
        side.matrix = precomputed;
        Table t = read_table(path, o.read, side);
        if (!precomputed) {
            notes.push_back(describe(path, t));
            const char *option = std::string(which) == "reference" ? "--metric" : "--embedding-metric";
            if (std::string w = id_column_warning(path, t); !w.empty()) notes.push_back(std::move(w));
            for (std::string &w : check_metric(metric, path, t, option)) notes.push_back(std::move(w));
            if (std::string w = matrix_hint(t, path, which); !w.empty()) notes.push_back(std::move(w));
        } else {
            // A matrix's columns in its rows' order, by their labels; its
            // header names the items where no first column does.
            const bool names_from_header = t.names.empty() && !t.column_labels.empty();
            // The flag above is taken before this call, because afterwards the table may already
            // have names that came from its header.
            label_matrix(t, path);
            notes.push_back(describe(path, t, names_from_header));
            if (std::string w = similarity_hint(t, path); !w.empty()) notes.push_back(std::move(w));
        }
        return t;
    };
    // Read before the embeddings, whose row counts and names are held against it.
    const Table reference = read(o.reference, o.reference_precomputed, o.metric, "reference");
    std::vector<Table> embeddings;
    for (const std::string &path : o.embeddings) {
        embeddings.push_back(read(path, o.embeddings_precomputed, o.embeddings_metric(), "embeddings"));
        // The counts must agree before items are paired: row i of an embedding is compared with
        // row i of the reference.
        if (embeddings.back().rows != reference.rows)
            throw Refusal(path + " has " + std::to_string(embeddings.back().rows) + " items, " + o.reference +
                          " has " + std::to_string(reference.rows));
        if (std::string w = pair_items(reference, o.reference, embeddings.back(), path, o.align,
                                       o.reference_precomputed, o.embeddings_precomputed);
            !w.empty())
            notes.push_back(std::move(w));
        // Applies only when both sides are coordinates, as a precomputed matrix is not compared by
        // a metric of its own.
        if (!o.reference_precomputed && !o.embeddings_precomputed)
            check_missing_metric(o.metric, reference, o.reference, o.embeddings_metric(), embeddings.back(), path);
    }
    if (o.shepard) {
        const Module module = load_module(o.module);
        // A job count of 0 is passed on as -1, and the row count is raised to at least 1 so that
        // an empty table does not give a cap of 0.
        const int jobs = static_cast<int>(tovi_thread_count(o.jobs ? o.jobs : -1, tovi_usable_cores(),
                                                            std::max(reference.rows, 1LL)));
        // Printed after the module has loaded, so a refusal to load it is still the only line on
        // standard error.
        if (!o.quiet)
            for (const std::string &note : notes) std::fprintf(stderr, "tovi: %s\n", note.c_str());
        run_shepard(o, reference, embeddings, module, jobs, show_progress(o, reference.rows), file.stream());
        commit_all({&file, nullptr});
        return 0;
    }
    if (o.report) {
        const Module module = load_module(o.module);
        std::optional<ClassLabels> classes;
        if (o.labels) {
            classes = read_class_labels(*o.labels, reference, o.reference);
            // With 10 items of which 8 are labelled, the warning says 2 of 10. It is added before
            // the notes are printed below.
            if (classes->labelled < reference.rows)
                notes.push_back("warning: " + *o.labels + ": " + std::to_string(reference.rows - classes->labelled) +
                                " of " + std::to_string(reference.rows) +
                                " items have no label: the neighbourhood hit leaves them out (they count as no "
                                "one's hit, and their own hits are NA)");
        }
        const int jobs = static_cast<int>(tovi_thread_count(o.jobs ? o.jobs : -1, tovi_usable_cores(),
                                                            std::max(reference.rows, 1LL)));
        if (!o.quiet)
            for (const std::string &note : notes) std::fprintf(stderr, "tovi: %s\n", note.c_str());
        // plotly_js was set above under the same o.report condition, so it holds a path here.
        const std::string script = read_whole(*plotly_js);
        const std::string page = report_page(o, reference, embeddings, module, jobs, show_progress(o, reference.rows),
                                             classes ? &*classes : nullptr, script);
        // A short write throws before commit_all, so a truncated page is not committed.
        if (std::fwrite(page.data(), 1, page.size(), file.stream()) != page.size())
            throw Refusal("cannot write " + *o.report);
        commit_all({&file});
        return 0;
    }
    if (o.quality) {
        const Module module = load_module(o.module);
        // An empty optional means every item. Names and positions refer to the full reference
        // table, not to a subset.
        const std::optional<std::vector<int>> listed = choose_items(o.items, reference.rows, reference.names);
        std::optional<ClassLabels> classes;
        if (o.labels) {
            classes = read_class_labels(*o.labels, reference, o.reference);
            if (classes->labelled < reference.rows)
                notes.push_back("warning: " + *o.labels + ": " + std::to_string(reference.rows - classes->labelled) + " of " +
                                std::to_string(reference.rows) +
                                " items have no label: the neighbourhood hit leaves them out (they count as no "
                                "one's hit, and their own hits are NA)");
        }
        // The number of items scored, not the number read: it caps the threads and decides whether
        // progress is shown.
        const long long nrow = listed ? static_cast<long long>(listed->size()) : reference.rows;
        const int jobs = static_cast<int>(tovi_thread_count(o.jobs ? o.jobs : -1, tovi_usable_cores(),
                                                            std::max(nrow, 1LL)));
        if (!o.quiet)
            for (const std::string &note : notes) std::fprintf(stderr, "tovi: %s\n", note.c_str());
        run_quality(o, reference, embeddings, module, jobs, listed, show_progress(o, nrow), file.stream(),
                    curves ? curves->stream() : nullptr, classes ? &*classes : nullptr);
        // curves is optional, so its place in the list is null when --curves was not given.
        commit_all({&file, curves ? &*curves : nullptr});
        return 0;
    }
    // Sizes are resolved against all the reference's items, even when --items or --sample then
    // scores only some of them.
    const std::vector<Size> sizes = resolve_sizes(o.sizes, reference.rows);
    const Module module = load_module(o.module);

    std::vector<double> fractions;
    std::string size_list;
    // fractions keeps the order of sizes, which is also the order in which the writers receive the
    // columns' sizes.
    for (const Size &s : sizes) {
        fractions.push_back(s.fraction);
        size_list += (size_list.empty() ? "" : " ") + s.label;
    }
    // The module's routine takes its counts as pointers to int, so the table's wider counts are
    // narrowed once here.
    const int nitem = static_cast<int>(reference.rows), xdim = static_cast<int>(reference.cols),
              nfrac = static_cast<int>(fractions.size());
    const bool announce = !o.quiet && reference.rows >= announce_from_items;

    const std::optional<std::vector<int>> items = choose_items(o.items, reference.rows, reference.names);
    const long long nrow = items ? static_cast<long long>(items->size()) : reference.rows;

    // Every call goes through the extension module's tovi_score, which runs
    // on threads of its own, scores a list of items and says when it has no
    // result. Without that module one plain qtovi call per embedding is
    // still possible, on one thread, for every item.
    // Capped at the usable cores and at the rows: more threads only cost memory.
    int jobs = static_cast<int>(tovi_thread_count(o.jobs ? o.jobs : -1, tovi_usable_cores(), nrow));
    const ExtRoutines ext = load_ext_module(module);
    // Both sides are built from the reference table, the second with the embeddings' metric, so
    // there is one answer for the whole run rather than one for each embedding.
    const bool plain = !o.reference_precomputed && !o.embeddings_precomputed && qtovi_serves(
        side_of(reference, false, o.metric), side_of(reference, false, o.embeddings_metric()));
    if (!ext.score && !plain)
        throw Refusal("--metric, --embedding-metric and --precomputed beyond qtovi's own metrics need tovi_ext.so: " +
                      ext.why);
    // Without the extension only a plain run over all the items is left. A chosen list of items is
    // refused, and so is an explicit --jobs that still comes to more than one thread after the
    // cap. A thread count the user did not ask for drops to one, with a note only for runs large
    // enough to be announced.
    if (!ext.score) {
        if (items) throw Refusal(std::string(o.items.file ? "--items" : "--sample") + " needs tovi_ext.so: " + ext.why);
        if (o.jobs && jobs > 1)
            throw Refusal("--jobs " + std::to_string(o.jobs) + " needs tovi_ext.so: " + ext.why +
                          "; --jobs 1 uses tovi.so alone");
        if (announce && jobs > 1) notes.push_back(ext.why + ": scoring on one thread");
        jobs = 1;
    }
    const bool progress = show_progress(o, nrow);
    if (!o.quiet)
        for (const std::string &note : notes) std::fprintf(stderr, "tovi: %s\n", note.c_str());

    const int qtovi_metric = qtovi_code(o.metric);
    std::vector<Scored> results;
    // The job holds pointers to fractions and items, so both must outlive it and stay unchanged
    // until the scoring is done.
    auto job_of = [&](const Table &y, int complete) {
        return ScoreJob{side_of(reference, o.reference_precomputed, o.metric),
                        side_of(y, o.embeddings_precomputed, o.embeddings_metric()), nitem, o.nbhd, complete,
                        &fractions, items ? &*items : nullptr, jobs, progress};
    };
    auto announce_one = [&](std::size_t e, int complete) {
        std::fprintf(stderr, "tovi: %s against %s: %lld of %d items, %d -> %lld dimensions, %s, sizes %s%s, %d thread%s ...\n",
                     o.embeddings[e].c_str(), o.reference.c_str(), nrow, nitem, xdim, embeddings[e].cols,
                     setting(o).c_str(), size_list.c_str(), complete ? "" : ", with missing values", jobs,
                     jobs == 1 ? "" : "s");
    };
    if (ext.score && ext.score_embeddings) {
        // The embeddings that share the missing-value mode in one pass over
        // the items, the reference's side of each made once for all.
        results.resize(embeddings.size());
        std::vector<bool> scored(embeddings.size(), false);
        // Each round takes the first embedding not yet scored and gathers the later ones of the
        // same mode. With a complete reference and embeddings A complete, B with gaps and C
        // complete, the first round scores A and C and the second B. A reference with missing
        // values puts all of them in one group.
        for (std::size_t e0 = 0; e0 < embeddings.size(); ++e0) {
            if (scored[e0]) continue;
            // 1 only when neither table has a missing value; a gap on either side sets the mode
            // for the pair.
            const int complete = reference.has_missing || embeddings[e0].has_missing ? 0 : 1;
            std::vector<std::size_t> group;
            std::vector<ScoreJob> group_jobs;
            for (std::size_t e = e0; e < embeddings.size(); ++e)
                if (!scored[e] && (reference.has_missing || embeddings[e].has_missing ? 0 : 1) == complete) {
                    // group[g] and group_jobs[g] describe the same embedding, and the results are
                    // matched back through that index.
                    group.push_back(e);
                    group_jobs.push_back(job_of(embeddings[e], complete));
                    scored[e] = true;
                    if (announce) announce_one(e, complete);
                }
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::vector<double>> scores;
            const int status = score_many_with_ext(ext, group_jobs, scores);
            // Running out of memory is no fault of the input, so it leaves as NoResult and gets a
            // different exit status from a refused call.
            if (status == TOVI_NO_MEMORY)
                throw NoResult(std::string("cannot score ") + o.embeddings[e0] + ": " + ext.status_text(status));
            if (status != TOVI_OK) throw Refusal(std::string("the module refused the call: ") + ext.status_text(status));
            if (announce)
                std::fprintf(stderr, "tovi: done in %.1f s\n",
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // Results go to the slot of the embedding's original index, so the output follows the
            // command line even when the groups were scored in another order.
            for (std::size_t g = 0; g < group.size(); ++g)
                results[group[g]] = Scored{labels[group[g]], std::move(scores[g])};
        }
    }
    // Runs only when the grouped pass did not. That pass leaves results at full size, which makes
    // the condition false at once; otherwise results starts empty and grows by one each round.
    for (std::size_t e = 0; e < embeddings.size() && results.size() < embeddings.size(); ++e) {
        const Table &y = embeddings[e];
        const int ydim = static_cast<int>(y.cols);
        const int complete = reference.has_missing || y.has_missing ? 0 : 1;
        // One value for each scored row and size: 200 rows at 3 sizes need 600. The routines write
        // into this buffer, so it must have its full length before the call.
        Scored r{labels[e], std::vector<double>(static_cast<std::size_t>(nrow) * fractions.size(), 0.0)};
        if (announce)
            std::fprintf(stderr, "tovi: %s against %s: %lld of %d items, %d -> %d dimensions, %s, sizes %s%s, %d thread%s ...\n",
                         o.embeddings[e].c_str(), o.reference.c_str(), nrow, nitem, xdim, ydim, setting(o).c_str(),
                         size_list.c_str(), complete ? "" : ", with missing values", jobs, jobs == 1 ? "" : "s");
        const auto start = std::chrono::steady_clock::now();
        if (ext.score) {
            const ScoreJob job{side_of(reference, o.reference_precomputed, o.metric),
                               side_of(y, o.embeddings_precomputed, o.embeddings_metric()), nitem, o.nbhd, complete,
                               &fractions, items ? &*items : nullptr, jobs, progress};
            const int status = score_with_ext(ext, job, r.score);
            if (status == TOVI_NO_MEMORY)
                throw NoResult(std::string("cannot score ") + o.embeddings[e] + ": " + ext.status_text(status));
            if (status != TOVI_OK) throw Refusal(std::string("the module refused the call: ") + ext.status_text(status));
        } else {
            // Reached only without the extension, where a list of items was refused above. So nrow
            // equals nitem, and the buffer fits a result for every item.
            module.qtovi(reference.values.data(), y.values.data(), &nitem, &xdim, &ydim, fractions.data(), &nfrac,
                         &qtovi_metric, &o.nbhd, &complete, r.score.data());
        }
        if (announce)
            std::fprintf(stderr, "tovi: done in %.1f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        results.push_back(std::move(r));
    }

    // The rows of a list of items are named by the reference's names, or
    // by their 1-based positions.
    std::vector<std::string> row_names = reference.names;
    // Rows follow the order of the list: positions 4 and 0 of a reference without names are
    // labelled "5" and "1". Without a list the names are passed as they are, possibly empty.
    if (items) {
        row_names.clear();
        for (int j : *items)
            row_names.push_back(reference.names.empty() ? std::to_string(j + 1)
                                                  : reference.names[static_cast<std::size_t>(j)]);
    }

    if (o.summary)
        write_summary(file.stream(), nrow, setting(o), sizes, results);
    else
        write_csv(file.stream(), nrow, row_names, reference.names_label, sizes, results);
    // Comes after the last write, since this is what makes the output final.
    commit_all({&file});
    return 0;
}

}  // namespace

// Turns the outcome into an exit status. A Refusal prints its message and falls through to the
// last return, while NoResult and lack of memory share a status of their own, so scripts can tell
// a rejected run from one that could not be finished.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const Refusal &r) {
        std::fprintf(stderr, "tovi: %s\n", r.what());
    } catch (const NoResult &r) {
        std::fprintf(stderr, "tovi: %s\n", r.what());
        return no_result_status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "tovi: out of memory\n");
        return no_result_status;
    }
    return refusal_status;
}
