#include "frame_assembler.h"

#include <algorithm>

namespace protocol {

void FrameAssembler::addReceiver(FrameReceiver *receiver)
{
    if (receiver)
        m_receivers.push_back(receiver);
}

void FrameAssembler::deliver(ByteView frame)
{
    for (FrameReceiver *r : m_receivers)
        r->receiveFrame(frame);
}

bool FrameAssembler::judge(ByteView frame)
{
    const std::size_t n = frame.size();
    return frame[n - 1] == kEndMarker && frame[n - 2] == frameChecksum(frame.data(), n);
}

void FrameAssembler::RecyByte(Byte b)
{
    const std::size_t held = m_buf.size();
    if ((held == 0 && b != kStart1) || (held == 1 && b != kStart2) || (held == 2 && b != kStart3)) {
        m_buf.clear();
        return;
    }
    m_buf.push_back(b);
    const std::size_t n = m_buf.size();
    if (n < 5)
        return;
    const std::size_t declared = std::size_t(m_buf[3]) << 8 | m_buf[4];
    if (declared > n)
        return;
    if (judge(m_buf)) {
        // Receivers may feed more bytes (tests do); hand them a frame that is no longer ours.
        Bytes frame;
        frame.swap(m_buf);
        deliver(frame);
        frame.clear();
        if (m_buf.empty())
            m_buf.swap(frame); // keep the capacity
        return;
    }
    m_buf.clear();
}

void FrameAssembler::feed(ByteView bytes)
{
    const std::int64_t now = m_clock ? m_clock() : steadyMs();
    if (!m_buf.empty() && now - m_lastFeedMs >= kStaleMs)
        m_buf.clear();
    m_lastFeedMs = now;
    const Byte *p = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        if (m_buf.empty()) {
            // Skip what cannot start a frame.
            const Byte *start = std::find(p + i, p + size, kStart1);
            i = std::size_t(start - p);
            if (i >= size)
                return;
            // A whole frame in this run with a sound start: judge it in place.
            if (size - i >= 5 && p[i + 1] == kStart2 && p[i + 2] == kStart3) {
                const std::size_t n = judgedLength(std::size_t(p[i + 3]) << 8 | p[i + 4]);
                if (size - i >= n) {
                    const ByteView frame(p + i, n);
                    if (judge(frame))
                        deliver(frame);
                    i += n;
                    continue;
                }
            }
        } else if (m_buf.size() >= 5) {
            // Header known: take all but the last missing byte at once.
            const std::size_t n = judgedLength(std::size_t(m_buf[3]) << 8 | m_buf[4]);
            const std::size_t take = std::min(n - m_buf.size() - 1, size - i);
            m_buf.insert(m_buf.end(), p + i, p + i + take);
            i += take;
            if (i >= size)
                return;
        }
        RecyByte(p[i++]);
    }
}

} // namespace protocol
