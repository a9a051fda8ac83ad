#pragma once

#include "history/blocks.h"
#include "protocol/filter_banks.h"
#include "protocol/transport.h"

#include <optional>

// The blocks both editors have, read and stored alike in either editor's processors.

namespace edit {

// The first kinds of each editor's own list of blocks: an EQ band, a crossover filter, the
// gain, the delay and the polarity of one channel or path (BlockId::path).
enum SharedBlock {
    EqBandBlock,
    CrossoverBlock,
    GainBlock,
    DelayBlock,
    PolarityBlock,
    kSharedBlocks
};

// A shared block's value as the processors `p` hold it; nothing for another kind.
template<class P> std::optional<BlockValue> readSharedBlock(const P &p, const BlockId &block)
{
    const int c = block.path;
    switch (block.kind) {
    case EqBandBlock: {
        const protocol::EqBand &e = p.eq.band(c, block.index);
        return BlockValue {e.type, e.frequency, e.gainIndex, e.qIndex, e.bypass};
    }
    case CrossoverBlock: {
        const protocol::CrossoverFilter &x = p.xover.filter(c, block.index);
        return BlockValue {x.typeIndex, x.frequency};
    }
    case GainBlock:
        return BlockValue {p.gain.gain(c)};
    case DelayBlock:
        return BlockValue {p.delay.delay(c)};
    case PolarityBlock:
        return BlockValue {p.invert.polarity(c)};
    default:
        return std::nullopt;
    }
}

// Stores a shared block's value through the processors' setters, an EQ band or a filter
// recomputed (a band or filter that does not exist is left alone); false for another kind.
template<class P> bool storeSharedBlock(P &p, const BlockId &block, const BlockValue &v)
{
    const int c = block.path, i = block.index;
    switch (block.kind) {
    case EqBandBlock:
        if (protocol::EqBank::validBand(c, i)) {
            p.eq.setType(c, i, v[0]);
            p.eq.setFrequency(c, i, v[1]);
            p.eq.setGainIndex(c, i, v[2]);
            p.eq.setQIndex(c, i, v[3]);
            p.eq.setBypass(c, i, v[4]);
            p.eq.recompute(c, i);
        }
        return true;
    case CrossoverBlock:
        if (protocol::validPath(c) && (i == 0 || i == 1)) {
            p.xover.setTypeIndex(c, i, v[0]);
            p.xover.setFrequency(c, i, v[1]);
            p.xover.recompute(c, i);
        }
        return true;
    case GainBlock:
        p.gain.setGain(c, v[0]);
        return true;
    case DelayBlock:
        p.delay.setDelay(c, v[0]);
        return true;
    case PolarityBlock:
        p.invert.setPolarity(c, v[0]);
        return true;
    default:
        return false;
    }
}

// The processor that keeps a shared block in `p`; nullptr for another kind.
template<class P> protocol::Processor *sharedProcessor(P &p, int kind)
{
    switch (kind) {
    case EqBandBlock:
        return &p.eq;
    case CrossoverBlock:
        return &p.xover;
    case GainBlock:
        return &p.gain;
    case DelayBlock:
        return &p.delay;
    case PolarityBlock:
        return &p.invert;
    default:
        return nullptr;
    }
}

// Sends the frame of a shared block from `p`; false for another kind. A processor that
// keeps every path in one frame sends them all.
template<class P> bool sendSharedFrame(P &p, const BlockId &block)
{
    const int c = block.path;
    const auto sendPath = [c](auto &processor) {
        if constexpr (requires { processor.send(c); })
            processor.send(c);
        else
            processor.send();
    };
    switch (block.kind) {
    case EqBandBlock:
        p.eq.send(c, block.index);
        return true;
    case CrossoverBlock:
        p.xover.send(c, block.index);
        return true;
    case GainBlock:
        sendPath(p.gain);
        return true;
    case DelayBlock:
        sendPath(p.delay);
        return true;
    case PolarityBlock:
        sendPath(p.invert);
        return true;
    default:
        return false;
    }
}

} // namespace edit
