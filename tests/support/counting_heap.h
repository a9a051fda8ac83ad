#pragma once

#include <cstddef>

// Bytes taken through operator new, counted by the replacement operators of
// counting_heap.cpp (link that file into the program that reads these).
namespace counting_heap {

std::size_t inUse();
// The most in use at once since the last reset.
std::size_t peak();
// Starts a new peak from what is in use now.
void resetPeak();

} // namespace counting_heap
