#include "device_frame.h"

#include "controls/key_filter.h"
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "panel_tips.h"
#include "platform/tool_tips.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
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

// A label's natural size, measured once for each text, font and resolution: every frame of a
// panel shows the same captions, and measuring polishes the label and lays its text out.
QSize naturalSize(QLabel *l)
{
    static QHash<QString, QSize> measured;
    const QString key
        = l->text() + QChar(0) + l->font().key() + QChar(0) + QString::number(l->logicalDpiY());
    if (const auto known = measured.constFind(key); known != measured.cend())
        return *known;
    l->adjustSize();
    return *measured.insert(key, l->size());
}

// A bold label; lime unless told otherwise, as the face gives it.
QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint at,
    const QColor &c = kLime, int pixelSize = 11)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    l->setFont(f);
    if (c != kLime)
        setColour(l, QPalette::WindowText, c);
    l->setGeometry(QRect(at, naturalSize(l)));
    return l;
}

// The face's fixed captions, painted by the face, at their places in the normal and the
// compact view.
struct CaptionPlace
{
    const char *text;
    QColor colour;
    int pixelSize;
    QPoint normal, compact;
};

const CaptionPlace kCaptions[] = {
    {"Name", kLime, 11, {31, 11}, {28, 5}},
    {"T", Qt::red, 11, {206, 11}, {104, 24}},
    {"C", Qt::red, 12, {219, 12}, {141, 23}},
    {"ID", kLime, 11, {248, 10}, {155, 24}},
    {"Group", kLime, 11, {188, 37}, {182, 5}},
};

// The captions at their places on a face in the given font, each as large as a label
// showing it: measured once for each font and resolution.
std::vector<XPNGPanel::Caption> captions(const QWidget *face, bool compact)
{
    static QHash<QString, std::vector<QSize>> measured;
    auto fontOf = [face](const CaptionPlace &c) {
        QFont f = face->font();
        f.setBold(true);
        f.setPixelSize(c.pixelSize);
        return f;
    };
    const QString key = face->font().key() + QChar(0) + QString::number(face->logicalDpiY());
    auto sizes = measured.find(key);
    if (sizes == measured.end()) {
        std::vector<QSize> s;
        for (const CaptionPlace &c : kCaptions)
            s.push_back(QFontMetrics(fontOf(c), face)
                            .boundingRect(
                                QRect(0, 0, 2000, 2000), Qt::AlignLeft, QString::fromLatin1(c.text))
                            .size());
        sizes = measured.insert(key, s);
    }
    std::vector<XPNGPanel::Caption> out;
    for (std::size_t i = 0; i < std::size(kCaptions); ++i) {
        const CaptionPlace &c = kCaptions[i];
        out.push_back({QString::fromLatin1(c.text),
            QRect(compact ? c.compact : c.normal, (*sizes)[i]), c.colour, fontOf(c)});
    }
    return out;
}

// The cabinet's "Mute": silver, red with white text while muted. Painted here: a style sheet
// would be parsed and polished for each of the panel's buttons and again at every mute.
class MuteButton : public QPushButton
{
public:
    explicit MuteButton(QWidget *parent)
        : QPushButton("Mute", parent)
    {
        setMuted(false);
    }
    void setMuted(bool muted)
    {
        QFont f = font();
        f.setPointSize(muted ? 9 : 8);
        f.setBold(true);
        setFont(f);
        setProperty("audioOn", muted ? 0 : 1);
        m_muted = muted;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor face = m_muted ? QColor(0xff, 0x20, 0x20) : QColor(0xc0, 0xc0, 0xc0);
        p.setPen(m_muted ? QColor(0x66, 0, 0) : QColor(0x55, 0x55, 0x55));
        p.setBrush(isDown() ? face.darker(115) : face);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(m_muted ? QColor(Qt::white)
                         : (isEnabled() ? QColor(Qt::black) : QColor(0x77, 0x77, 0x77)));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_muted = false;
};

} // namespace

namespace {

constexpr QSize kNormalSize(297, 90), kCompactSize(297, 46);

} // namespace

QSize TTFrame_Line::frameSize(bool compact)
{
    return compact ? kCompactSize : kNormalSize;
}

