/* A stand-in for tovi_ext.so whose scoring entry never gets working memory:
 * what the tool does then, without exhausting the machine's. */
#include "tovi_ext.h"

int tovi_score(const tovi_request *request, const double *frac, int nfrac, int nbhd, double *score) {
    (void)request, (void)frac, (void)nfrac, (void)nbhd, (void)score;
    return TOVI_NO_MEMORY;
}

const char *tovi_status_text(int status) {
    return status == TOVI_NO_MEMORY ? "working memory could not be obtained" : "other";
}
