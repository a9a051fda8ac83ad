/*
 * Lets the operator pick a centre of the site, check its delay groups, and enter a distance, an
 * air temperature and an offset. Each change recomputes the figures with centre::delayFigures and
 * decides again whether Send is enabled. Send creates a new DelayHelper for the chosen centre and
 * gives it the checked groups and the figures' steps; the helper's finished signal fills the
 * outcome list. The combo and group list are refilled from the site's add, rename and remove
 * signals. The QPointers m_chosen and m_listed carry the choice and the checked groups across
 * refills. The helper is kept after it finishes, so its outcome shows again when its centre is
 * chosen again.
 */
#include "delay_helper_dialog.h"

#include "centre/delay_helper.h"
#include "centre/site.h"
#include "dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace {

// Item data roles that hold each group row's line and group numbers, which fillGroups() and send()
// read back.
constexpr int kLineRole = Qt::UserRole, kGroupRole = Qt::UserRole + 1;

// Keyboard tracking is on, so valueChanged, and with it the figures, follows each keystroke and
// not only the end of editing.
QDoubleSpinBox *numberBox(
    QWidget *parent, const char *name, double lo, double hi, double value, const QString &suffix)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setDecimals(1);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setKeyboardTracking(true);
    return box;
}

} // namespace

DelayHelperDialog::DelayHelperDialog(centre::Site &site, QWidget *parent)
    : QDialog(parent)
    , m_site(site)
{
    setObjectName("dlgDelayHelper");
    setWindowTitle(tr("Delay helper"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_centre = new QComboBox(this);
    m_centre->setObjectName("cbbDelayCentre");
    m_centre->setToolTip(tr("The control centre of the delay tower."));
    form->addRow(tr("Control centre:"), m_centre);
    m_groups = plainList(this, "lstDelayGroups");
    m_groups->setMaximumHeight(110);
    m_groups->setToolTip(tr("The groups of this centre that take the delay."));
    form->addRow(tr("Groups:"), m_groups);
    m_distance = numberBox(this, "spinDelayDistance", 0, 2000, 0, tr(" m"));
    m_distance->setToolTip(tr("From the main system to this centre's tower."));
    form->addRow(tr("Distance to the main system:"), m_distance);
    m_temperature = numberBox(this, "spinDelayTemperature", -50, 60, 20, tr(" \u00B0C"));
    m_temperature->setToolTip(tr("The speed of sound follows the air temperature."));
    form->addRow(tr("Air temperature:"), m_temperature);
    m_offset = numberBox(this, "spinDelayOffset", 0, 312, 0, tr(" ms"));
    m_offset->setToolTip(tr("Added to the delay so that the main system arrives first."));
    form->addRow(tr("Offset:"), m_offset);
    m_figures = wrappedLabel(this, "lblDelayFigures");
    form->addRow(tr("Delay:"), m_figures);
    layout->addLayout(form);
    m_state = wrappedLabel(this, "lblDelayState");
    layout->addWidget(m_state);
    m_outcome = plainList(this, "lstDelayOutcome");
    layout->addWidget(m_outcome);
    auto *buttons = new QDialogButtonBox(this);
    m_send = buttons->addButton(tr("Send"), QDialogButtonBox::ApplyRole);
    m_send->setObjectName("btnDelaySend");
    m_send->setToolTip(tr("Sets the delay of the checked groups and reads every member back."));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("btnDelayClose");
    layout->addWidget(buttons);

    connect(m_centre, &QComboBox::currentIndexChanged, this, [this] {
        // m_chosen is set before the refills so that fillGroups() and showChosenOutcome() see the
        // new centre.
        m_chosen = centreIndex() >= 0 ? &m_site.centre(centreIndex()) : nullptr;
        fillGroups();
        updateFigures();
        showChosenOutcome();
    });
    connect(m_groups, &QListWidget::itemChanged, this, &DelayHelperDialog::updateFigures);
    for (QDoubleSpinBox *box : {m_distance, m_temperature, m_offset})
        connect(box, &QDoubleSpinBox::valueChanged, this, &DelayHelperDialog::updateFigures);
    connect(m_send, &QPushButton::clicked, this, &DelayHelperDialog::send);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_site, &centre::Site::centreAdded, this, &DelayHelperDialog::fillCentres);
    connect(&m_site, &centre::Site::centreRenamed, this, &DelayHelperDialog::fillCentres);
    // centreRemoving arrives while the index still names the centre, so the helper can be matched
    // against it before the centre goes.
    connect(&m_site, &centre::Site::centreRemoving, this, [this](int index) {
        // The helper of a centre that goes goes with it.
        if (m_helper && &m_helper->centre() == &m_site.centre(index))
            m_helper.reset();
    });
    connect(&m_site, &centre::Site::centreRemoved, this, &DelayHelperDialog::fillCentres);
    fillCentres();
    resize(480, 520);
}

DelayHelperDialog::~DelayHelperDialog() = default;

void DelayHelperDialog::showHelper()
{
    fillCentres();
    show();
    raise();
    activateWindow();
}

int DelayHelperDialog::centreIndex() const
{
    // The combo can hold an index the site no longer has, so it is checked against the site's
    // count. -1 means no centre, as on an empty site.
    return m_centre->currentIndex() >= 0 && m_centre->currentIndex() < m_site.count()
        ? m_centre->currentIndex()
        : -1;
}

void DelayHelperDialog::fillCentres()
{
    // Blocked so that refilling the combo does not fire currentIndexChanged for each item. The two
    // refills below are called directly instead.
    const QSignalBlocker quiet(m_centre);
    m_centre->clear();
    for (int i = 0; i < m_site.count(); ++i)
        m_centre->addItem(m_site.name(i));
    // A delay centre is rarely the first: keep the one the operator chose (renamed or not),
    // else offer the second.
    const int keep = m_chosen ? m_site.indexOf(*m_chosen) : -1;
    // With three centres and none chosen, index 1 is offered. With one centre, index 0 is offered.
    // A chosen centre keeps its place even after a rename.
    m_centre->setCurrentIndex(keep >= 0 ? keep : (m_site.count() > 1 ? 1 : 0));
    fillGroups();
    updateFigures();
}

void DelayHelperDialog::fillGroups()
{
    // Blocked so that clearing and adding items does not call updateFigures for each one.
    const QSignalBlocker quiet(m_groups);
    const int i = centreIndex();
    // The groups checked stay checked while the list is of the same centre.
    std::set<std::pair<int, int>> checked;
    // The checked (line, group) pairs are kept only when the list still shows the same centre.
    // Choosing another centre starts with none checked.
    if (i >= 0 && m_listed == &m_site.centre(i))
        for (int row = 0; row < m_groups->count(); ++row)
            if (const QListWidgetItem *item = m_groups->item(row);
                item->checkState() == Qt::Checked)
                checked.emplace(item->data(kLineRole).toInt(), item->data(kGroupRole).toInt());
    m_groups->clear();
    m_listed = i >= 0 ? &m_site.centre(i) : nullptr;
    if (i < 0)
        return;
    const centre::ControlCentre &c = m_site.centre(i);
    for (const centre::GroupOnLine &g : centre::delayGroups(c)) {
        auto *item = new QListWidgetItem(centre::groupOnLineText(c, g), m_groups);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains({g.line, g.group}) ? Qt::Checked : Qt::Unchecked);
        item->setData(kLineRole, g.line);
        item->setData(kGroupRole, g.group);
    }
    // The placeholder row has no checkable flag and no roles, so it never counts as checked.
    if (m_groups->count() == 0)
        new QListWidgetItem(
            c.connected() ? tr("(no group answers)") : tr("(not connected)"), m_groups);
}

