// The package's own end of a call whose rows overflow the ranking's work
// stack, in place of the core's process exit (ranking/work_stack_exit.cpp,
// left out by Makevars): a library that R loads never ends R's process.
// It is not reached: rank_error() and quality() refuse rows longer than
// the stack holds, and so do tovi_score and tovi_quality with a status,
// before anything is ranked. Were it reached, the throw unwinds the sort to
// the entry's handler, which reports the call as failed (a status, or
// qtovi's NaN cells), never a result.
#include <stdexcept>

#include "ranking/quicksort.h"

namespace tovi {

void work_stack_full() { throw std::length_error("tovi: the ranking's work stack is full"); }

}  // namespace tovi
