/*
 * Builds two small dialogs: a version box with the application icon, a bold, larger product name,
 * the version text and a clickable web address, and an information box holding one bold label. The
 * web address is shown by a file-local label subclass that recolours itself on hover and passes
 * its text to the desktop's default browser when clicked.
 */
#include "about_box.h"

#include "controls/pictures.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A web address that turns red under the mouse and opens in the default browser.
class LinkLabel : public QLabel
{
public:
    // The address doubles as the label's text and as the address opened on a click.
    LinkLabel(const QString &url, QWidget *parent)
        : QLabel(url, parent)
        , m_url(url)
    {
        setObjectName("LinkLabel");
        setCursor(Qt::PointingHandCursor);
        paint(Qt::blue);
    }

protected:
    void enterEvent(QEnterEvent *) override { paint(Qt::red); }
    void leaveEvent(QEvent *) override { paint(Qt::blue); }
    // Opens on any release over the label, with no check of button or position.
    void mouseReleaseEvent(QMouseEvent *) override { QDesktopServices::openUrl(QUrl(m_url)); }

private:
    // The colour is set through a style sheet, which also keeps the text underlined in both
    // states.
    void paint(const QColor &c)
    {
        setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(c.name()));
    }
    QString m_url;
};

} // namespace

TVersion::TVersion(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("TVersion");
    setWindowTitle("Version");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(pictures::appIcon(48)));
    auto *name = new QLabel("Colonnade Editor ", this);
    name->setObjectName("ProductName");
    QFont f = name->font();
    f.setBold(true);
    // Three points above the label's inherited size, so the name stands out from the version line.
    f.setPointSize(f.pointSize() + 3);
    name->setFont(f);
    auto *version = new QLabel("3.1.9", this);
    version->setObjectName("Version");
    auto *text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(new LinkLabel(QString::fromLatin1(kWebAddress), this));
    // Built with the dialog as parent, this row becomes the dialog's layout: the icon at top left
    // and the text column beside it.
    auto *row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text);
    row->setContentsMargins(20, 20, 20, 20);
}

TInformation::TInformation(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("TInformation");
    setWindowTitle("Information");
    auto *label = new QLabel("Information", this);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    (new QVBoxLayout(this))->addWidget(label);
}
