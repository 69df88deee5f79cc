/*
 * Turns score jobs into module requests, has the module check them, and runs its entries with an
 * optional progress line. Both scoring functions take the same path: checked_request fills q, then
 * run_with_progress attaches a counter to q and makes the call through a closure over that same q.
 * A broken rule leaves as a Refusal, while lack of memory in the check and the outcome of the call
 * come back as a status. Requests point into the jobs' own data, so the jobs must outlive the
 * call.
 */
#include "ext_scoring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "error.h"

namespace tovi_cli {

namespace {

void show(long long done, long long total, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    // No time left is given at rate 0, which would divide by zero. With 2000 of 20000 items done
    // in 10 s, the rate is 200 and 90 s are left. The trailing blanks cover the end of a longer
    // line shown before.
    if (rate > 0)
        std::fprintf(stderr, "\rtovi: %lld/%lld items, %.1f items/s, %.0f s left   ", done, total, rate,
                     static_cast<double>(total - done) / rate);
    else
        std::fprintf(stderr, "\rtovi: %lld/%lld items   ", done, total);
    std::fflush(stderr);
}

}  // namespace

int run_with_progress(tovi_request &q, long long nrow, bool progress, const std::function<int()> &call) {
    // The counter lives in this frame, so q.done must not be used after the return.
    long long done = 0;
    q.done = &done;
    if (!progress) return call();

    // The call runs on a thread of its own; this one shows the count twice
    // a second until it ends.
    int status = TOVI_INVALID;
    std::mutex m;
    std::condition_variable ended;
    bool finished = false;
    std::thread worker([&] {
        const int s = call();
        // Status and flag change under the lock, so the waiting thread cannot see finished without
        // the status or miss the notification.
        std::lock_guard<std::mutex> lock(m);
        status = s;
        finished = true;
        ended.notify_one();
    });
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock<std::mutex> lock(m);
        // False means half a second passed without an end. Testing the flag also covers a call
        // that ended before the wait began. The count is read atomically because the call may
        // still be advancing it.
        while (!ended.wait_for(lock, std::chrono::milliseconds(500), [&] { return finished; }))
            show(std::atomic_ref<long long>(done).load(std::memory_order_relaxed), nrow,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // After the join nothing else writes done or status, so both can be read plainly.
    worker.join();
    show(done, nrow, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::fputc('\n', stderr);
    return status;
}

namespace {

// job's request, checked by the module's rules (a Refusal with their
// message); false for a check that ran out of memory.
bool checked_request(const ScoreJob &job, tovi_request &q) {
    const int nrow = job.items ? static_cast<int>(job.items->size()) : job.nitem;
    const int nfrac = static_cast<int>(job.fractions->size());
    // Clears what an earlier job left in q, since score_many_with_ext passes the same one
    // repeatedly.
    q = tovi_request{};
    q.nitem = job.nitem;
    q.x = job.x;
    q.y = job.y;
    q.complete = job.complete;
    if (job.items) {
        q.items = job.items->data();
        q.nlisted = nrow;
    }
    q.threads = job.threads;
    std::vector<long long> neighbours;
    // The check takes neighbour counts, not fractions, so each fraction is converted for this item
    // count first.
    for (double f : *job.fractions) neighbours.push_back(tovi_neighbours(f, job.nitem));
    const tovi_check check{TOVI_FOR_SCORE, neighbours.data(), nfrac, job.nbhd, 0};
    tovi_finding found{};
    if (const int verdict = tovi_check_request(&q, &check, &found); verdict != TOVI_OK) {
        if (verdict == TOVI_NO_MEMORY) return false;
        throw Refusal(found.message);
    }
    return true;
}

}  // namespace

int score_with_ext(const ExtRoutines &ext, const ScoreJob &job, std::vector<double> &score) {
    const int nrow = job.items ? static_cast<int>(job.items->size()) : job.nitem;
    const int nfrac = static_cast<int>(job.fractions->size());
    score.assign(static_cast<std::size_t>(nrow) * static_cast<std::size_t>(nfrac), 0.0);
    tovi_request q{};
    if (!checked_request(job, q)) return TOVI_NO_MEMORY;
    return run_with_progress(q, nrow, job.progress,
                             [&] { return ext.score(&q, job.fractions->data(), nfrac, job.nbhd, score.data()); });
}

int score_many_with_ext(const ExtRoutines &ext, const std::vector<ScoreJob> &jobs,
                        std::vector<std::vector<double>> &scores) {
    // jobs must not be empty; the first one supplies everything but the embeddings.
    const ScoreJob &first = jobs.front();
    const int nrow = first.items ? static_cast<int>(first.items->size()) : first.nitem;
    const int nfrac = static_cast<int>(first.fractions->size());
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(nfrac);
    tovi_request q{};
    std::vector<tovi_representation> sides;
    for (const ScoreJob &job : jobs) {
        if (!checked_request(job, q)) return TOVI_NO_MEMORY;
        sides.push_back(job.y);
    }
    // The loop left the last job's request in q, so the first job's is rebuilt for the call.
    checked_request(first, q);
    std::vector<double> blocks(cells * jobs.size(), 0.0);
    const int status = run_with_progress(q, nrow, first.progress, [&] {
        return ext.score_embeddings(&q, sides.data(), static_cast<int>(sides.size()), first.fractions->data(), nfrac,
                                    first.nbhd, blocks.data());
    });
    scores.resize(jobs.size());
    // Results lie job after job: with 100 rows and 2 fractions a job has 200 cells, and job 1
    // takes cells 200 to 399.
    for (std::size_t j = 0; j < jobs.size(); ++j)
        scores[j].assign(blocks.begin() + static_cast<std::ptrdiff_t>(j * cells),
                         blocks.begin() + static_cast<std::ptrdiff_t>((j + 1) * cells));
    return status;
}

}  // namespace tovi_cli
