#pragma once
// The count of operator new calls made by the benchmark program so far, by every thread (the
// program links testsupport/counting_new, whose replaced global operator new counts them).

#include <cstdint>

#include "testsupport/counting_new/counting_new.h"

inline uint64_t BenchAllocations() { return counting_new::AllAllocations(); }
