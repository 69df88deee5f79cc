/* Calls qtovi on four points, once with an unchanged copy (every score 0)
 * and once with two points swapped (scores above 0), and prints the second. */
#include <stdio.h>

#include "tovi.h"

#ifdef LOAD_MODULE
#include <dlfcn.h>
#endif

int main(void) {
#ifdef LOAD_MODULE
    void *module = dlopen(LOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
    qtovi_fn *call = module ? (qtovi_fn *)dlsym(module, "qtovi") : NULL;
    if (!call) {
        fprintf(stderr, "cannot load %s\n", LOAD_MODULE);
        return 1;
    }
#else
    qtovi_fn *call = qtovi;
#endif
    const double x[4] = {0, 1, 3, 7}, swapped[4] = {1, 0, 3, 7}, frac[1] = {0.5};
    const int n = 4, d = 1, nfrac = 1, metric = 1, nbhd = 1, complete = 1;
    double same[4] = {0}, moved[4] = {0};
    call(x, x, &n, &d, &d, frac, &nfrac, &metric, &nbhd, &complete, same);
    call(x, swapped, &n, &d, &d, frac, &nfrac, &metric, &nbhd, &complete, moved);
    for (int j = 0; j < n; ++j) {
        if (same[j] != 0) return 2;
        printf("%.17g\n", moved[j]);
    }
    return 0;
}
