/*
 * Keeps one status record for each control centre and draws only the one in view into the bar's
 * labels. Each CentreStatus holds its link fields and a StatusLine, and every change it takes
 * calls back into its MainStatusBar. The bar's refresh then reads the centre in view and sets
 * every label again, including the site label, which adds up the alarms of the other centres.
 * Alarm changes also run the centre's alarm watcher. The bar keeps at least one centre, and
 * m_shown points at one of its entries, so removing or showing a centre moves that pointer first.
 */
#include "main_status_bar.h"

#include "controls/elided_label.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <utility>

// --- one centre's part ----------------------------------------------------------------------

CentreStatus::CentreStatus(MainStatusBar &bar, StatusLine::Clock clock)
    : m_bar(bar)
    , m_line(std::move(clock))
{
}

QString CentreStatus::field(Field which) const
{
    // Address lives in the StatusLine, not in m_fields, so it is read from there. LinkKind,
    // LinkState and Command are kept in m_fields at their enum index, and slot 0 stays unused.
    return which == Field::Address ? m_line.addressText() : m_fields[int(which)];
}

void CentreStatus::setField(Field which, const QString &text)
{
    if (which == Field::Address || which == Field::Advice)
        return; // the address follows setAddress; the advice is the bar's own
    // Every reply sets the command field, mostly to what it was: the bar redraws on a change.
    if (m_fields[int(which)] == text)
        return;
    m_fields[int(which)] = text;
    changed();
}

void CentreStatus::setAddress(const QString &address)
{
    m_line.setAddress(address);
    changed();
}

void CentreStatus::doing(const QString &what)
{
    m_line.doing(what);
    changed();
}

void CentreStatus::done(const QString &what)
{
    m_line.done(what);
    changed();
}

void CentreStatus::alarm(const QString &what, const QString &source, StatusLine::Weight weight)
{
    m_line.alarm(what, source, weight);
    // Alarm changes go through alarmsChanged rather than changed, so the watcher set by
    // watchAlarms runs too.
    alarmsChanged();
}

void CentreStatus::clearAlarm(const QString &source)
{
    m_line.clearAlarm(source);
    alarmsChanged();
}

void CentreStatus::clearAlarms(StatusLine::Weight weight)
{
    m_line.clearAlarms(weight);
    alarmsChanged();
}

void CentreStatus::alarmSeen()
{
    m_line.alarmSeen();
    alarmsChanged();
}

void CentreStatus::setAlarmsWatched(bool watched)
{
    // std::exchange stores the new value and returns the old one, so the bar redraws only when
    // watching really flips. The site text names every centre that is not watched.
    if (std::exchange(m_watched, watched) != watched)
        changed();
}

void CentreStatus::changed()
{
    // Any centre's change redraws the bar, even a centre not in view, because the site label
    // counts the alarms of the other centres.
    m_bar.refresh();
}

void CentreStatus::alarmsChanged()
{
    changed();
    // The watcher runs after the bar has redrawn; with none set, only the bar is updated.
    if (m_alarmsWatch)
        m_alarmsWatch();
}

// --- the bar --------------------------------------------------------------------------------

