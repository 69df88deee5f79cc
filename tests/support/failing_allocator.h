// Allocations that fail on demand, for the tests of what a call does when
// working memory cannot be obtained. Compiled into such a test's executable
// alone (never into a library other tests link), since it replaces the
// global operator new and delete in every form, the aligned ones included.
#pragma once

namespace testing_support {

// From now on the next `successes` allocations, on any thread, succeed and
// the one after throws std::bad_alloc, as does every one after it until
// disarm. Clears the record of a failure.
void fail_allocation_after(long successes);

// Allocations succeed again. Returns whether one failed since the last
// fail_allocation_after.
bool disarm_failing_allocation();

}  // namespace testing_support
