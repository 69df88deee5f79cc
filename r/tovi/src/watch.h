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

// Signals R's own interrupt condition (class "interrupt"), as base R's calls
// do, so that tryCatch(error = ) and try() let it through and a script
// stops. It jumps out of the caller: call it only once the computation has
// ended and no C++ object is live on the stack. Returns only if the
// interrupt was resumed or R defers it (interrupts suspended).
void signal_interrupt();
