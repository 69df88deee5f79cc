/* A complete host: loads tovi.so at run time, calls qtovi, prints the result.
 * Usage: minimal_host [path/to/tovi.so] */
#include <dlfcn.h>
#include <stdio.h>

#include "tovi.h"

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "./tovi.so";
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    qtovi_fn *call = (qtovi_fn *)dlsym(module, "qtovi");
    if (!call) {
        fprintf(stderr, "%s has no qtovi: %s\n", path, dlerror());
        return 1;
    }

    /* Eight points on a circle in 3-D (z = 0) and a 2-D view that swaps two of them. */
    enum { n = 8, xdim = 3, ydim = 2, nfrac = 2 };
    const double x[n * xdim] = {/* column x */ 1, 0.7, 0, -0.7, -1, -0.7, 0, 0.7,
                                /* column y */ 0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7,
                                /* column z */ 0, 0, 0, 0, 0, 0, 0, 0};
    const double y[n * ydim] = {1, 0.7, 0, -0.7, -1, -0.7, 0.7, 0,
                                0, 0.7, 1, 0.7, 0, -0.7, -0.7, -1};
    const double frac[nfrac] = {0.25, 0.5};
    const int nitem = n, xd = xdim, yd = ydim, nf = nfrac, metric = 1, nbhd = 1, complete = 1;
    double score[n * nfrac] = {0}; /* accumulated into: start from zero */

    call(x, y, &nitem, &xd, &yd, frac, &nf, &metric, &nbhd, &complete, score);

    printf("item  t=2     t=4\n");
    for (int j = 0; j < n; ++j) printf("%4d  %-6.3f  %-6.3f\n", j + 1, score[j], score[j + n]);
    dlclose(module);
    return 0;
}
