/*
 * Builds the remote-control settings page, fills it from the store's kept settings, and on Apply
 * stores the form's settings and restarts the server with them. After each action that can change
 * what is listening or the token, showAddress reads the live ports and token back from the server,
 * not from the form, to fill the address field, the QR code and the state line. The state label is
 * shared: a failure message written by apply, startAsKept, newToken or keepTokenToggled stays only
 * until showAddress next finds the server listening. The server and store are held by reference
 * and must outlive the page.
 */
#include "remote_page.h"

#include "qr_code.h"

#include "platform/tool_tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace remote {

namespace {

// Each QR module is drawn as a square of this many pixels on a side.
constexpr int kQrPixelsPerModule = 5;
constexpr int kQrQuietModules = 4; // the white border a reader needs

QPixmap qrPixmap(const QrMatrix &m)
{
    // The image covers the matrix plus a quiet border on both sides, so a 25-module matrix gives
    // (25 + 2 * 4) * 5 = 165 pixels a side.
    const int side = (m.size + 2 * kQrQuietModules) * kQrPixelsPerModule;
    QImage image(side, side, QImage::Format_RGB32);
    // The white fill is both the quiet border and every light module; only dark modules are
    // painted afterwards.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                painter.fillRect((x + kQrQuietModules) * kQrPixelsPerModule,
                    (y + kQrQuietModules) * kQrPixelsPerModule, kQrPixelsPerModule,
                    kQrPixelsPerModule, Qt::black);
    // Painting must be finished before the image is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

// The object name is the key the tool-tip table is looked up by. The upper bound is the largest
// TCP/UDP port; listening ports start at 1, while the reply port starts at 0, which stands for
// replying to the port the message came from.
QSpinBox *portBox(const char *name, int low)
{
    auto *box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(low, 65535);
    return box;
}

// Keys match the object names given to the page's widgets; the table is built once, on first use.
const platform::ToolTipTable &remoteToolTips()
{
    static const platform::ToolTipTable table = {
        {"chkRemoteOn", "Starts the WebSocket and OSC servers (with Apply); off, nothing listens"},
        {"chkAllowNetwork",
            "Off: the servers listen on 127.0.0.1 only. On: on every address of this computer, "
            "WebSocket clients with the token and OSC senders on the list below"},
        {"spnWebSocketPort", "The TCP port of the WebSocket API"},
        {"spnOscPort", "The UDP port OSC messages come to"},
        {"spnWebPagePort", "The TCP port of the web page for a phone or tablet"},
        {"spnOscReplyPort",
            "Where OSC replies and changes go on the sender's computer: the port the message "
            "came from, or this port"},
        {"edtOscAllowList",
            "OSC senders heard from the network, one address or subnet a line "
            "(192.168.1.20, 192.168.1.0/24); this computer is always heard"},
        {"edtShowFolder",
            "A client sends a show by its name in this folder (never a path); empty: the "
            "folder shows were last opened from or saved to"},
        {"btnChooseShowFolder", "Chooses the folder of the shows clients may send"},
        {"chkKeepToken",
            "Keeps the token for the next run in a file only you may read; off, each run has "
            "a new one"},
        {"btnNewToken", "Makes a new token; clients of the old one are closed"},
        {"edtRemoteAddress", "The address a phone or a client opens, with the token"},
        {"btnCopyAddress", "Copies the address with the token"},
        {"lblRemoteQr", "The address with the token, for a phone's camera"},
        {"btnRemoteApply", "Keeps these settings and starts or stops the servers"},
    };
    return table;
}

} // namespace

