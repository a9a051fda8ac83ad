/*
 * Builds the main window's fixed-height tool bar. It is a horizontal row holding the standard
 * buttons in enum order, two hidden buttons kept from the form and a stretch at the end. It also
 * holds the SAVE button's menu and an "Online" lamp that sits outside the layout, over the row's
 * right end. Buttons added later go in before the stretch or right after a given button, and each
 * gets the same face through paint(). The lamp is placed again on every resize.
 */
#include "main_tool_bar.h"

#include "controls/slider.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

const QColor MainToolBar::kFace(0x94, 0xCE, 0xEC);

MainToolBar::MainToolBar(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    setObjectName("ToolBar1");
    // The 33-pixel height fits the 25-pixel buttons with the row's 4-pixel margins above and
    // below.
    setFixedHeight(33);
    setStyleSheet("#ToolBar1 { background: #d4e6fc; border-bottom: 1px solid #9ab; }");
    m_row->setContentsMargins(4, 4, 4, 4);
    m_row->setSpacing(3);
    const struct
    {
        Button button;
        const char *name, *caption;
        int width;
    } buttons[] = {
        {Button::Save, "btnSAVE", "SAVE", 75},
        {Button::Load, "btnLOAD", "LOAD", 75},
        {Button::Connect, "btnCONNECT", "CONNECT", 75},
        {Button::Centre, "btnCenter", "HX-9UPDATE", 88},
        // Short captions, narrow buttons: the bar holds every button at a laptop's width.
        {Button::About, "btnhelp", "About", 60},
        {Button::Traffic, "btnTraffic", "TRAFFIC", 75},
        {Button::EventLog, "btnEventLog", "LOG", 50},
        {Button::Test, "TEST", "TEST", 75},
    };
    for (const auto &b : buttons) {
        // Stored at the index of their Button value, so button() finds each one; the array's eight
        // slots match the eight enumerators.
        m_buttons[int(b.button)] = makeButton(b.name, b.caption, b.width);
        m_row->addWidget(m_buttons[int(b.button)]);
    }
    // Kept from the form, never shown.
    button(Button::Test)->hide();
    // These two are neither stored nor shown; they stay in the row as named children of the bar.
    for (const auto &[name, caption] : {std::pair {"CnButtonTEST", "TEST"}, {"CnSpPreset", ""}}) {
        QPushButton *b = makeButton(name, caption, 75);
        m_row->addWidget(b);
        b->hide();
    }
    m_row->addStretch(1);

    m_saveMenu = new QMenu(this);
    m_saveMenu->setObjectName("Savemenu");
    m_saveToFile = m_saveMenu->addAction("Save");
    m_saveToFile->setEnabled(false);
    m_saveAs = m_saveMenu->addAction("Save as...");
    connect(button(Button::Save), &QPushButton::clicked, this,
        [this] { m_saveMenu->popup(QCursor::pos() + QPoint(0, 20)); });

    // The lamp is a child of the bar but not in the row layout, so placeOnlineLamp has to position
    // it by hand.
    m_online = new xbuttx(this);
    m_online->setObjectName("xbtx_NetLED");
    m_online->setText("Online");
    m_online->resize(48, 19);
}

QPushButton *MainToolBar::button(Button which) const
{
    return m_buttons[int(which)];
}

QPushButton *MainToolBar::makeButton(const char *name, const char *caption, int width)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(width, 25);
    paint(b, kFace);
    return b;
}

QPushButton *MainToolBar::addButton(
    const char *name, const char *caption, int width, QPushButton *after)
{
    QPushButton *b = makeButton(name, caption, width);
    if (after) {
        // The new button goes right after `after`. If `after` is not in this row, indexOf gives -1
        // and the button lands at the front.
        m_row->insertWidget(m_row->indexOf(after) + 1, b);
        return b;
    }
    // count() - 1 is the stretch's index, so inserting there keeps the stretch last and the new
    // button right before it.
    m_row->insertWidget(m_row->count() - 1, b); // before the stretch
    return b;
}

QPushButton *MainToolBar::addToggle(const char *name, const char *caption, QAction *action)
{
    QPushButton *b = addButton(name, caption);
    b->setCheckable(true);
    b->setChecked(action->isChecked());
    b->setToolTip(action->toolTip());
    // This appends to the style sheet paint() set, so the checked look adds to the bar's face
    // without replacing it.
    b->setStyleSheet(
        b->styleSheet() + "QPushButton:checked { background: #4f8fc9; color: white; }");
    // The button and the action set each other both ways. setChecked with an unchanged value emits
    // no toggled signal, which stops the two from echoing each other in a loop.
    connect(b, &QPushButton::toggled, action, &QAction::setChecked);
    connect(action, &QAction::toggled, b, &QPushButton::setChecked);
    return b;
}

void MainToolBar::paint(QPushButton *b, const QColor &face)
{
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #5d7f99;"
                                    " border-radius: 3px; padding: 1px 2px; }"
                                    "QPushButton:hover { background: #d4e6fc; }"
                                    "QPushButton:disabled { color: #8a8a8a; }")
                         .arg(face.name()));
}

void MainToolBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeOnlineLamp();
}

void MainToolBar::placeOnlineLamp()
{
    // 40 pixels from the right end and 7 from the top. raise() keeps the lamp above any button the
    // row lays out under it.
    m_online->move(width() - m_online->width() - 40, 7);
    m_online->raise();
}
