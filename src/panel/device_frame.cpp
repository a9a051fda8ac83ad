#include "device_frame.h"

#include "controls/key_filter.h"
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "panel_tips.h"
#include "platform/tool_tips.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kLime(0, 255, 0);

// Colours by palette, not style sheet: a full panel holds hundreds of these controls.
void setColour(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint at, const QColor &c,
    int pixelSize = 11)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    l->setFont(f);
    setColour(l, QPalette::WindowText, c);
    l->move(at);
    l->adjustSize();
    return l;
}

void styleMute(QPushButton *b, bool muted)
{
    QFont f = b->font();
    f.setPointSize(muted ? 9 : 8);
    f.setBold(true);
    b->setFont(f);
    b->setStyleSheet(muted
            ? "QPushButton { background: #ff2020; color: white; border: 1px solid #600;"
              " border-radius: 3px; }"
            : "QPushButton { background: #c0c0c0; border: 1px solid #555;"
              " border-radius: 3px; }"
              "QPushButton:disabled { color: #777; }");
    b->setProperty("audioOn", muted ? 0 : 1);
}

} // namespace

TTFrame_Line::TTFrame_Line(int deviceId, int kind, QWidget *parent)
    : QWidget(parent)
    , m_id(deviceId)
{
    resize(297, 90);
    m_face = new XPNGPanel(this);
    m_face->setObjectName("newline");
    m_face->setGeometry(0, 0, 297, 89);
    const int look = kind == 2 ? 2 : 1;
    m_face->setBackGroundImage(pictures::cabinetFace(look, false));
    m_face->selectImage(pictures::cabinetFace(look, true));
    m_face->setProperty("tag", deviceId);
    for (auto [lamp, name] : {std::pair {StatusLamp, "lampStatus"}, {SignalLamp, "lampSignal"},
             {LimitLamp, "lampLimit"}})
        m_face->indicator(lamp)->setObjectName(QString::fromLatin1(name));

    label(m_face, "lblNametext", "Name", {31, 11}, kLime);
    m_name = label(m_face, "lbl1", "", {33, 22}, kLime);
    m_name->setFixedWidth(150);
    m_version = label(m_face, "Label_ID", "", {80, 10}, Qt::white);
    m_version->setFixedWidth(110);
    label(m_face, "Label2", "T", {206, 11}, Qt::red);
    m_temp = label(m_face, "lbTemp", "--", {206, 23}, Qt::red, 12);
    m_temp->setFixedWidth(26);
    m_unit = label(m_face, "labtemptype", "C", {219, 12}, Qt::red, 12);
    label(m_face, "lblidname", "ID", {248, 10}, kLime);
    m_idLabel = label(m_face, "lbname", "--", {248, 22}, kLime);
    m_idLabel->setFixedWidth(24);
    m_number = label(m_face, "Label_Num", QString::number(deviceId + 1), {265, 12}, Qt::red);
    m_number->hide();
    m_groupCaption = label(m_face, "group", "Group", {188, 37}, kLime);

    m_group = new QComboBox(m_face);
    m_group->setObjectName("ComboBox1");
    m_group->addItems(
        {"Group", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"});
    // One pixel size smaller than the frame's texts and three pixels to the left, so that
    // "Group" shows whole beside the arrow.
    QFont small = m_group->font();
    small.setPixelSize(11);
    m_group->setFont(small);
    m_group->setGeometry(183, 54, 64, 21);
    m_group->setFocusPolicy(Qt::NoFocus); // changed with the mouse only
    m_group->installEventFilter(this);

    m_mute = new QPushButton("Mute", m_face);
    m_mute->setObjectName("xbtx1");
    m_mute->setGeometry(110, 45, 69, 33);
    styleMute(m_mute, false);
    setFrameGroup(0);

    m_badMark = new QLabel(m_face);
    m_badMark->setObjectName("Image1");
    m_badMark->setGeometry(9, 15, 29, 24);
    m_badMark->setAutoFillBackground(true);
    setColour(m_badMark, QPalette::Window, QColor(0xff, 0x30, 0x30));
    m_badMark->setToolTip("Please Updata Select Bad ROM");
    m_badMark->hide();
    m_badNotice = new QPushButton("Please Updata Select Bad ROM", m_face);
    m_badNotice->setObjectName("BitBtn_Bad");
    m_badNotice->setGeometry(31, 24, 172, 15);
    m_badNotice->setFlat(true);
    m_badNotice->setAutoFillBackground(true);
    setColour(m_badNotice, QPalette::Button, QColor(0x22, 0x22, 0x22));
    setColour(m_badNotice, QPalette::ButtonText, QColor(0xff, 0x40, 0x40));
    QFont tiny = m_badNotice->font();
    tiny.setPixelSize(9);
    m_badNotice->setFont(tiny);
    m_badNotice->hide();

    connect(m_mute, &QPushButton::released, this, [this] { emit muteReleased(this); });
    connect(m_group, &QComboBox::activated, this, [this](int g) { emit groupChosen(this, g); });
    for (QWidget *w :
        std::initializer_list<QWidget *> {m_face, m_name, m_number, m_version, m_temp})
        w->installEventFilter(this);
}

bool TTFrame_Line::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_group && e->type() == QEvent::KeyPress)
        return true; // the group list ignores typing
    switch (e->type()) {
    case QEvent::MouseButtonDblClick:
        emit openRequested(this);
        return true;
    case QEvent::MouseButtonRelease:
        if (watched == m_face && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            emit clicked(this);
        return false;
    case QEvent::ContextMenu:
        if (watched == m_face) {
            emit contextRequested(this, static_cast<QContextMenuEvent *>(e)->globalPos());
            return true;
        }
        return false;
    default:
        return false;
    }
}

int TTFrame_Line::frameGroup() const
{
    return m_mute->property("tag").toInt();
}

void TTFrame_Line::setFrameGroup(int group)
{
    m_mute->setProperty("tag", group);
}

void TTFrame_Line::setMuteLook(int audioOn)
{
    styleMute(m_mute, audioOn == 0);
}

int TTFrame_Line::muteAudioOn() const
{
    return m_mute->property("audioOn").toInt();
}

void TTFrame_Line::setControlsEnabled(bool on)
{
    for (QWidget *w : m_face->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(on);
}

void TTFrame_Line::setLamp(Lamp lamp, const QColor &c)
{
    m_face->indicator(int(lamp))->setColor(c);
}

QColor TTFrame_Line::lamp(Lamp lamp) const
{
    return m_face->indicator(int(lamp))->color();
}

void TTFrame_Line::setSelectedLook(bool selected)
{
    m_face->selectimagebool(selected);
}

TRename::TRename(const QString &current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("TRename");
    setWindowTitle("Rename");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(362, 140);
    auto *caption = new QLabel("Input a name", this);
    QFont f = caption->font();
    f.setBold(true);
    f.setPixelSize(17);
    caption->setFont(f);
    auto *edit = new QLineEdit(current, this);
    edit->setObjectName("RichEdit1");
    edit->setMaxLength(16);
    edit->setFixedSize(185, 25);
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    new KeyFilter(edit, [](QChar c, const QString &) { return accepts(c); });
    auto *column = new QVBoxLayout(this);
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(ok);
    column->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(edit, &QLineEdit::returnPressed, this, &QDialog::accept);
    platform::applyToolTips(this, panelToolTips());
}

QString TRename::name() const
{
    return findChild<QLineEdit *>("RichEdit1")->text();
}

bool TRename::accepts(QChar c)
{
    return (c >= QChar('0') && c <= QChar('9')) || (c >= QChar('A') && c <= QChar('Z'))
        || (c >= QChar('a') && c <= QChar('z')) || c == QChar(' ') || c == QChar('-');
}
