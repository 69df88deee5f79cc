// R's side of the extension entry: tovi_score on threads of its own, for
// every item or a list of them, with R's interrupt and a progress bar.
//
// R's API must only be entered from R's thread, and never while a C++ object
// with a destructor is live on the stack (an R error jumps over it). So the
// call runs on a std::thread that touches plain arrays only, this thread
// waits for it in short steps, checking for an interrupt (through
// R_ToplevelExec, which catches the jump) and drawing the bar, and every R
// error is raised after the C++ scope has closed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <R_ext/Utils.h>
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "tovi_ext.h"
#include "watch.h"

// R's handler of a user interrupt, declared for devices in
// R_ext/GraphicsDevice.h (which needs the whole graphics engine around it).
extern "C" void Rf_onintr(void);

namespace {

void check_interrupt(void *) { R_CheckUserInterrupt(); }

// True when the user has asked R to stop; the request is taken here.
bool interrupted() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

// utils::txtProgressBar(style = 3)'s look, drawn on R's console.
void draw_bar(long long done, long long total) {
    constexpr int width = 40;
    const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(share * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[width] = '\0';
    REprintf("\r  |%s| %3d%%", bar, static_cast<int>(share * 100.0));
}


}  // namespace

void signal_interrupt() { Rf_onintr(); }

// For the .C routine of the quality measures, which cannot jump: its R code
// calls this when the routine reports the interrupt.
extern "C" SEXP tovi_r_interrupt() {
    signal_interrupt();
    return R_NilValue;
}

int run_watched(const tovi_request &request, long long nrow, bool progress, Outcome &outcome,
                const std::function<int(const tovi_request &)> &entry) {
    int status = TOVI_INVALID;
    int cancel = 0;
    long long done = 0;
    tovi_request q = request;
    q.cancel = &cancel;
    q.done = &done;
    outcome = Outcome::done;
    std::mutex m;
    std::condition_variable ended;
    bool finished = false;
    auto body = [&] {
        const int s = entry(q);
        std::lock_guard<std::mutex> lock(m);
        status = s;
        finished = true;
        ended.notify_one();
    };
    std::thread call;
    try {
        call = std::thread(body);
    } catch (...) {
        body();  // no thread to be had: here, without the interrupt
        return status;
    }
    if (progress) draw_bar(0, nrow);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m);
            if (ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) break;
        }
        if (outcome == Outcome::done && interrupted()) {
            outcome = Outcome::interrupted;
            __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
        }
        if (progress) draw_bar(std::atomic_ref<long long>(done).load(std::memory_order_relaxed), nrow);
    }
    call.join();
    if (progress) {
        draw_bar(done, nrow);
        REprintf("\n");
    }
    return status;
}

// Each side: its values (coordinates with missing ones as -1e20, or a
// matrix of dissimilarities), layout, dim and metric as tovi_ext.h has
// them; nitem, complete, frac and nbhd as qtovi's; items: NULL or 1-based
// positions; threads: at least 1; progress: TRUE to draw a bar. Returns the
// rows x fractions matrix.
extern "C" SEXP tovi_r_score(SEXP xvalues, SEXP xlayout, SEXP xdim, SEXP xmetric, SEXP yvalues, SEXP ylayout,
                             SEXP ydim, SEXP ymetric, SEXP nitem, SEXP complete, SEXP frac, SEXP nbhd, SEXP items,
                             SEXP threads, SEXP progress) {
    const int n = Rf_asInteger(nitem);
    const int nfrac = static_cast<int>(Rf_xlength(frac));
    SEXP listed = R_NilValue;
    int nprotect = 0;
    if (!Rf_isNull(items)) {
        listed = PROTECT(Rf_allocVector(INTSXP, Rf_xlength(items)));
        ++nprotect;
        for (R_xlen_t r = 0; r < Rf_xlength(items); ++r) INTEGER(listed)[r] = INTEGER(items)[r] - 1;
    }
    const int nrow = Rf_isNull(listed) ? n : static_cast<int>(Rf_xlength(listed));
    SEXP score = PROTECT(Rf_allocMatrix(REALSXP, nrow, nfrac));
    ++nprotect;

    tovi_request q{};
    q.nitem = n;
    q.x = {REAL(xvalues), Rf_asInteger(xlayout), Rf_asInteger(xdim), Rf_asInteger(xmetric)};
    q.y = {REAL(yvalues), Rf_asInteger(ylayout), Rf_asInteger(ydim), Rf_asInteger(ymetric)};
    q.complete = Rf_asInteger(complete);
    if (!Rf_isNull(listed)) {
        q.items = INTEGER(listed);
        q.nlisted = nrow;
    }
    // R has chosen the count by the contract's thread rule (tovi_thread_count).
    q.threads = std::max(1, Rf_asInteger(threads));
    Outcome outcome = Outcome::done;
    const double *fractions = REAL(frac);
    const int neighbours = Rf_asInteger(nbhd);
    double *cells = REAL(score);
    const int status = run_watched(q, nrow, Rf_asLogical(progress) == TRUE, outcome, [&](const tovi_request &r) {
        return tovi_score(&r, fractions, nfrac, neighbours, cells);
    });
    UNPROTECT(nprotect);
    if (outcome == Outcome::interrupted) {
        signal_interrupt();
        Rf_error("tovi: interrupted; the computation was stopped");
    }
    if (status != TOVI_OK) Rf_error("tovi: %s", tovi_status_text(status));
    return score;
}
