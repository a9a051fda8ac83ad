#pragma once

#include "centre/cabinet_reader.h"
#include "show/read_progress.h"
#include "show/show_engine.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace centre {
class ControlCentre;
class Site;
} // namespace centre

// Reads cabinets of every connected centre of a site (one recall each) through each centre's
// reader, the centres at once, and says when every centre has ended; a lost link ends that centre's
// reading with what answered. A centre's polling rests while it is read. It shows how far it got
// and can be cancelled (ReadProgress).
class SiteReads : public show::ReadProgress
{
    Q_OBJECT
public:
    explicit SiteReads(centre::Site &site, QObject *parent = nullptr);
    ~SiteReads() override;

    using Cabinets = std::function<std::vector<show::CabinetRef>(centre::ControlCentre &)>;
    using Factory = std::function<bool(centre::ControlCentre &)>;
    // Reads `cabinets(centre)` of each connected centre, factory settings too where `factory`
    // says so. `finished` follows, at once when no centre is connected. Nothing while busy.
    void start(const Cabinets &cabinets, const Factory &factory = {});
    bool busy() const;
    // What `centre` answered in the last reading; nullptr when it was not read then.
    const std::vector<show::CabinetReading> *readings(const centre::ControlCentre &centre) const;

    bool reading() const override { return m_running; }
    int cabinetsRead() const override { return m_read; }
    int cabinetsToRead() const override { return m_toRead; }
    // Every centre's reading ends now; `finished` does not follow.
    void cancel() override;

signals:
    void finished();

private:
    struct Reader;
    void readerDone();
    // The centres read hold their polling until their reading ends.
    void releasePolling();

    centre::Site &m_site;
    std::map<const centre::ControlCentre *, std::unique_ptr<Reader>> m_readers;
    bool m_running = false; // a reading started and has not ended
    bool m_starting = false; // the readers are being started
    int m_read = 0, m_toRead = 0;
};
