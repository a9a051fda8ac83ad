#pragma once

#include "firmware_dialogue.h"
#include "link/net_client.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTcpSocket;
class QWidget;

// The restart wait: counts 4 S. .. 1 S. down while the target restarts, closes after 5 s.
class TLoadwait : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSeconds = 5;
    explicit TLoadwait(QWidget *parent = nullptr);
    // Shows the window without blocking, its top-left at `where` (screen coordinates).
    void start(QPoint where);
    QString countdown() const;

private:
    void tick();
    QLabel *m_countdown;
    QTimer m_timer;
    int m_ticks = 0;
};

// What tells the two update forms apart.
struct FirmwareFormLook
{
    firmware::TargetKind kind;
    const char *objectName;
    const char *windowText;
    const char *groupTitle;
    const char *fileFilter;
    const char *browseName; // objectName of the "Fimware Browser" button
    QSize browseSize, programSize, clientSize;
    bool modeButtonsVisible;
    bool logTargetOnShow; // "onLineUpdate id is : ..." in the process log when shown
    const char *targetName; // who is waited for when the transfer stalls
};

// One firmware update form: the file, "Program", the gauge and the logs around the dialogue.
// It receives every frame of the main link through its dialogue, shown or not.
class FirmwareForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMemoLines = 300;

    FirmwareForm(const FirmwareFormLook &look, QWidget *parent = nullptr);

    firmware::FirmwareDialogue &dialogue() { return m_dialogue; }
    // The main link came up (its socket) or went down: lamp and connected flag.
    void linkUp(QTcpSocket *socket);
    void linkDown();
    bool linkLampLit() const;

    // Target and mode, set by the caller before showing (the cabinet's form only).
    void setTarget(int lineAddress, int deviceId) { m_dialogue.setTarget(lineAddress, deviceId); }
    void setMode(int mode);
    // Shows the form modal to the application without a nested event loop.
    void showModal();

    // The file chooser ("Fimware Browser"); tests put their own in place of the dialog.
    using FileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void browse();
    void programClicked();
    TLoadwait *loadwait() const { return m_loadwait; }

    void done(int result) override;

signals:
    // The form closed: whatever it held (the polling) is let go.
    void closed();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void build();
    void append(firmware::FirmwareDialogue::Log log, const QString &line);
    void showTransfer();
    void setLamp(bool lit);
    void modeClicked(int tag);

    FirmwareFormLook m_look;
    // Hands each frame to the system at once, so that the spacing of segments is kept where
    // they leave the program rather than where the socket's buffer happens to be written.
    struct FlushingClient : NetClient
    {
        int send(const protocol::Byte *data, int count) override;
    };

    firmware::FirmwareDialogue m_dialogue;
    FlushingClient m_client;
    FileChooser m_chooser;
    QPushButton *m_lamp, *m_browse, *m_program;
    QProgressBar *m_gauge;
    QLabel *m_transfer;
    QWidget *m_modePanel;
    QRadioButton *m_normal, *m_badRom;
    QPlainTextEdit *m_fileMemo, *m_memReceive, *m_memSend, *m_recever = nullptr;
    TLoadwait *m_loadwait;
};

// The update of one cabinet, owned by the panel.
class TMainForm : public FirmwareForm
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
};

// The update of the control centre, owned by the main window.
class TCenterForm : public FirmwareForm
{
    Q_OBJECT
public:
    explicit TCenterForm(QWidget *parent = nullptr);
};