TTFrame_Line::TTFrame_Line(int deviceId, int kind, QWidget *parent)
    : QWidget(parent)
    , m_id(deviceId)
    , m_kind(kind == 2 ? 2 : 1)
{
    resize(kNormalSize);
    m_face = new XPNGPanel(this);
    m_face->setObjectName("newline");
    m_face->setProperty("tag", deviceId);
    for (auto [lamp, name] : {std::pair {StatusLamp, "lampStatus"}, {SignalLamp, "lampSignal"},
             {LimitLamp, "lampLimit"}})
        m_face->indicator(lamp)->setObjectName(QString::fromLatin1(name));
    // The group list's 11 pixels, which its controls take as they are made: set on the list
    // itself, a font makes it build its drop-down at once.
    QFont small = m_face->font();
    small.setPixelSize(11);
    m_face->setFont(small);
    setColour(m_face, QPalette::WindowText, kLime); // most of its texts

    // Compact places: lamps at the left; name and group caption on the upper row; version,
    // temperature and ID on the lower; group list over the mute button at the right.
    m_name = label(m_face, "lbl1", "", {33, 22});
    m_name->resize(150, m_name->height());
    place(m_name, {66, 5, 114, 0});
    m_version = label(m_face, "Label_ID", "", {80, 10}, Qt::white);
    m_version->resize(110, m_version->height());
    place(m_version, {28, 24, 74, 0});
    m_temp = label(m_face, "lbTemp", "--", {206, 23}, Qt::red, 12);
    m_temp->resize(26, m_temp->height());
    place(m_temp, {114, 23, 0, 0});
    m_idLabel = label(m_face, "lbname", "--", {248, 22});
    m_idLabel->resize(24, m_idLabel->height());
    place(m_idLabel, {171, 24, 18, 0});
    m_number = label(m_face, "Label_Num", QString::number(deviceId + 1), {265, 12}, Qt::red);
    m_number->hide();
    place(m_number, {250, 5, 0, 0});

    m_group = new QComboBox(m_face);
    m_group->setObjectName("ComboBox1");
    m_group->addItems(
        {"Group", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"});
    // In the face's font, one pixel size smaller than the frame's texts, and three pixels to
    // the left, so that "Group" shows whole beside the arrow.
    m_group->setGeometry(183, 54, 64, 21);
    place(m_group, {222, 2, 64, 21});
    m_group->setFocusPolicy(Qt::NoFocus); // changed with the mouse only
    m_group->installEventFilter(this);

    m_mute = new MuteButton(m_face);
    m_mute->setObjectName("xbtx1");
    m_mute->setGeometry(110, 45, 69, 33);
    place(m_mute, {222, 24, 64, 19});

    m_groupMark = label(m_face, "groupMark", QStringLiteral("\u2260"), {251, 56}, Qt::black, 13);
    m_groupMark->setGeometry(251, 56, 34, 18);
    place(m_groupMark, {192, 24, 28, 16});
    m_groupMark->setAlignment(Qt::AlignCenter);
    m_groupMark->setAutoFillBackground(true);
    m_groupMark->hide();

    m_badMark = new QLabel(m_face);
    m_badMark->setObjectName("Image1");
    m_badMark->setGeometry(9, 15, 29, 24);
    place(m_badMark, {28, 5, 14, 14});
    m_badMark->setAutoFillBackground(true);
    setColour(m_badMark, QPalette::Window, QColor(0xff, 0x30, 0x30));
    m_badMark->setToolTip("Please Updata Select Bad ROM");
    m_badMark->hide();
    m_badNotice = new QPushButton("Please Updata Select Bad ROM", m_face);
    m_badNotice->setObjectName("BitBtn_Bad");
    // Under the name, which stays readable: between the name and the mute button, and in the
    // compact view over the lower row (version, temperature and ID).
    m_badNotice->setGeometry(47, 35, 141, 10);
    place(m_badNotice, {28, 24, 160, 14});
    m_badNotice->setFlat(true);
    m_badNotice->setAutoFillBackground(true);
    setColour(m_badNotice, QPalette::Button, QColor(0x22, 0x22, 0x22));
    setColour(m_badNotice, QPalette::ButtonText, QColor(0xff, 0x40, 0x40));
    QFont tiny = m_badNotice->font();
    tiny.setPixelSize(9);
    m_badNotice->setFont(tiny);
    m_badNotice->hide();
    showFace();

    connect(m_mute, &QPushButton::released, this, [this] { emit muteReleased(this); });
    connect(m_group, &QComboBox::activated, this, [this](int g) { emit groupChosen(this, g); });
    for (QWidget *w :
        std::initializer_list<QWidget *> {m_face, m_name, m_number, m_version, m_temp})
        w->installEventFilter(this);
}

void TTFrame_Line::place(QWidget *control, QRect compact)
{
    // A compact place without a size keeps the control's normal size.
    const QRect normal = control->geometry();
    if (compact.width() == 0)
        compact.setWidth(normal.width());
    if (compact.height() == 0)
        compact.setHeight(normal.height());
    m_places.push_back({control, normal, compact});
}

void TTFrame_Line::showFace()
{
    const QSize face = frameSize(m_compact) - QSize(0, 1);
    m_face->setGeometry(QRect(QPoint(0, 0), face));
    m_face->setBackGroundImage(pictures::cabinetFace(m_kind, false, face));
    m_face->selectImage(pictures::cabinetFace(m_kind, true, face));
    m_face->setCaptions(captions(m_face, m_compact));
}

void TTFrame_Line::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    resize(frameSize(compact));
    showFace();
    for (const Placement &p : m_places)
        p.control->setGeometry(compact ? p.compact : p.normal);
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

void TTFrame_Line::setMuteLook(int audioOn)
{
    static_cast<MuteButton *>(m_mute)->setMuted(audioOn == 0);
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

void TTFrame_Line::setGroupMark(GroupMark mark, const QString &why)
{
    if (m_shownMark && m_shownMark->first == mark && m_shownMark->second == why)
        return;
    m_shownMark.emplace(mark, why);
    m_groupMark->setVisible(mark != GroupMark::None);
    m_groupMark->setToolTip(mark == GroupMark::None
            ? platform::toolTipFor(panelToolTips(), m_groupMark->objectName())
            : why);
    const bool differs = mark == GroupMark::Differs;
    setColour(m_groupMark, QPalette::Window,
        differs ? QColor(0xd0, 0x10, 0x10) : QColor(0xff, 0xb0, 0x00));
    setColour(m_groupMark, QPalette::WindowText, differs ? QColor(Qt::white) : QColor(Qt::black));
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
