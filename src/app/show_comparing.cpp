#include "show_comparing.h"

#include "centre/control_centre.h"
#include "centre/show_send.h"
#include "link/link.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "show/show_compare_window.h"
#include "show_files.h"

ShowComparing::ShowComparing(TLineArrySonForm &panel, ControlCentreLink &link, QWidget *owner)
    : m_link(link)
    , m_owner(owner)
{
    centre::ControlCentre &centre = panel.centre();
    m_window = std::make_unique<ShowCompareWindow>(
        link, [&panel] { return presentCabinets(panel.model()); },
        [&centre](const ShowCompareWindow::SendRequest &r, QString *why) {
            return centre.sendShow(
                {r.show, r.name, r.targets, {}, [step = r.step](int, int) { step(); },
                    [done = r.done](
                        const centre::ShowSendReport &report) { done(report.outcomes); }},
                why);
        });
    connect(m_window.get(), &ShowCompareWindow::compared, &panel, [this, &panel] {
        panel.takeGroupCheck(m_window->engine().readings());
        keepReadings(panel.centre(), m_window->engine().readings());
    });
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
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
    if (!m_link.isConnected()) {
        platform::showMessage(m_owner,
            "Connect to the installation first: a show is compared "
            "with the cabinets that answer.");
        return;
    }
    // The show open in the program, else one the operator chooses.
    if (files.isOpen())
        files.compareRequested();
    else
        m_window->compareOtherClicked();
}

void ShowComparing::compare(const show::ShowDocument &doc, const QString &name)
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->compareWith(doc, name);
}