void DelayHelperDialog::updateFigures()
{
    const centre::DelayFigures f
        = centre::delayFigures(m_distance->value(), m_temperature->value(), m_offset->value());
    m_figures->setText(centre::figuresText(f));
    m_figures->setStyleSheet(f.ok() ? QString() : QStringLiteral("color: #a00000;"));
    bool anyChecked = false;
    for (int r = 0; r < m_groups->count(); ++r)
        anyChecked |= m_groups->item(r)->checkState() == Qt::Checked;
    const int i = centreIndex();
    const bool busy = m_helper && m_helper->busy();
    // Send needs valid figures, at least one checked group, a chosen centre that is connected, and
    // no helper still reading back.
    m_send->setEnabled(f.ok() && anyChecked && i >= 0 && m_site.centre(i).connected() && !busy);
}

void DelayHelperDialog::send()
{
    const int i = centreIndex();
    // The figures are recomputed here rather than relying on the button's enabled state.
    const centre::DelayFigures f
        = centre::delayFigures(m_distance->value(), m_temperature->value(), m_offset->value());
    if (i < 0 || !f.ok())
        return;
    std::vector<centre::GroupOnLine> chosen;
    for (int r = 0; r < m_groups->count(); ++r) {
        const QListWidgetItem *item = m_groups->item(r);
        if (item->checkState() == Qt::Checked)
            chosen.push_back({item->data(kLineRole).toInt(), item->data(kGroupRole).toInt()});
    }
    // A helper that is still reading back is never replaced.
    if (m_helper && m_helper->busy())
        return;
    // Each send creates a new helper, which drops the previous send's outcomes.
    m_helper = std::make_unique<centre::DelayHelper>(m_site.centre(i));
    connect(m_helper.get(), &centre::DelayHelper::finished, this, &DelayHelperDialog::showOutcome);
    m_outcome->clear();
    QString why;
    if (!m_helper->send(chosen, f.steps, &why)) {
        // When the helper refuses, its reason goes to the state line and the outcome list stays
        // empty.
        m_state->setText(why);
        return;
    }
    m_sending = tr("Sent %1 to %2; reading every member back...")
                    .arg(centre::figuresText(f), m_site.name(i));
    m_state->setText(m_sending);
    // Called again so that Send turns off while the new helper is busy.
    updateFigures();
}

void DelayHelperDialog::showChosenOutcome()
{
    // What the last send found belongs to its centre: another centre chosen shows none.
    m_outcome->clear();
    m_state->clear();
    // An outcome is shown only when the helper belongs to the centre now chosen.
    if (!m_helper || &m_helper->centre() != m_chosen)
        return;
    if (m_helper->busy())
        m_state->setText(m_sending);
    else
        showOutcome();
}

void DelayHelperDialog::showOutcome()
{
    m_outcome->clear();
    for (const centre::DelayMemberOutcome &o : m_helper->outcomes()) {
        auto *item = new QListWidgetItem(o.text(m_helper->steps()), m_outcome);
        // Members that are not Verified are shown in dark red.
        if (o.status != centre::DelayMemberOutcome::Verified)
            item->setForeground(Qt::darkRed);
    }
    m_state->setText(m_helper->verified()
            ? tr("Verified at every member: %1").arg(m_helper->summary())
            : tr("Not verified: %1").arg(m_helper->summary()));
    // Called again now that the helper has finished, so Send can be enabled again.
    updateFigures();
}
