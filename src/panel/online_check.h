#pragma once

// The cadence of the online check on its timer: one tick asks every cabinet whether it is
// there (and who answered before is forgotten), the next judges those that did not answer.
// While offline nothing happens and the next tick online asks again.
class OnlineCheckCadence
{
public:
    enum class Step { Idle, Ask, Judge };
    Step tick(bool online);
    // The next tick asks (polling enabled again, a cabinet reported).
    void restart() { m_ticks = 0; }

private:
    int m_ticks = 0;
};
