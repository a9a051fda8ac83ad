#pragma once

#include <QDialog>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class XPNGPanel;

// One cabinet on the panel (297 x 90): a picture face with name, version, temperature,
// ID, group list, mute button and the bad-ROM notice. The compact view draws the same
// controls on a face half as high, in two rows of text.
class TTFrame_Line : public QWidget
{
    Q_OBJECT
public:
    TTFrame_Line(int deviceId, int kind, QWidget *parent);

    static QSize frameSize(bool compact);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    int deviceId() const { return m_id; }
    XPNGPanel *face() const { return m_face; }
    QComboBox *groupList() const { return m_group; }
    QPushButton *muteButton() const { return m_mute; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *temperatureLabel() const { return m_temp; }
    QLabel *idLabel() const { return m_idLabel; }
    QWidget *badRomMark() const { return m_badMark; }
    QPushButton *badRomNotice() const { return m_badNotice; }

    void setMuteLook(int audioOn);
    int muteAudioOn() const; // from the look: 1 idle, 0 red
    // Every control of the face on or off.
    void setControlsEnabled(bool on);
    enum Lamp { StatusLamp = 0, SignalLamp = 1, LimitLamp = 2 };
    void setLamp(Lamp lamp, const QColor &c);
    QColor lamp(Lamp lamp) const;
    void setSelectedLook(bool selected);
    // The mark of a group whose cabinets disagree: none, on a cabinet of such a group, or on a
    // cabinet that differs from the rest of its group; its tooltip says what differs.
    enum class GroupMark { None, InGroup, Differs };
    void setGroupMark(GroupMark mark, const QString &why);
    QLabel *groupMark() const { return m_groupMark; }

signals:
    void muteReleased(TTFrame_Line *frame);
    void groupChosen(TTFrame_Line *frame, int group);
    void openRequested(TTFrame_Line *frame);
    void contextRequested(TTFrame_Line *frame, const QPoint &globalPos);
    void clicked(TTFrame_Line *frame);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Where a control of the face sits in either view.
    struct Placement
    {
        QWidget *control;
        QRect normal, compact;
    };
    void place(QWidget *control, QRect compact);
    void showFace();

    int m_id;
    int m_kind;
    bool m_compact = false;
    std::vector<Placement> m_places;
    XPNGPanel *m_face;
    QLabel *m_name, *m_version, *m_temp, *m_idLabel, *m_number, *m_groupMark;
    // The mark shown, so that a redraw of every frame touches only the marks that change.
    std::optional<std::pair<GroupMark, QString>> m_shownMark;
    QComboBox *m_group;
    QPushButton *m_mute, *m_badNotice;
    QWidget *m_badMark;
};

// "Rename": a name of up to 16 letters, digits, spaces and hyphens.
class TRename : public QDialog
{
    Q_OBJECT
public:
    explicit TRename(const QString &current, QWidget *parent = nullptr);
    QString name() const;
    static bool accepts(QChar typed);
};
