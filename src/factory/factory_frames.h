/*
 * Gives the factory command codes and the factory frame layouts as typed views over
 * protocol::Parameter. Each struct fixes its frame length and command in its constructor and maps
 * its fields to byte offsets from 11 on. In every layout here the group value sits three bytes
 * before the frame's end. Single-byte fields use setByte, frequencies and delays use setPair at
 * the offset given. The EQ gain index travels inverted and the crossover filter selector swapped,
 * so each getter undoes what its setter wrote.
 */
#pragma once

#include "protocol/commands.h"

#include <string>

namespace factory {

using protocol::Byte;
using protocol::ByteView;

// The command code each frame class passes to its FParameter constructor.
enum FactoryCommand {
    FCmdPathMute = 10,
    FCmdMeter = 15,
    FCmdGain = 20,
    FCmdDelay = 21,
    FCmdEQ = 22,
    FCmdCrossover = 23,
    FCmdLimiter = 24,
    FCmdInvert = 25,
    FCmdLimiterBypass = 26,
    FCmdRecall = 27,
    FCmdSnapshot = 28,
    FCmdClipLed = 35,
};

// The highest gain step and the step named as zero gain.
inline constexpr int kMaxFactoryGainStep = 141, kFactoryZeroGainStep = 121;
inline constexpr int kMaxFactoryDelay = 600;
inline constexpr int kMaxFactoryEqGainIndex = 96;

// The factory frame base: a Parameter that can also write itself as one trace line.
class FParameter : public protocol::Parameter
{
public:
    using Parameter::Parameter;
    // "Send Param : " and every byte as " XX".
    std::string traceText() const;
    // Writes traceText to the debug log under lcTrace.
    void trace() const;
};

// Frames that carry one value for each path side by side: gain (20) and polarity (25).
struct FPairParameter : FParameter
{
    // 16 bytes: the two path values at 11 and 12, the group at 13.
    explicit FPairParameter(int command)
        : FParameter(16, command)
    {
    }
    // Path 0 uses byte 11; any other path number uses byte 12.
    void setValue(int path, int v) { setByte(path == 0 ? 11 : 12, v); }
    int value(int path) const { return byte(path == 0 ? 11 : 12); }
    void setGroup(int g) { setByte(13, g); }
    int group() const { return byte(13); }
};
struct FGainParameter : FPairParameter
{
    FGainParameter()
        : FPairParameter(FCmdGain)
    {
    }
};
struct FInvertParameter : FPairParameter
{
    FInvertParameter()
        : FPairParameter(FCmdInvert)
    {
    }
};

// The factory path mute has the user side's layout and command.
using FMteParameter = protocol::MteParameter;
struct LimiterBypassParam : protocol::PathValueParameter
{
    LimiterBypassParam()
        : PathValueParameter(FCmdLimiterBypass)
    {
    }
};

struct FDelayParameter : FParameter
{
    FDelayParameter()
        : FParameter(18, FCmdDelay)
    {
    }
    // Each delay takes two bytes: path 0 at 11 and 12, path 1 at 13 and 14.
    void setDelay(int path, int steps) { setPair(path == 0 ? 11 : 13, steps); }
    int delay(int path) const { return pair(path == 0 ? 11 : 13); }
    void setGroup(int g) { setByte(15, g); }
    int group() const { return byte(15); }
};

struct FEQParameter : FParameter
{
    FEQParameter()
        : FParameter(22, FCmdEQ)
    {
    }
    void setPath(int p) { setByte(11, p); }
    int path() const { return byte(11); }
    void setBand(int b) { setByte(12, b); }
    int band() const { return byte(12); }
    void setType(int t) { setByte(13, t); }
    int type() const { return byte(13); }
    void setFrequency(int hz) { setPair(14, hz); }
    int frequency() const { return pair(14); }
    void setQIndex(int q) { setByte(16, q); }
    int qIndex() const { return byte(16); }
    // The byte holds 96 minus the index: index 90 travels as 6, and gainIndex reads 96 - 6 = 90
    // back.
    void setGainIndex(int i) { setByte(17, kMaxFactoryEqGainIndex - i); }
    int gainIndex() const { return kMaxFactoryEqGainIndex - byte(17); }
    void setBypass(int b) { setByte(18, b); }
    int bypass() const { return byte(18); }
    void setGroup(int g) { setByte(19, g); }
    int group() const { return byte(19); }
};

struct FXORParameter : FParameter
{
    FXORParameter()
        : FParameter(20, FCmdCrossover)
    {
    }
    void setPath(int p) { setByte(11, p); }
    int path() const { return byte(11); }
    // Filter 0 (high-pass) travels as selector 1, filter 1 (low-pass) as 0.
    void setFilter(int f) { setByte(12, f == 0 ? 1 : 0); }
    // Any non-zero selector reads as filter 0.
    int filter() const { return byte(12) == 0 ? 1 : 0; }
    // The list index and the code on the wire are converted both ways by the protocol's crossover
    // functions.
    void setTypeIndex(int i) { setByte(13, protocol::crossoverCode(i)); }
    int typeIndex() const { return protocol::crossoverIndex(byte(13)); }
    void setFrequency(int hz) { setPair(14, hz); }
    int frequency() const { return pair(14); }
    void setGroup(int g) { setByte(17, g); }
    int group() const { return byte(17); }
};

struct LimiterParameter : FParameter
{
    LimiterParameter()
        : FParameter(20, FCmdLimiter)
    {
    }
    void setPath(int p) { setByte(11, p); }
    int path() const { return byte(11); }
    void setThreshold(int s) { setByte(12, s); }
    int threshold() const { return byte(12); }
    void setRatio(int s) { setByte(13, s); }
    int ratio() const { return byte(13); }
    void setAttack(int s) { setByte(14, s); }
    int attack() const { return byte(14); }
    void setDecay(int s) { setByte(15, s); }
    int decay() const { return byte(15); }
    void setLevel(int s) { setByte(16, s); }
    int level() const { return byte(16); }
    void setGroup(int g) { setByte(17, g); }
    int group() const { return byte(17); }
};

struct ClickLEDParameter : FParameter
{
    ClickLEDParameter()
        : FParameter(15, FCmdClipLed)
    {
    }
    // The clip LED frame carries no path, only the step and the group.
    void setStep(int s) { setByte(11, s); }
    int step() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

struct FRecallParameter : FParameter
{
    FRecallParameter()
        : FParameter(14, FCmdRecall)
    {
    }
    // The recall request carries only the group value.
    void setGroup(int g) { setByte(11, g); }
    int group() const { return byte(11); }
};

// Meters of both paths arrive in the user-side layout.
using FHLPMteParameter = protocol::HLPMteParameter;

// The factory crossover list: the user list with "LR" in place of "LK".
extern const std::array<std::string_view, protocol::kCrossoverTypeCount> kFactoryCrossoverTypes;
// EQ type texts of the factory rows, type 1..3.
inline constexpr std::array<std::string_view, 3> kFactoryEqTypes = {"Peak ", "Low ", "High "};

} // namespace factory
