/*
 * Maps each frequency j·10^i Hz (i 1..14, j 1..10) to log10(f) / log10(top) of the point count.
 */
#include "plot_axes.h"

std::vector<double> frequencyGridPositions(double topFrequency, int pointCount)
{
    std::vector<double> out;
    for (int i = 1; i <= 14; ++i)
        for (int j = 1; j <= 10; ++j)
            out.push_back(
                std::log10(j * std::pow(10.0, i)) / std::log10(topFrequency) * pointCount);
    return out;
}
