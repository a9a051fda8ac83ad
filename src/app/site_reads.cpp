#include "site_reads.h"

#include "centre/control_centre.h"
#include "centre/site.h"
#include "link/link.h"

#include <algorithm>
#include <utility>

struct SiteReads::Reader
{
    explicit Reader(ControlCentreLink &link)
        : port(link)
        , engine(port)
    {
    }
    show::LinkPort port;
    show::ShowEngine engine;
    bool read = false; // read in the last reading
    bool holding = false; // holds its centre's polling
};

SiteReads::SiteReads(centre::Site &site, QObject *parent)
    : ReadProgress(parent)
    , m_site(site)
{
    connect(&site, &centre::Site::centreRemoving, this, [this](int index) {
        m_readers.erase(&m_site.centre(index));
        readerDone(); // a reading waited for the centre removed
    });
}

SiteReads::~SiteReads() = default;

bool SiteReads::busy() const
{
    return m_starting || std::any_of(m_readers.begin(), m_readers.end(), [](const auto &r) {
        return r.second->engine.busy();
    });
}

void SiteReads::start(const Cabinets &cabinets, const Factory &factory)
{
    if (busy())
        return;
    m_running = true;
    m_starting = true;
    m_read = m_toRead = 0;
    for (auto &[centre, reader] : m_readers)
        reader->read = false;
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        if (!centre.connected())
            continue;
        auto &r = m_readers[&centre];
        if (!r) {
            r = std::make_unique<Reader>(centre.link());
            connect(&r->engine, &show::ShowEngine::finished, this, &SiteReads::readerDone);
            connect(&r->engine, &show::ShowEngine::cabinetDone, this, [this] {
                ++m_read;
                emit progressed();
            });
            connect(&centre.link(), &ControlCentreLink::linkDown, &r->engine,
                &show::ShowEngine::linkDown);
        }
        r->engine.setFactory(factory && factory(centre));
        r->read = true;
        // The status polls and the online check would share the link with the recalls.
        centre.holdPolling(true);
        r->holding = true;
        const std::vector<show::CabinetRef> toRead = cabinets(centre);
        m_toRead += int(toRead.size());
        r->engine.read(toRead);
    }
    m_starting = false;
    if (m_toRead > 0)
        emit started();
    readerDone(); // none connected, or every reading already ended
}

void SiteReads::readerDone()
{
    if (!m_running || busy())
        return;
    m_running = false;
    releasePolling();
    emit ended(false);
    emit finished();
}

void SiteReads::cancel()
{
    if (!m_running)
        return;
    for (auto &[centre, reader] : m_readers)
        if (reader->read)
            reader->engine.cancel();
    m_running = false;
    releasePolling();
    emit ended(true);
}

void SiteReads::releasePolling()
{
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        const auto r = m_readers.find(&centre);
        if (r != m_readers.end() && std::exchange(r->second->holding, false))
            centre.holdPolling(false);
    }
}

const std::vector<show::CabinetReading> *SiteReads::readings(
    const centre::ControlCentre &centre) const
{
    const auto r = m_readers.find(&centre);
    return r != m_readers.end() && r->second->read ? &r->second->engine.readings() : nullptr;
}
