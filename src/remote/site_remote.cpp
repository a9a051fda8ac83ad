/*
 * Keeps one RemoteControl per centre of a site, in the site's order, and routes the server's
 * commands to them. The site's signals drive the list: a new centre gets a control with a fresh
 * key, a removed one loses its control before the centre ends, and each change of order or name
 * calls identify() so every control knows its key, name and OSC prefix. The constructor installs
 * the server's handler and centre lookup, both capturing this object, and the destructor clears
 * them.
 */
#include "site_remote.h"

#include "osc_dispatch.h"

#include "centre/site.h"

namespace remote {

SiteRemote::SiteRemote(
    centre::Site &site, RemoteServer &server, protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_server(server)
    , m_clock(std::move(clock))
{
    for (int i = 0; i < m_site.count(); ++i)
        add(i);
    identify();
    connect(&m_site, &centre::Site::centreAdded, this, [this](int index) {
        add(index);
        // Inserting shifts the indexes after it, and a centre that becomes or stops being first
        // changes its OSC prefix, so every control is told again.
        identify();
    });
    // The control lets go of its centre before the centre ends.
    connect(&m_site, &centre::Site::centreRemoving, this,
        [this](int index) { m_controls.erase(m_controls.begin() + index); });
    connect(&m_site, &centre::Site::centreRemoved, this, &SiteRemote::identify);
    connect(&m_site, &centre::Site::centreRenamed, this, &SiteRemote::identify);
    m_server.setHandler([this](const RemoteCommand &c, const Peer &p) { take(c, p); });
    m_server.setCentreKeys([this](const std::optional<QString> &name, QString *why) {
        if (name && *name == kEveryCentre)
            return std::optional<int>(RemoteServer::kEveryCentreKey);
        // The lookup answers with the control's key, not its index, so a subscription still names
        // the same centre after others are added or removed.
        const int index = indexFor({StateRequest {}, {}, false, {}, name}, why);
        return index < 0 ? std::nullopt : std::optional<int>(m_controls[std::size_t(index)].key);
    });
    // Refusals at the door belong to no centre: the first one's log keeps them.
    connect(&m_server, &RemoteServer::refused, this,
        [this](const QString &who, const QString &why) { control(0).noteRefusal(who, why); });
}

SiteRemote::~SiteRemote()
{
    // Both callbacks capture this object, so the server must not keep them past its end.
    m_server.setHandler({});
    m_server.setCentreKeys({});
}

void SiteRemote::setShowFolder(std::function<QString()> folder)
{
    m_showFolder = std::move(folder);
    for (Entry &e : m_controls)
        e.control->setShowFolder(m_showFolder);
}

void SiteRemote::add(int index)
{
    // Keys count up from kFirstCentreKey and are never reused: centres A and B get 1 and 2; when A
    // goes and C comes, C gets 3 and B keeps 2.
    Entry e {m_nextKey++, std::make_unique<RemoteControl>(m_site.centre(index), m_server, m_clock)};
    if (m_showFolder)
        e.control->setShowFolder(m_showFolder);
    m_controls.insert(m_controls.begin() + index, std::move(e));
}

void SiteRemote::identify()
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const QString name = m_site.name(int(i));
        m_controls[i].control->setIdentity(
            m_controls[i].key, name, i == 0 ? QByteArray() : '/' + oscCentreName(name).toUtf8());
    }
}

int SiteRemote::indexFor(const RemoteCommand &command, QString *why) const
{
    if (!command.centre)
        return 0;
    const QString &asked = *command.centre;
    // An exact name wins; only a command that came over OSC falls back to each name's OSC form,
    // compared without regard to case.
    int index = m_site.indexOf(asked);
    // An OSC address holds the name in its OSC form.
    for (int i = 0; index < 0 && !command.oscAddress.isEmpty() && i < m_site.count(); ++i)
        if (oscCentreName(m_site.name(i)).compare(asked, Qt::CaseInsensitive) == 0)
            index = i;
    if (index >= 0)
        return index;
    // `why` is written here without a null check, so callers must pass one; a long asked name is
    // cut to kMaxCentreNameLength in it.
    QStringList names;
    for (int i = 0; i < m_site.count(); ++i)
        names << m_site.name(i);
    *why = asked == kEveryCentre
        ? QStringLiteral("\"*\" names every centre for a state or a subscription only: name one "
                         "of %1")
              .arg(names.join(QStringLiteral(", ")))
        : QStringLiteral("no centre named '%1': the site's centres are %2")
              .arg(asked.left(kMaxCentreNameLength), names.join(QStringLiteral(", ")));
    return -1;
}

void SiteRemote::take(const RemoteCommand &command, const Peer &peer)
{
    // Only WebSocket clients get the site-wide state; an OSC state of "*" falls through to
    // indexFor(), which refuses it with the "*" message.
    if (std::holds_alternative<StateRequest>(command.action) && command.centre == kEveryCentre
        && peer.kind == Peer::WebSocket) {
        // With id 7 the reply starts {"id":7,"type":"site", because mid(1) drops the site text's
        // own opening brace.
        const QString text = siteText();
        // The id goes first into the object as written: `{"id":N,...`.
        m_server.sendText(
            peer, command.id ? QStringLiteral("{\"id\":%1,").arg(*command.id) + text.mid(1) : text);
        return;
    }
    QString why;
    const int index = indexFor(command, &why);
    if (index < 0) {
        // The refusal echoes the OSC address and the centre asked, so the sender can tell which
        // request failed.
        m_server.answer(peer,
            {command.id, QStringLiteral("refused"), why, command.oscAddress,
                command.centre.value_or(QString())});
        return;
    }
    control(index).take(command, peer);
}

QString SiteRemote::siteText()
{
    // Each centre's part is its control's stateText() as it stands, joined by commas in the site's
    // order.
    QString text = QStringLiteral("{\"type\":\"site\",\"api\":%1,\"centres\":[").arg(kApiVersion);
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += m_controls[i].control->stateText();
    }
    return text + QStringLiteral("]}");
}

} // namespace remote
