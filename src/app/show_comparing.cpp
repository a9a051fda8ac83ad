/*
 * Drives the show comparison window for the site. The window is built once, with a function that
 * lists every centre of the site and wires each one's link, cabinet list, show sending, cabinet
 * reading and readings intake to it. The site's add, remove and rename signals ask the window to
 * refresh that list. Each public compare entry first names a centre in the window, then shows and
 * raises the window and hands it the show.
 */
#include "show_comparing.h"

#include "centre/control_centre.h"
#include "centre/group_check.h"
#include "centre/show_send.h"
#include "centre/site.h"
#include "edit/window_keys.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "show/show_compare_window.h"

ShowComparing::ShowComparing(centre::Site &site, QWidget *owner)
    : m_site(site)
    , m_owner(owner)
{
    // Each call rebuilds the list from the site as it stands, so a refresh sees the current
    // centres; the lambdas hold each centre by reference.
    const auto centres = [this] {
        const centre::ControlCentre *inView = centreInView ? centreInView() : &m_site.centre(0);
        std::vector<ShowCompareWindow::Centre> out;
        for (int i = 0; i < m_site.count(); ++i) {
            centre::ControlCentre &centre = m_site.centre(i);
            out.push_back({m_site.name(i), &centre.link(),
                [&centre] { return presentCabinets(centre.panel()); },
                [&centre](const ShowCompareWindow::SendRequest &r, QString *why) {
                    // Adapts the window's request to the centre's send: the step callback drops
                    // its two int arguments, and done passes on only the report's outcomes.
                    return centre.sendShow(
                        {r.show, r.name, r.targets, {}, [step = r.step](int, int) { step(); },
                            [done = r.done](
                                const centre::ShowSendReport &report) { done(report.outcomes); }},
                        why);
                },
                [&centre](const std::vector<show::CabinetRef> &cabinets,
                    ShowCompareWindow::Done done) -> show::ReadProgress * {
                    return centre.reader().read(cabinets, std::move(done));
                },
                [&centre](const std::vector<show::CabinetReading> &readings) {
                    // A comparison's readings mark or clear the group disagreements and are kept
                    // as the cabinets' own settings, as a save's readings are.
                    centre.groupCheck().take(readings);
                    keepReadings(centre, readings);
                },
                &centre == inView});
        }
        return out;
    };
    m_window = std::make_unique<ShowCompareWindow>(centres);
    for (auto changed :
        {&centre::Site::centreAdded, &centre::Site::centreRemoved, &centre::Site::centreRenamed})
        connect(&site, changed, m_window.get(), &ShowCompareWindow::refreshCentres);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    addEscapeClose(m_window.get(), QStringLiteral("Close the comparison"));
    platform::Remembered::keepGeometry(m_window.get(), "showCompare");
}

ShowComparing::~ShowComparing() = default;

std::vector<show::PresentCabinet> ShowComparing::presentCabinets(const PanelModel &model)
{
    std::vector<show::PresentCabinet> present;
    for (int line = 1; line <= 4; ++line)
        for (int id = 0; id < PanelModel::kSlots; ++id)
            if (const PanelDevice &d = model.device(line, id); model.answers(line, id))
                present.push_back({line, id, d.group, QString::fromStdString(d.name).trimmed()});
    return present;
}

void ShowComparing::compareClicked(ShowFiles &files)
{
    // Checked before anything else, so with nothing connected neither the window nor its chosen
    // centre changes.
    if (!m_site.anyConnected()) {
        platform::showMessage(m_owner,
            "Connect to the installation first: a show is compared "
            "with the cabinets that answer.");
        return;
    }
    // The show open in the program, else one the operator chooses; on the centre in view.
    chooseCentreInView();
    if (files.isOpen())
        compare(files.site(), files.name());
    else
        m_window->compareOtherClicked();
}

void ShowComparing::chooseCentreInView()
{
    const centre::ControlCentre *inView = centreInView ? centreInView() : &m_site.centre(0);
    // indexOf gives a negative index for a centre not found in the site; std::max then falls back
    // to the first centre, index 0.
    m_window->chooseCentre(m_site.name(std::max(0, m_site.indexOf(*inView))));
}

void ShowComparing::compareOpened(const show::SiteShow &site, const QString &name)
{
    // An empty name clears the window's centre choice, where the other entry points name the
    // centre in view.
    m_window->chooseCentre({});
    compare(site, name);
}

void ShowComparing::compare(const show::SiteShow &site, const QString &name)
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->compareWith(site, name);
}

void ShowComparing::compare(const show::ShowDocument &doc, const QString &name)
{
    const centre::ControlCentre *inView = centreInView ? centreInView() : &m_site.centre(0);
    show::SiteShow site;
    // Wraps the single document as a one-centre site show named after the centre in view, with no
    // host and the default port, so the same compare path serves it.
    site.centres.push_back(
        {m_site.name(std::max(0, m_site.indexOf(*inView))), {}, show::kDefaultPort, doc, {}});
    chooseCentreInView();
    compare(site, name);
}
