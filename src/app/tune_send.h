#pragma once

#include "site_reads.h"

#include "show/show_document.h"
#include "zone_tuning/tuner.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace centre {
class ControlCentre;
class Site;
struct ShowSendReport;
} // namespace centre

// Sends a zone plan through the centres, as a show send does: per centre the cabinets of the
// zones it changes are read, then get what they hold with the plan's gain, EQ and delay
// written in (each group's at its highest cabinet), sent where they differ and read back; the
// installation log records each centre's send. Each centre that sent gets one step of its
// history, "Tune zones", whose undo sends every cabinet what it held before (and whose redo
// sends the plan again). This is the one place the "Tune" page reaches into the centres.
class TuneSend : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kStepName = "Tune zones";

    explicit TuneSend(centre::Site &site, QObject *parent = nullptr);
    ~TuneSend() override;

    bool busy() const { return m_reading || m_pending > 0; }
    // Sends `plan`; `finished` tells once every centre answered.
    void send(const zone_tuning::TunePlan &plan);
    // Undoes the last "Tune zones" step of every centre whose history ends with one.
    void undo();

signals:
    // Every cabinet reads back what was sent ("verified"), or what differs and where.
    void finished(bool verified, const QString &text);

private:
    struct Part
    {
        QPointer<centre::ControlCentre> centre;
        QString name; // the centre's, on a site
        show::ShowDocument before, after;
    };
    // Sends one centre `doc`; false when it cannot start (the reason joins the answer).
    bool run(const Part &part, const show::ShowDocument &doc);
    // The history's undo (`again` false) or redo of a centre's step.
    void replay(const Part &part, bool again);
    void take(const Part &part, const centre::ShowSendReport &report);
    void readDone();
    void begin();
    void end();

    centre::Site &m_site;
    SiteReads m_reads;
    zone_tuning::TunePlan m_plan; // being read for
    bool m_reading = false;
    int m_pending = 0;
    bool m_verified = true;
    QStringList m_lines;
};
