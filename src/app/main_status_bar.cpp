#include "main_status_bar.h"

#include "controls/elided_label.h"

#include <QLabel>

MainStatusBar::MainStatusBar(StatusLine::Clock clock, QWidget *parent)
    : QStatusBar(parent)
    , m_line(std::move(clock))
{
    setObjectName("StatusBar1");
    // Captions as wide as their texts and values with room for theirs, so that the line with
    // the file, the last action and the alarm still fits a laptop's width.
    const struct
    {
        const char *caption;
        int valueWidth;
    } fields[] = {{"Connect:", 110}, {"Device :", 70}, {"Status :", 80}, {"CMD:", 90}};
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
    m_fileLabel = label("statusFile");
    m_actionLabel = label("statusAction");
    m_alarmLabel = new ElidedLabel(this);
    m_alarmLabel->setObjectName("statusAlarm");
    m_alarmLabel->setStyleSheet(
        "border-left: 1px solid #9ab; padding-left: 6px; color: #b00000; font-weight: bold;");
    // A long alarm takes the room that is left and never widens the window.
    m_alarmLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_fileLabel);
    addWidget(m_actionLabel);
    addWidget(m_alarmLabel, 1);
}

QString MainStatusBar::field(Field which) const
{
    return m_fields[int(which)]->text();
}

void MainStatusBar::setField(Field which, const QString &text)
{
    m_fields[int(which)]->setText(text);
}

void MainStatusBar::setAddress(const QString &address)
{
    m_line.setAddress(address);
    refresh();
}

void MainStatusBar::doing(const QString &what)
{
    m_line.doing(what);
    refresh();
}

void MainStatusBar::done(const QString &what)
{
    m_line.done(what);
    refresh();
}

void MainStatusBar::alarm(const QString &what, const QString &source)
{
    m_line.alarm(what, source);
    refresh();
}

void MainStatusBar::clearAlarm(const QString &source)
{
    m_line.clearAlarm(source);
    refresh();
}

void MainStatusBar::alarmSeen()
{
    m_line.alarmSeen();
    refresh();
}

void MainStatusBar::refresh()
{
    if (m_fileInUse) {
        const auto [path, unsaved] = m_fileInUse();
        m_line.setFile(path, unsaved);
    }
    setField(Field::Address, m_line.addressText());
    m_fileLabel->setText(m_line.fileText());
    m_actionLabel->setText(m_line.actionText());
    m_alarmLabel->setFullText(m_line.alarmText());
}
