#pragma once

#include "clock.h"
#include "parameter.h"

#include <cstdint>
#include <vector>

namespace protocol {

// Something that is offered every valid received frame.
class FrameReceiver
{
public:
    virtual ~FrameReceiver() = default;
    // `frame` holds exactly one whole frame; it stays valid only during the call and no
    // receiver can change what the next one sees.
    virtual void receiveFrame(ByteView frame) = 0;
};

// Reassembles frames from the bytes of one link and hands every valid frame, in order,
// to the registered receivers. A byte that breaks the start sequence is dropped together
// with what was gathered; a frame with a wrong end marker or checksum is dropped whole.
class FrameAssembler
{
public:
    void addReceiver(FrameReceiver *receiver);
    void clearReceivers() { m_receivers.clear(); }

    // Takes one byte.
    void RecyByte(Byte b);
    // Takes a run of bytes; the same as RecyByte for each, in order, but whole frames that
    // arrive in one run are checked in place. A partial frame that got no byte for
    // kStaleMs is dropped first: real frames arrive in one burst, and a header that declares
    // more than ever comes must not swallow the good frames after it.
    void feed(ByteView bytes);

    static constexpr std::int64_t kStaleMs = 2000;
    // The steady clock unless a test sets its own.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Drops a partial frame, e.g. when the link that carried it is gone.
    void reset() { m_buf.clear(); }
    std::size_t pending() const { return m_buf.size(); }

private:
    void deliver(ByteView frame);
    // Length at which a frame with declared length `declared` is judged.
    static std::size_t judgedLength(std::size_t declared) { return declared < 5 ? 5 : declared; }
    bool judge(ByteView frame); // end marker and checksum

    Bytes m_buf;
    std::vector<FrameReceiver *> m_receivers;
    Clock m_clock;
    std::int64_t m_lastFeedMs = 0;
};

} // namespace protocol
