// Bytes obtained from the allocator by the code linked into the benchmark:
// operator new (the module) and malloc (the literal transcription).
#pragma once

#include <cstddef>

namespace bench {

// Starts a new peak from what is in use now.
void reset_peak();
// The most bytes in use at once since reset_peak, beyond what was in use then.
std::size_t peak_bytes();

}  // namespace bench
