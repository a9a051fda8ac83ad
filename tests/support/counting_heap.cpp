#include "counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> g_inUse {0}, g_peak {0};

void *take(std::size_t n)
{
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = g_inUse += malloc_usable_size(p);
    for (std::size_t peak = g_peak; now > peak && !g_peak.compare_exchange_weak(peak, now);) { }
    return p;
}

void give(void *p) noexcept
{
    if (!p)
        return;
    g_inUse -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void *operator new(std::size_t n)
{
    return take(n);
}
void *operator new[](std::size_t n)
{
    return take(n);
}
void operator delete(void *p) noexcept
{
    give(p);
}
void operator delete[](void *p) noexcept
{
    give(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    give(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    give(p);
}

namespace counting_heap {

std::size_t inUse()
{
    return g_inUse;
}

std::size_t peak()
{
    return g_peak;
}

void resetPeak()
{
    g_peak = g_inUse.load();
}

} // namespace counting_heap
