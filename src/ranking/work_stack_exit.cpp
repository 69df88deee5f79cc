// The end of a call whose rows overflow the sort's work stack: the ordinary
// process exit with status 1, the module's termination handlers first, no
// message, no return to the caller. Only rows of 2^28 entries or more get
// here; the extension's entries refuse them before ranking.
#include <cstdlib>

#include "ranking/quicksort.h"

namespace tovi {

void work_stack_full() { std::exit(1); }

}  // namespace tovi
