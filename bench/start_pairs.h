#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// The processor time this process has used, in milliseconds.
inline double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One start's wall and processor time; negative when it did not finish.
struct StartTime
{
    double wallMs = -1, cpuMs = -1;
};

// Starts of a base and a compared kind run in turn; the ratios are taken pair by pair, so that
// a drifting machine moves both alike.
struct StartPairs
{
    std::vector<double> base, compared, ratio, baseCpu, comparedCpu, cpuRatio;

    void add(const StartTime &b, const StartTime &c)
    {
        base.push_back(b.wallMs);
        compared.push_back(c.wallMs);
        ratio.push_back(c.wallMs / b.wallMs);
        baseCpu.push_back(b.cpuMs);
        comparedCpu.push_back(c.cpuMs);
        cpuRatio.push_back(c.cpuMs / b.cpuMs);
    }
};