MainStatusBar::MainStatusBar(StatusLine::Clock clock, QWidget *parent)
    : QStatusBar(parent)
    , m_clock(std::move(clock))
{
    setObjectName("StatusBar1");
    // The bar starts with one unnamed centre, the one firstCentre hands out. removeCentre never
    // takes the last one, so m_shown always has a centre to point at.
    m_centres.push_back({QString(), std::make_unique<CentreStatus>(*this, m_clock)});
    m_shown = m_centres.front().status.get();
    // Captions as wide as their texts and values with room for theirs, so that the line with
    // the file, the last action and the alarm still fits a laptop's width.
    const struct
    {
        const char *caption;
        int valueWidth;
    } fields[] = {{"Connect:", 110}, {"Device :", 70}, {"Status :", 80}, {"CMD:", 90}};
    // Each caption is its own label, and its value label goes into m_fields at the field's index:
    // "Connect:" at 0 (Address), "Device :" at 1, "Status :" at 2 and "CMD:" at 3.
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        addWidget(new QLabel(QString::fromLatin1(fields[i].caption), this));
        m_fields[i] = new QLabel(this);
        m_fields[i]->setMinimumWidth(fields[i].valueWidth);
        addWidget(m_fields[i]);
    }
    // The screen advice keeps its text but gives its room to the alarm: the program fits
    // smaller screens than the one it names.
    QLabel *&advice = m_fields[int(Field::Advice)];
    advice = new QLabel("The Best sreen resolution 1280x1024", this);
    addWidget(advice);
    advice->hide();

    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet("border-left: 1px solid #9ab; padding-left: 6px;");
        return l;
    };
    // The centre's name and the other centres' alarm count give their room to the alarm: the
    // count is cut first, with the whole text in the tooltip.
    m_siteLabel = new ElidedLabel(this);
    m_siteLabel->setObjectName("statusSite");
    m_siteLabel->setStyleSheet(
        "border-left: 1px solid #9ab; padding-left: 6px; font-weight: bold;");
    // With the Ignored policy the label can shrink below its text's width; its minimum width is
    // set on each refresh instead.
    m_siteLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_siteLabel->hide();
    m_fileLabel = label("statusFile");
    m_actionLabel = label("statusAction");
    m_alarmLabel = new ElidedLabel(this);
    m_alarmLabel->setObjectName("statusAlarm");
    m_alarmLabel->setStyleSheet(
        "border-left: 1px solid #9ab; padding-left: 6px; color: #b00000; font-weight: bold;");
    // A long alarm takes the room that is left and never widens the window.
    m_alarmLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_alarmLabel->setCursor(Qt::PointingHandCursor);
    m_alarmLabel->installEventFilter(this);
    m_moreAlarms = new QToolButton(this);
    m_moreAlarms->setObjectName("statusMoreAlarms");
    m_moreAlarms->setAutoRaise(true);
    m_moreAlarms->setStyleSheet("color: #b00000; font-weight: bold;");
    m_moreAlarms->hide();
    connect(m_moreAlarms, &QToolButton::clicked, this, &MainStatusBar::standingAlarmsAsked);
    // Leftover width goes to the site and alarm labels at stretch 1 to 3. The file and action
    // labels and the count button keep their natural size.
    addWidget(m_siteLabel, 1);
    addWidget(m_fileLabel);
    addWidget(m_actionLabel);
    addWidget(m_alarmLabel, 3);
    addWidget(m_moreAlarms);
}

bool MainStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only a button release on the alarm label counts, and only while that label shows an alarm.
    // The event is still passed on afterwards, so the label handles it as usual.
    if (watched == m_alarmLabel && event->type() == QEvent::MouseButtonRelease
        && !m_alarmLabel->fullText().isEmpty())
        emit standingAlarmsAsked();
    return QStatusBar::eventFilter(watched, event);
}

MainStatusBar::~MainStatusBar() = default;

std::vector<MainStatusBar::Entry>::iterator MainStatusBar::find(const CentreStatus &centre)
{
    return std::find_if(m_centres.begin(), m_centres.end(),
        [&centre](const Entry &e) { return e.status.get() == &centre; });
}

CentreStatus &MainStatusBar::addCentre(const QString &name)
{
    m_centres.push_back({name, std::make_unique<CentreStatus>(*this, m_clock)});
    refresh();
    return *m_centres.back().status;
}

void MainStatusBar::removeCentre(const CentreStatus &centre)
{
    const auto it = find(centre);
    // A centre the bar does not hold is ignored, and so is a request to remove the last centre.
    if (it == m_centres.end() || m_centres.size() == 1)
        return;
    if (m_shown == &centre)
        m_shown = (it == m_centres.begin() ? it + 1 : m_centres.begin())->status.get();
    m_centres.erase(it);
    refresh();
}

