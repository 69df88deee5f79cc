// A call of the extension module on a thread of its own while R's thread
// watches it: for R's interrupt (which sets the call's cancel flag) and, if
// asked, a progress bar of the items done out of nrow.
#pragma once

#include <functional>

#include "tovi_ext.h"

enum class Outcome { done, interrupted };

// Runs entry(request with a cancel flag and a done counter of its own) and
// returns its status. R's API is entered from this thread only, inside
// R_ToplevelExec, so no R error jumps over the C++ frames.
int run_watched(const tovi_request &request, long long nrow, bool progress, Outcome &outcome,
                const std::function<int(const tovi_request &)> &entry);
