/*
 * Reads the cabinets of every connected centre at once and reports one progress for them all.
 * start holds each connected centre's polling and starts one read per centre. Each finished read
 * stores its readings and calls readerDone; when the last one ends, polling is released and
 * ended(false) then finished are emitted. cancel stops every read and emits only ended(true).
 */
#include "site_reads.h"

#include "centre/control_centre.h"
#include "centre/site.h"

#include <algorithm>
#include <utility>

// One centre's part: its read in the centre's reader, and what it answered.
struct SiteReads::Reader
{
    // Destroying a reader cancels a read still running, whether its centre is removed or this
    // object ends.
    ~Reader()
    {
        if (running)
            running->cancel();
    }
    QPointer<centre::CabinetRead> running;
    std::vector<show::CabinetReading> readings;
    bool read = false; // read in the last reading
    bool holding = false; // holds its centre's polling
};

SiteReads::SiteReads(centre::Site &site, QObject *parent)
    : ReadProgress(parent)
    , m_site(site)
{
    connect(&site, &centre::Site::centreRemoving, this, [this](int index) {
        // Erasing the reader cancels its read through ~Reader.
        m_readers.erase(&m_site.centre(index));
        readerDone(); // a reading waited for the centre removed
    });
}

SiteReads::~SiteReads() = default;

bool SiteReads::busy() const
{
    // m_starting keeps the run busy while start is still issuing reads, so a read that ends at
    // once cannot finish the run early.
    return m_starting || std::any_of(m_readers.begin(), m_readers.end(), [](const auto &r) {
        return r.second->running != nullptr;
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
        if (!r)
            r = std::make_unique<Reader>();
        r->read = true;
        r->readings.clear();
        // The status polls and the online check would share the link with the recalls.
        centre.holdPolling(true);
        r->holding = true;
        const std::vector<show::CabinetRef> toRead = cabinets(centre);
        // Counts cabinets across all centres; each progressed signal adds one to m_read against
        // this total.
        m_toRead += int(toRead.size());
        Reader *reader = r.get();
        reader->running = centre.reader().read(
            toRead,
            [this, reader](const std::vector<show::CabinetReading> &readings) {
                reader->readings = readings;
                reader->running = nullptr;
                readerDone();
            },
            factory && factory(centre));
        connect(reader->running, &ReadProgress::progressed, this, [this] {
            ++m_read;
            emit progressed();
        });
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
        if (reader->running)
            std::exchange(reader->running, nullptr)->cancel();
    m_running = false;
    releasePolling();
    emit ended(true);
}

void SiteReads::releasePolling()
{
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        const auto r = m_readers.find(&centre);
        // std::exchange releases each hold only once, even if releasePolling runs again.
        if (r != m_readers.end() && std::exchange(r->second->holding, false))
            centre.holdPolling(false);
    }
}

const std::vector<show::CabinetReading> *SiteReads::readings(
    const centre::ControlCentre &centre) const
{
    const auto r = m_readers.find(&centre);
    // nullptr for a centre that was not read in the last start.
    return r != m_readers.end() && r->second->read ? &r->second->readings : nullptr;
}