RemoteControlPage::RemoteControlPage(
    RemoteServer &server, RemoteSettingsStore &store, QWidget *parent)
    : QWidget(parent)
    , m_server(server)
    , m_store(store)
{
    setObjectName(QStringLiteral("pageRemoteControl"));
    setWindowTitle(QStringLiteral("Remote control"));
    m_enabled = new QCheckBox(QStringLiteral("Remote control on"));
    m_enabled->setObjectName(QStringLiteral("chkRemoteOn"));
    m_network = new QCheckBox(QStringLiteral("allow from the network"));
    m_network->setObjectName(QStringLiteral("chkAllowNetwork"));
    m_webSocketPort = portBox("spnWebSocketPort", 1);
    m_oscPort = portBox("spnOscPort", 1);
    // At 0 the box shows the special text instead of a number; formSettings passes the 0 through,
    // and the server then replies to the port each datagram came from.
    m_oscReplyPort = portBox("spnOscReplyPort", 0);
    m_oscReplyPort->setSpecialValueText(QStringLiteral("the sender's port"));
    m_pagePort = portBox("spnWebPagePort", 1);
    m_allowList = new QPlainTextEdit;
    m_allowList->setObjectName(QStringLiteral("edtOscAllowList"));
    m_allowList->setPlaceholderText(QStringLiteral("one address or subnet a line, 192.168.1.0/24"));
    // Four text lines tall, plus 12 pixels for the frame and margins.
    m_allowList->setFixedHeight(m_allowList->fontMetrics().lineSpacing() * 4 + 12);
    m_showFolder = new QLineEdit;
    m_showFolder->setObjectName(QStringLiteral("edtShowFolder"));
    m_showFolder->setPlaceholderText(QStringLiteral("the folder shows were last opened from"));
    auto *chooseFolder = new QPushButton(QStringLiteral("Choose..."));
    chooseFolder->setObjectName(QStringLiteral("btnChooseShowFolder"));
    m_keepToken = new QCheckBox(QStringLiteral("keep the token for the next run"));
    m_keepToken->setObjectName(QStringLiteral("chkKeepToken"));
    auto *newToken = new QPushButton(QStringLiteral("New token"));
    newToken->setObjectName(QStringLiteral("btnNewToken"));
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("edtRemoteAddress"));
    m_address->setReadOnly(true);
    // Wide enough to show a whole address with its token.
    m_address->setMinimumWidth(m_address->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 58);
    auto *copy = new QPushButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("btnCopyAddress"));
    m_qr = new QLabel;
    m_qr->setObjectName(QStringLiteral("lblRemoteQr"));
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("lblRemoteState"));
    m_state->setWordWrap(true);
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("btnRemoteApply"));

    auto *form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("WebSocket port"), m_webSocketPort);
    form->addRow(QStringLiteral("OSC port"), m_oscPort);
    form->addRow(QStringLiteral("OSC replies to"), m_oscReplyPort);
    form->addRow(QStringLiteral("Web page port"), m_pagePort);
    form->addRow(m_network);
    form->addRow(QStringLiteral("OSC senders from the network"), m_allowList);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_showFolder, 1);
    folderRow->addWidget(chooseFolder);
    form->addRow(QStringLiteral("Shows sent by name from"), folderRow);
    auto *tokenRow = new QHBoxLayout;
    tokenRow->addWidget(m_keepToken);
    tokenRow->addWidget(newToken);
    form->addRow(tokenRow);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(copy);
    form->addRow(QStringLiteral("Address"), addressRow);
    // Giving the column this page as parent installs it as the page's layout, which reparents
    // every widget above into the page.
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(m_qr, 0, Qt::AlignHCenter);
    column->addWidget(m_state);
    column->addWidget(apply, 0, Qt::AlignRight);

    // The kept values are loaded before any signal is connected, so setting the keep-token box
    // here does not call keepTokenToggled and rewrite the token file.
    const RemoteSettings kept = m_store.settings();
    m_enabled->setChecked(kept.enabled);
    m_network->setChecked(kept.allowNetwork);
    m_webSocketPort->setValue(kept.webSocketPort);
    m_oscPort->setValue(kept.oscPort);
    m_oscReplyPort->setValue(kept.oscReplyPort);
    m_pagePort->setValue(kept.pagePort);
    m_allowList->setPlainText(kept.oscAllowList);
    m_showFolder->setText(kept.showFolder);
    m_keepToken->setChecked(m_store.keepToken());

    connect(apply, &QPushButton::clicked, this, &RemoteControlPage::apply);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        // The dialog returns an empty string when cancelled, and then the field keeps its text.
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Shows sent by name from"), m_showFolder->text());
        if (!folder.isEmpty())
            m_showFolder->setText(folder);
    });
    connect(newToken, &QPushButton::clicked, this, &RemoteControlPage::newToken);
    connect(m_keepToken, &QCheckBox::toggled, this, &RemoteControlPage::keepTokenToggled);
    connect(copy, &QPushButton::clicked, this,
        [this] { QApplication::clipboard()->setText(m_address->text()); });
    platform::applyToolTips(this, remoteToolTips());
    // Shows "off" or the live address, depending on whether the server is already listening when
    // the page is made.
    showAddress();
}

