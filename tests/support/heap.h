#pragma once

// Bytes the process holds on the heap, large blocks (mapped on their own) included.
#include <malloc.h>

#include <cstddef>

inline std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
