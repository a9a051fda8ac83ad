// Every replaceable operator new and delete that is not aligned: what one takes, another of
// them gives back.
#include "counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> g_inUse {0}, g_peak {0};

// Takes `n` bytes and counts them; none when there are none to take.
void *counted(std::size_t n) noexcept
{
    void *p = std::malloc(n ? n : 1);
    if (!p)
        return nullptr;
    const std::size_t now = g_inUse += malloc_usable_size(p);
    for (std::size_t peak = g_peak; now > peak && !g_peak.compare_exchange_weak(peak, now);) { }
    return p;
}

void *take(std::size_t n)
{
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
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
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return counted(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return counted(n);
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
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    give(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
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
