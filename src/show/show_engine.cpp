#include "show_engine.h"

#include "link/link.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace show {

using namespace protocol;

bool LinkPort::ask(ByteView request, FrameReceiver *asker)
{
    if (!m_link.isConnected())
        return false;
    m_link.askAlone(request, asker);
    return true;
}

void LinkPort::release(FrameReceiver *asker)
{
    m_link.forget(asker);
}

QString statusText(CabinetComparison::Status status)
{
    switch (status) {
    case CabinetComparison::Same:
        return QStringLiteral("same");
    case CabinetComparison::Differs:
        return QStringLiteral("differs");
    case CabinetComparison::NoAnswer:
        return QStringLiteral("no answer");
    case CabinetComparison::NotInShow:
        return QStringLiteral("not in the show");
    case CabinetComparison::NotReadInShow:
        return QStringLiteral("no settings in the show");
    }
    return {};
}

QString statusText(SendOutcome::Status status)
{
    switch (status) {
    case SendOutcome::Unchanged:
        return QStringLiteral("unchanged");
    case SendOutcome::Verified:
        return QStringLiteral("verified");
    case SendOutcome::Differs:
        return QStringLiteral("differs");
    case SendOutcome::NoAnswer:
        return QStringLiteral("no answer");
    case SendOutcome::NothingToSend:
        return QStringLiteral("nothing to send");
    }
    return {};
}

ShowEngine::ShowEngine(ShowPort &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
}

ShowEngine::~ShowEngine()
{
    m_port.release(this);
}

void ShowEngine::request(const Parameter &request, int command, std::size_t length, Reply done)
{
    Pending &p
        = m_pending.emplace_back(Pending {frameLine(request.bytes()), frameDevice(request.bytes()),
            command, length, std::move(done), std::make_unique<QTimer>()});
    const auto it = std::prev(m_pending.end());
    p.timer->setSingleShot(true);
    connect(p.timer.get(), &QTimer::timeout, this, [this, it] {
        Reply done = std::move(it->done);
        it->timer.release()->deleteLater(); // not deleted while it emits
        m_pending.erase(it);
        done(std::nullopt);
    });
    // A link that is down answers nothing: the request ends at once, on the next turn.
    p.timer->start(m_port.ask(request.bytes(), this) ? m_timeoutMs : 0);
}

void ShowEngine::receiveFrame(ByteView frame)
{
    const int line = frameLine(frame), id = frameDevice(frame), command = frameCommand(frame);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) {
        return p.line == line && p.id == id && p.command == command && frame.size() >= p.length;
    });
    if (it == m_pending.end())
        return;
    Reply done = std::move(it->done);
    m_pending.erase(it);
    done(Bytes(frame.begin(), frame.end()));
}

void ShowEngine::recall(const CabinetRef &c, std::function<void(CabinetReading)> done)
{
    RecallParameter r;
    r.setLineAddress(c.line << 4);
    r.setDeviceId(c.id);
    r.setGroup(c.group);
    r.seal();
    request(r, CmdRecall, PresetParameter::kLength,
        [this, c, done = std::move(done)](std::optional<Bytes> reply) {
            CabinetReading reading {c.line, c.id, {}, {}};
            if (reply) {
                reading.settings.emplace();
                reading.settings->assign(*reply);
            }
            if (!reply || !m_factory) {
                done(reading);
                return;
            }
            factory::FRecallParameter f;
            f.setLineAddress(c.line << 4);
            f.setDeviceId(c.id);
            f.setGroup(c.group);
            f.seal();
            request(f, factory::FCmdRecall, factory::FPresetParameter::kLength,
                [reading, done](std::optional<Bytes> reply) mutable {
                    if (reply) {
                        reading.factory.emplace();
                        reading.factory->assign(*reply);
                    }
                    done(reading);
                });
        });
}

