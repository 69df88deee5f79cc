// Bytes obtained from the allocator by the code linked into the benchmark:
// operator new (the module's objects, or tovi_ext.so, whose operator new is
// the program's) and malloc (the literal transcription; a program linked with
// --wrap=malloc --wrap=free).
#pragma once

#include <cstddef>

namespace bench {

// Starts a new peak from what is in use now.
void reset_peak();
// The most bytes in use at once since reset_peak, beyond what was in use then.
std::size_t peak_bytes();

}  // namespace bench
