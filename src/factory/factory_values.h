#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the factory editor shows for each stored step, and how typed text becomes a step.
namespace factory {

// Levels in dB of the steps the controls show.
double pathGainDb(int step);
double thresholdDb(int step);
double levelDb(int step); // limiter level and clip LED

std::string pathGainText(int step); // "0.0dB"
std::string delayText(int step); // "12.4800ms"
std::string eqGainText(int index); // "-24.0dB"
std::string qText(int index); // "3.00"
std::string thresholdText(int step); // "0.0dB"
std::string ratioText(int step); // "10.85" or "Limiter"
std::string attackText(int step); // "300ms"
std::string decayText(int step); // "550ms"
std::string levelText(int step); // "0.0dB"
std::string clipLedText(int step); // "-10.0db"
std::string polarityText(int polarity); // "0." or "180."

int attackMs(int step);
int decayMs(int step);

// Typed values to steps.
enum class FEQSortKind { EqGain, Q, PathGain };
int FEQSort(FEQSortKind kind, double value);
int thresholdStep(double value);

} // namespace factory