void ShowEngine::read(const std::vector<CabinetRef> &cabinets)
{
    m_busy = true;
    m_readings.clear();
    m_toRead.assign(cabinets.begin(), cabinets.end());
    if (!m_afterRead)
        m_afterRead = [this] { finish(); };
    for (int i = 0; i < m_parallel; ++i)
        readNext();
    if (m_toRead.empty() && m_reading == 0) // nothing to read
        QMetaObject::invokeMethod(
            this, [this] { std::exchange(m_afterRead, nullptr)(); }, Qt::QueuedConnection);
}

void ShowEngine::readNext()
{
    if (m_toRead.empty())
        return;
    const CabinetRef c = m_toRead.front();
    m_toRead.pop_front();
    ++m_reading;
    recall(c, [this](CabinetReading r) {
        --m_reading;
        m_readings.push_back(std::move(r));
        emit cabinetDone(m_readings.back().line, m_readings.back().id);
        readNext();
        if (m_toRead.empty() && m_reading == 0) {
            std::sort(m_readings.begin(), m_readings.end(), [](const auto &a, const auto &b) {
                return std::pair(a.line, a.id) < std::pair(b.line, b.id);
            });
            std::exchange(m_afterRead, nullptr)();
        }
    });
}

std::vector<Difference> ShowEngine::differencesOf(
    const ShowCabinet &show, const CabinetReading &answer, bool withFactory)
{
    std::vector<Difference> out;
    if (!answer.settings)
        return out;
    if (show.settings) { // else factory settings alone
        const int group = answer.settings->groupByte();
        if (group != show.group)
            out.push_back({QStringLiteral("group"), groupText(show.group), groupText(group)});
        const PresetParameter cabinet = keptSettings(*answer.settings, show.line, show.id, group);
        for (const Difference &d : differences(Layout::User, *show.settings, cabinet))
            out.push_back(d);
    }
    if (withFactory && show.factory && answer.factory) {
        const factory::FPresetParameter fac = keptFactory(*answer.factory, show.line, show.id, 0);
        for (Difference d : differences(Layout::Factory, *show.factory, fac)) {
            d.field = "factory." + d.field;
            out.push_back(d);
        }
    }
    return out;
}

namespace {
bool holds(const std::vector<CabinetRef> &list, int line, int id)
{
    return std::any_of(list.begin(), list.end(),
        [&](const CabinetRef &c) { return c.line == line && c.id == id; });
}
} // namespace

void ShowEngine::compare(const ShowDocument &show, const std::vector<CabinetRef> &present)
{
    m_comparison.clear();
    std::vector<CabinetRef> toRead;
    for (const CabinetRef &c : present)
        if (show.find(c.line, c.id))
            toRead.push_back(c);
    m_show = show;
    const std::vector<CabinetRef> found = present;
    m_afterRead = [this, found] {
        for (const ShowCabinet &c : m_show.cabinets) {
            CabinetComparison r {CabinetComparison::NoAnswer, c.line, c.id, {}};
            const auto answer = std::find_if(m_readings.begin(), m_readings.end(),
                [&](const CabinetReading &a) { return a.line == c.line && a.id == c.id; });
            const bool answered = answer != m_readings.end() && answer->settings
                && (!m_factory || !c.factory || answer->factory);
            if (!c.settings) {
                r.status = CabinetComparison::NotReadInShow;
            } else if (answered) {
                r.differences = differencesOf(c, *answer, m_factory);
                r.status
                    = r.differences.empty() ? CabinetComparison::Same : CabinetComparison::Differs;
            }
            m_comparison.push_back(r);
        }
        for (const CabinetRef &c : found)
            if (!m_show.find(c.line, c.id))
                m_comparison.push_back({CabinetComparison::NotInShow, c.line, c.id, {}});
        std::sort(m_comparison.begin(), m_comparison.end(), [](const auto &a, const auto &b) {
            return std::pair(a.line, a.id) < std::pair(b.line, b.id);
        });
        finish();
    };
    read(toRead);
}

