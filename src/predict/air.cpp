/*
 * Computes the speed of sound from temperature, and the atmospheric absorption of a pure tone from
 * temperature, humidity and pressure. The two functions share only the constants below. The
 * absorption first turns pressure and temperature into ratios against the reference values, then
 * sums a classical term and two relaxation terms.
 */
#include "air.h"

#include <cmath>

namespace predict {

namespace {

constexpr double kReferencePressureKPa = 101.325;
constexpr double kReferenceKelvin = 293.15; // T0 of the standard
constexpr double kTriplePointKelvin = 273.16;
constexpr double kCelsiusZero = 273.15;

} // namespace

double speedOfSound(double temperatureC)
{
    // At 20 °C, sqrt(1 + 20 / 273.15) ≈ 1.0360, which gives about 343.2 m/s.
    return 331.3 * std::sqrt(1.0 + temperatureC / kCelsiusZero);
}

double absorptionDbPerMetre(double hz, const Air &air)
{
    const double t = air.temperatureC + kCelsiusZero;
    const double pa = air.pressureKPa / kReferencePressureKPa;
    // Both ratios are 1 for the default Air (101.325 kPa, 20 °C).
    const double tr = t / kReferenceKelvin;
    // Molar concentration of water vapour from the saturation pressure.
    const double saturation
        = std::pow(10.0, -6.8346 * std::pow(kTriplePointKelvin / t, 1.261) + 4.6151);
    // Higher pressure lowers h, and so does colder air, because it has a lower saturation value.
    const double h = air.humidityPercent * saturation / pa;
    // Relaxation frequencies of oxygen and nitrogen.
    const double frO = pa * (24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h));
    const double frN
        = pa / std::sqrt(tr) * (9.0 + 280.0 * h * std::exp(-4.170 * (std::cbrt(1.0 / tr) - 1.0)));
    const double f2 = hz * hz;
    // Outside the relaxation denominators the loss grows with the square of the frequency.
    return 8.686 * f2
        * (1.84e-11 / pa * std::sqrt(tr)
            + std::pow(tr, -2.5)
                * (0.01275 * std::exp(-2239.1 / t) / (frO + f2 / frO)
                    + 0.1068 * std::exp(-3352.0 / t) / (frN + f2 / frN)));
}

} // namespace predict
