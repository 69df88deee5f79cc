/* tovi_hosts.h: the rules every host applies before it calls the module.
 *
 * qtovi validates nothing, so each host checks and converts its input
 * itself; these are the rules they share, in one place for the C and C++
 * hosts (the command-line tool, the R package's glue). The Python package
 * keeps its own few lines, and tests/cases/host_rules.csv holds the cases
 * that the tests of all three hosts read, so that they cannot drift apart.
 * The metric codes are those of tovi_ext.h.
 *
 * Header only, C or C++, no state. */
#ifndef TOVI_HOSTS_H
#define TOVI_HOSTS_H

#include <math.h>

#if defined(__linux__)
#include <sched.h>
#endif
#include <unistd.h>

/* The coordinate value that marks a missing coordinate when complete is 0.
 * Hosts write it wherever their own input says "missing" (NA, NaN, an
 * empty field), and read a value already holding it as missing too. */
#define TOVI_MISSING_CODE (-1e20)
/* The module's test: |v - code| below this. No other double lies that near. */
#define TOVI_MISSING_TOL 1e-12

/* Which neighbours count (qtovi's nbhd). */
enum {
    TOVI_NEAR = 1,        /* the t nearest, the item itself excluded */
    TOVI_FAR = 2,         /* the t farthest */
    TOVI_NEAR_OR_FAR = 3  /* either window */
};

/* The ranking's work stack holds rows of fewer items, and ends the process
 * when a longer row overflows it: hosts refuse more, before the call. */
#define TOVI_MAX_ITEMS 268435455 /* 2^28 - 1 */

/* The neighbour count when the caller names no size. */
#define TOVI_DEFAULT_K 10

#ifdef __cplusplus
extern "C" {
#endif

static inline int tovi_is_missing(double v) { return fabs(v - TOVI_MISSING_CODE) < TOVI_MISSING_TOL; }

/* min(10, n - 1): the default still works for a handful of items. */
static inline long long tovi_default_k(long long nitem) {
    return nitem - 1 < TOVI_DEFAULT_K ? nitem - 1 : TOVI_DEFAULT_K;
}

/* The neighbours that the module takes for a fraction f of n items:
 * trunc(n * f), the product rounded to double first, as the module does.
 * 0 for a negative or NaN product; a product beyond any count is held at
 * 9.2e18, which is more than any data set's items. */
static inline long long tovi_neighbours(double fraction, long long nitem) {
    const double t = (double)nitem * fraction;
    if (!(t >= 0)) return 0;
    return t < 9.2e18 ? (long long)t : 9200000000000000000LL;
}

/* A size is usable when it takes 1 to n - 1 neighbours: none leaves every
 * score NaN, and n would take the item itself among its neighbours. */
static inline int tovi_size_ok(long long neighbours, long long nitem) {
    return neighbours >= 1 && neighbours <= nitem - 1;
}

/* The fraction passed for a count k of n items: the smallest double f from
 * k / n upwards with n * f >= k. k / n is rounded, and n times it can land
 * one unit below k (100 * (29 / 100) is 28.999999999999996), which the
 * module would truncate to k - 1. */
static inline double tovi_count_to_fraction(long long k, long long nitem) {
    const double want = (double)k, n = (double)nitem;
    double f = want / n;
    while (n * f < want) f = nextafter(f, INFINITY);
    return f;
}

/* The threads for a request, as scikit-learn's n_jobs reads it: a positive
 * count is that many; -1 every usable core; -k all but k - 1 of them (at
 * least one). The result is capped at the usable cores, since more threads
 * only share them and each costs memory, and at the items, since a thread
 * takes whole items. 0 asks for no threads: the result is 0, which hosts
 * refuse. */
static inline long long tovi_thread_count(long long requested, long long usable, long long nitem) {
    long long threads;
    if (requested == 0) return 0;
    if (usable < 1) usable = 1;
    threads = requested > 0 ? requested : usable + 1 + requested;
    if (threads < 1) threads = 1;
    if (threads > usable) threads = usable;
    if (threads > nitem) threads = nitem;
    return threads < 1 ? 1 : threads;
}

/* The cores this process may run on, which a CPU mask (taskset, a
 * container's quota) may make fewer than the machine has. */
static inline long long tovi_usable_cores(void) {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? online : 1;
    }
}

#ifdef __cplusplus
}
#endif

#endif