void ShowEngine::send(const ShowDocument &show, const std::vector<CabinetRef> &present,
    const std::vector<CabinetRef> &targets)
{
    m_busy = true;
    m_show = show;
    m_outcomes.clear();
    m_toSend.clear();
    for (const CabinetRef &t : targets) {
        const ShowCabinet *c = show.find(t.line, t.id);
        if (!c)
            continue; // nothing goes to a cabinet the show does not name
        if (!c->settings && !(m_factory && c->factory))
            m_outcomes.push_back({SendOutcome::NothingToSend, t.line, t.id, {},
                QStringLiteral("the show holds no settings for it")});
        else if (!holds(present, t.line, t.id))
            m_outcomes.push_back({SendOutcome::NoAnswer, t.line, t.id, {},
                QStringLiteral("it did not answer the enumeration")});
        else
            m_toSend.push_back(*std::find_if(present.begin(), present.end(),
                [&](const CabinetRef &p) { return p.line == t.line && p.id == t.id; }));
    }
    QMetaObject::invokeMethod(this, &ShowEngine::sendNext, Qt::QueuedConnection);
}

void ShowEngine::sendNext()
{
    if (m_toSend.empty()) {
        std::sort(m_outcomes.begin(), m_outcomes.end(), [](const auto &a, const auto &b) {
            return std::pair(a.line, a.id) < std::pair(b.line, b.id);
        });
        finish();
        return;
    }
    const CabinetRef target = m_toSend.front();
    m_toSend.pop_front();
    const ShowCabinet show = *m_show.find(target.line, target.id);
    auto report = [this, target](SendOutcome::Status status, std::vector<Difference> d,
                      const QString &reason) {
        m_outcomes.push_back({status, target.line, target.id, std::move(d), reason});
        emit cabinetDone(target.line, target.id);
        sendNext();
    };
    const bool needFactory = m_factory && show.factory;
    auto answered = [needFactory](const CabinetReading &r) {
        return r.settings && (!needFactory || r.factory);
    };
    recall(target, [this, target, show, report, answered](CabinetReading before) {
        if (!answered(before))
            return report(SendOutcome::NoAnswer, {}, QStringLiteral("no answer to the recall"));
        const std::vector<Difference> diff = differencesOf(show, before, m_factory);
        if (diff.empty())
            return report(SendOutcome::Unchanged, {}, {});
        const bool factoryDiffers = std::any_of(diff.begin(), diff.end(),
            [](const Difference &d) { return d.field.startsWith("factory."); });
        const bool userDiffers = std::any_of(diff.begin(), diff.end(),
            [](const Difference &d) { return !d.field.startsWith("factory."); });
        // After the echoes: recall and compare with what was sent.
        auto verify = [this, target, show, report, answered] {
            recall(target, [show, report, answered, this](CabinetReading after) {
                if (!answered(after))
                    return report(SendOutcome::NoAnswer, {},
                        QStringLiteral("no answer to the recall after sending"));
                std::vector<Difference> left = differencesOf(show, after, m_factory);
                const auto status = left.empty() ? SendOutcome::Verified : SendOutcome::Differs;
                report(status, std::move(left), {});
            });
        };
        auto sendFactory = [this, show, report, verify] {
            factory::FactoryProcessorSet p;
            const factory::FPresetParameter frame = factory::storedFactoryFrame(
                *show.factory, p, show.line << 4, show.id, show.group);
            request(frame, factory::FCmdSnapshot, factory::FPresetParameter::kLength,
                [report, verify](std::optional<Bytes> echo) {
                    if (!echo)
                        return report(SendOutcome::NoAnswer, {},
                            QStringLiteral("no echo of the factory settings"));
                    verify();
                });
        };
        if (!userDiffers)
            return sendFactory();
        ProcessorSet p;
        const PresetParameter frame
            = storedSettingsFrame(*show.settings, p, show.line << 4, show.id, show.group);
        request(frame, CmdSnapshot, PresetParameter::kLength,
            [report, verify, sendFactory, factoryDiffers](std::optional<Bytes> echo) {
                if (!echo)
                    return report(
                        SendOutcome::NoAnswer, {}, QStringLiteral("no echo of the settings"));
                factoryDiffers ? sendFactory() : verify();
            });
    });
}

void ShowEngine::finish()
{
    m_port.release(this);
    m_busy = false;
    emit finished();
}

} // namespace show
