/*
 * Tracks the copy mode's source and the pastes that wait for confirmation. pasted queues a paste
 * and starts the tick timer. confirmation marks the oldest matching paste as confirmed. tick
 * removes each paste that is confirmed or past kConfirmMs, reports it through finished, and stops
 * the timer once none are left. The banner and paste texts are built from the source that start
 * stored.
 */
#include "copy_session.h"

#include "factory/factory_frames.h"
#include "panel_model.h"
#include "protocol/commands.h"

#include <vector>

CopySession::CopySession(QObject *parent, protocol::Clock clock)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    m_copysuccessornot.setInterval(kTickMs);
    connect(&m_copysuccessornot, &QTimer::timeout, this, &CopySession::tick);
}

namespace {

QString groupName(int group)
{
    return QString::fromStdString(groupText(group));
}

} // namespace

QString CopySession::banner() const
{
    const Source &s = m_source;
    switch (m_mode) {
    case Mode::Group:
        return QStringLiteral("Pasting group %1 settings of line %2: click a cabinet; Esc ends")
            .arg(groupName(s.group))
            .arg(s.line);
    case Mode::Factory:
        return QStringLiteral(
            "Pasting factory settings of cabinet %1 on line %2: click a cabinet; Esc ends")
            .arg(s.device)
            .arg(s.line);
    // With no mode, the banner is an empty string.
    case Mode::None:
        break;
    }
    return {};
}

QString CopySession::pasteDetail(int line, int device, int group) const
{
    const Source &s = m_source;
    if (m_mode == Mode::Factory)
        return QStringLiteral("Factory settings of cabinet %1 on line %2 overwrite those of "
                              "cabinet %3 on line %4.")
            .arg(s.device)
            .arg(s.line)
            .arg(device)
            .arg(line);
    // Any mode other than Factory is described as a group paste.
    return QStringLiteral("Group %1 settings of line %2 overwrite group %3 of line %4.")
        .arg(groupName(s.group))
        .arg(s.line)
        .arg(groupName(group))
        .arg(line);
}

void CopySession::pasted(Mode kind, bool online, int line, int device)
{
    // An offline paste is recorded as already confirmed, so the next tick reports it as a success.
    m_pastes.push_back({kind, line, device, !online, m_clock()});
    m_copysuccessornot.start();
}

bool CopySession::confirmation(int command, int line, int device)
{
    // A factory snapshot command confirms only factory pastes and a group snapshot command only
    // group pastes.
    const Mode kind = command == factory::FCmdSnapshot ? Mode::Factory
        : command == protocol::CmdSnapshot             ? Mode::Group
                                                       : Mode::None;
    // The deque keeps pastes in the order they were made, so the oldest unconfirmed paste onto
    // that cabinet takes the confirmation. Two pastes onto one cabinet need two confirmations.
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
        // For example, a paste made at 1000 ms that is still unconfirmed at 3000 ms has waited
        // 2000 ms, which is kConfirmMs, so it is reported as a failure.
        if (it->confirmed || now - it->since >= kConfirmMs) {
            results.push_back(it->confirmed);
            it = m_pastes.erase(it);
        } else {
            ++it;
        }
    }
    // The timer runs only while pastes wait; pasted starts it again.
    if (m_pastes.empty())
        m_copysuccessornot.stop();
    for (bool success : results)
        emit finished(success);
}