// Reads the form into settings without keeping or applying them. The spin-box ranges keep each
// value within 0..65535, so the quint16 casts never wrap; only the show folder is trimmed, and the
// allow-list goes to the server as typed.
RemoteSettings RemoteControlPage::formSettings() const
{
    RemoteSettings s;
    s.enabled = m_enabled->isChecked();
    s.allowNetwork = m_network->isChecked();
    s.webSocketPort = quint16(m_webSocketPort->value());
    s.oscPort = quint16(m_oscPort->value());
    s.oscReplyPort = quint16(m_oscReplyPort->value());
    s.pagePort = quint16(m_pagePort->value());
    s.oscAllowList = m_allowList->toPlainText();
    s.showFolder = m_showFolder->text().trimmed();
    return s;
}

// Uses the stored settings, not the form. When they are disabled nothing is started; on failure
// the reason stays in the state line because showAddress keeps a message while the box is checked
// and the server is not listening.
void RemoteControlPage::startAsKept()
{
    const RemoteSettings kept = m_store.settings();
    QString why;
    if (kept.enabled && !m_server.start(kept, &why))
        m_state->setText(QStringLiteral("Remote control is off: %1").arg(why));
    showAddress();
}

// Keeps the settings before starting, so they are stored even when the start fails.
void RemoteControlPage::apply()
{
    const RemoteSettings s = formSettings();
    m_store.setSettings(s);
    // Stopping here is what turns the servers off when "Remote control on" is unchecked, since
    // start is then never called.
    m_server.stop();
    QString why;
    if (s.enabled && !m_server.start(s, &why))
        m_state->setText(QStringLiteral("Remote control is off: %1").arg(why));
    showAddress();
}

// The store makes the new token and reports through why when it could not keep it; the server
// takes the token either way, and setToken closes clients that proved the old one.
void RemoteControlPage::newToken()
{
    QString why;
    m_server.setToken(m_store.newToken(&why));
    if (!why.isEmpty())
        m_state->setText(QStringLiteral("The token is not kept: %1").arg(why));
    showAddress();
}

// Passes the server's current token, so switching keeping on keeps the token clients already use.
void RemoteControlPage::keepTokenToggled(bool keep)
{
    QString why;
    if (!m_store.setKeepToken(keep, m_server.token(), &why))
        m_state->setText(QStringLiteral("The token is not kept: %1").arg(why));
}

// When nothing listens the address and QR are cleared; an existing message is kept only while the
// box is checked, so a start failure stays visible but unchecking shows the plain "off" text.
void RemoteControlPage::showAddress()
{
    if (!m_server.isListening()) {
        m_address->clear();
        m_qr->clear();
        if (m_state->text().isEmpty() || !m_enabled->isChecked())
            m_state->setText(QStringLiteral("Remote control is off."));
        return;
    }
    const QString host = m_network->isChecked() ? networkHost() : QStringLiteral("127.0.0.1");
    // When the web page is served its address is shown; otherwise the WebSocket client address,
    // both carrying the token.
    const QString address = m_server.pagePort()
        ? pageAddress(host, m_server.pagePort(), m_server.token())
        : clientAddress(host, m_server.webSocketPort(), m_server.token());
    m_address->setText(address);
    // The QR pixmap is only set when a matrix can be made from the address's UTF-8 bytes.
    if (const auto matrix = qrMatrix(address.toUtf8()))
        m_qr->setPixmap(qrPixmap(*matrix));
    // The ports come from the server's sockets, so they are the ones actually bound.
    QString ports = QStringLiteral("WebSocket port %1, OSC port %2")
                        .arg(m_server.webSocketPort())
                        .arg(m_server.oscPort());
    if (m_server.pagePort())
        ports += QStringLiteral(", web page port %1").arg(m_server.pagePort());
    m_state->setText(QStringLiteral("Listening on %1: %2.")
                         .arg(m_network->isChecked() ? QStringLiteral("every address")
                                                     : QStringLiteral("127.0.0.1 only"),
                             ports));
}

} // namespace remote
