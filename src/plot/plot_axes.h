#pragma once

#include <cmath>
#include <vector>

// Value-to-pixel mapping of the response plot, for one axis. Plain arithmetic, no widgets.
struct PlotAxis
{
    double min = 0, max = 1000;
    bool log = false;
    double logMin = 0, logMax = 0; // log10 of the bounds, kept for log axes

    // A log axis with a non-positive bound gets a usable one (`floorRatio` of the maximum
    // below it), then the log bounds are taken.
    void calculateLog(double defaultMax, double floorRatio)
    {
        if (log) {
            if (max <= 0)
                max = defaultMax;
            if (min <= 0)
                min = max * floorRatio;
        }
        logMin = min > 0 ? std::log10(min) : 0;
        logMax = max > 0 ? std::log10(max) : 0;
    }
    // Equal bounds are widened.
    void compare()
    {
        if (max == min)
            max = log ? min * 10 : min + 1;
    }
    double logOf(double v) const { return v <= 0 ? std::log10(0.1 * min) : std::log10(v); }
    // Axis value to pixel along a page `size` long (from the low end).
    double toPixel(double v, int size) const
    {
        if (log)
            return (logOf(v) - logMin) * size / (logMax - logMin);
        return (v - min) * size / (max - min);
    }
    // Pixel (from the low end) back to an axis value.
    double fromPixel(double px, int size) const
    {
        if (log)
            return std::pow(10.0, logMin + px * (logMax - logMin) / size);
        return min + px * (max - min) / size;
    }
};

// The frequency grid lines of a linear point axis: point positions of j * 10^i Hz.
std::vector<double> frequencyGridPositions(double topFrequency, int pointCount);

// Truncation toward zero, as every pixel position of the plot is taken.
inline int truncPixel(double v)
{
    return v >= 2e9 ? 2000000000 : (v <= -2e9 ? -2000000000 : int(v));
}
