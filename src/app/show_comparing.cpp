#include "show_comparing.h"

#include "centre/control_centre.h"
#include "link/link.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "show/show_compare_window.h"
#include "show_files.h"

void takeVerified(centre::ControlCentre &centre, const show::ShowDocument &doc,
    const std::vector<show::SendOutcome> &outcomes)
{
    for (const show::SendOutcome &o : outcomes) {
        const show::ShowCabinet *c = doc.find(o.line, o.id);
        if (!c
            || (o.status != show::SendOutcome::Verified
                && o.status != show::SendOutcome::Unchanged))
            continue;
        const show::ShowGroup *group = c->group > 0 ? doc.group(c->line, c->group) : nullptr;
        if (group)
            centre.takeVerifiedGroupSettings(c->line, c->group, group->settings);
        if (const protocol::PresetParameter *own = c->settings ? &*c->settings
                : group                                        ? &group->settings
                                                               : nullptr)
            centre.keepCabinetSettings(c->line, c->id, *own);
    }
}

ShowComparing::ShowComparing(TLineArrySonForm &panel, ControlCentreLink &link, QWidget *owner)
    : m_link(link)
    , m_owner(owner)
{
    m_window = std::make_unique<ShowCompareWindow>(
        link, [&panel] { return presentCabinets(panel.model()); },
        [&panel](bool held) { panel.holdPolling(held); });
    connect(m_window.get(), &ShowCompareWindow::compared, &panel, [this, &panel] {
        panel.takeGroupCheck(m_window->engine().readings());
        keepReadings(panel.centre(), m_window->engine().readings());
    });
    connect(m_window.get(), &ShowCompareWindow::sent, &panel, [this, &panel] {
        takeVerified(panel.centre(), m_window->results().show(), m_window->engine().outcomes());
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
    if (files.session().isOpen())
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
