#pragma once

namespace predict {

// The air the sound travels through.
struct Air
{
    double temperatureC = 20.0;
    double humidityPercent = 50.0; // relative humidity
    double pressureKPa = 101.325;
    bool operator==(const Air &) const = default;
};

// Speed of sound in m/s at a temperature in degrees Celsius: 331.3 * sqrt(1 + T / 273.15).
double speedOfSound(double temperatureC);

// Atmospheric absorption in dB per metre at a frequency, as ISO 9613-1 gives it for pure
// tones from the temperature, relative humidity and pressure.
double absorptionDbPerMetre(double hz, const Air &air);

} // namespace predict
