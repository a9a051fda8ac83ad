#include "copy_session.h"

#include "factory/factory_frames.h"
#include "protocol/commands.h"

#include <vector>

CopySession::CopySession(QObject *parent, protocol::Clock clock)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    m_copysuccessornot.setInterval(kTickMs);
    connect(&m_copysuccessornot, &QTimer::timeout, this, &CopySession::tick);
}

void CopySession::pasted(Mode kind, bool online, int line, int device)
{
    m_pastes.push_back({kind, line, device, !online, m_clock()});
    m_copysuccessornot.start();
}

bool CopySession::confirmation(int command, int line, int device)
{
    const Mode kind = command == factory::FCmdSnapshot ? Mode::Factory
        : command == protocol::CmdSnapshot             ? Mode::Group
                                                       : Mode::None;
    for (Paste &p : m_pastes)
        if (p.kind == kind && p.line == line && p.device == device && !p.confirmed) {
            p.confirmed = true;
            return true;
        }
    return false;
}

void CopySession::tick()
{
    // Take the finished pastes out before reporting: a report may open a message box whose
    // event loop ticks again.
    std::vector<bool> results;
    const std::int64_t now = m_clock();
    for (auto it = m_pastes.begin(); it != m_pastes.end();) {
        if (it->confirmed || now - it->since >= kConfirmMs) {
            results.push_back(it->confirmed);
            it = m_pastes.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pastes.empty())
        m_copysuccessornot.stop();
    for (bool success : results)
        emit finished(success);
}