void MainStatusBar::renameCentre(const CentreStatus &centre, const QString &name)
{
    // Renaming a centre the bar does not hold only redraws.
    if (const auto it = find(centre); it != m_centres.end())
        it->name = name;
    refresh();
}

void MainStatusBar::showCentre(const CentreStatus &centre)
{
    if (const auto it = find(centre); it != m_centres.end())
        m_shown = it->status.get();
    refresh();
}

QString MainStatusBar::siteText() const
{
    // With one centre the text is empty, and refresh hides the site label.
    if (m_centres.size() < 2)
        return {};
    int others = 0;
    QString text;
    QStringList unwatched;
    // Example: Main is in view with 1 alarm, Fill has 2 and Delay has 1 and is not watched. The
    // text becomes "Main - 3 alarms in other centres - alarms not watched: Delay". The alarms of
    // the centre in view are not counted here.
    for (const Entry &e : m_centres) {
        if (e.status.get() == m_shown)
            text = e.name;
        else
            others += e.status->alarmCount();
        if (!e.status->alarmsWatched())
            unwatched << e.name;
    }
    if (others > 0)
        text += QStringLiteral(" - %1 %2 in other centres")
                    .arg(others)
                    .arg(others == 1 ? QStringLiteral("alarm") : QStringLiteral("alarms"));
    if (!unwatched.isEmpty())
        text += QStringLiteral(" - alarms not watched: ") + unwatched.join(QStringLiteral(", "));
    return text;
}

QString MainStatusBar::field(Field which) const
{
    return m_fields[int(which)]->text();
}

void MainStatusBar::setField(Field which, const QString &text)
{
    // The advice is set on its label at once. The other fields are stored in the centre in view
    // and reach their labels through that centre's redraw.
    if (which == Field::Advice)
        m_fields[int(which)]->setText(text);
    else
        m_shown->setField(which, text);
}

void MainStatusBar::refresh()
{
    StatusLine &line = m_shown->line();
    // The file in use is asked for on every redraw, so the file label follows loads and saves
    // without a signal of its own.
    if (m_fileInUse) {
        const auto [path, unsaved] = m_fileInUse();
        line.setFile(path, unsaved);
    }
    for (Field f : {Field::Address, Field::LinkKind, Field::LinkState, Field::Command})
        m_fields[int(f)]->setText(m_shown->field(f));
    const QString site = siteText();
    m_siteLabel->setFullText(site);
    m_siteLabel->setVisible(!site.isEmpty());
    // The name stays whole.
    const QString name = site.section(QStringLiteral(" - "), 0, 0);
    m_siteLabel->ensurePolished(); // the style sheet's bold font and padding
    m_siteLabel->setMinimumWidth(m_siteLabel->fontMetrics().horizontalAdvance(name + "  ")
        + m_siteLabel->contentsMargins().left() + m_siteLabel->contentsMargins().right());
    m_fileLabel->setText(line.fileText());
    m_actionLabel->setText(line.actionText());
    m_alarmLabel->setFullText(line.alarmText());
    // The count, and in its tooltip the others' texts, heaviest first.
    const std::vector<StatusLine::Alarm> standing = line.standing();
    QStringList others;
    // Entry 0 is already in the alarm label, so the button counts and lists only the rest: three
    // standing alarms show "+2". With one or none, the button is hidden.
    for (std::size_t i = 1; i < standing.size(); ++i)
        others << standing[i].text;
    m_moreAlarms->setText(QStringLiteral("+%1").arg(others.size()));
    m_moreAlarms->setToolTip(
        QStringLiteral("Also standing (a click lists the alarms in the installation log):\n")
        + others.join(QLatin1Char('\n')));
    m_moreAlarms->setVisible(!others.isEmpty());
}
