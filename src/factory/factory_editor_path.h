#pragma once

#include "factory_editor_model.h"
#include "pacing/edit_rule.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace factory {

// The factory editor's path through its control centre, without a window: the factory
// settings it shows, the edit rule its edits go out by and the factory frames the centre's
// dispatch hands it. The centre owns one; the factory editor's window asks it for edits and
// redraws on the settings' change signals, so a centre without that window does all the
// same.
//
// A build may leave the receive path out (setTakesFrames(false)): no frame then reaches the
// settings, the cabinet stays the one addressed at opening and the settings held never go to
// a cabinet as a whole snapshot.
class FactoryEditorPath : public QObject
{
    Q_OBJECT
public:
    // The path of `settings`, which outlive it: their edits go out through its edit rule.
    explicit FactoryEditorPath(FactoryEditorModel &settings, QObject *parent = nullptr);
    // A path with settings of its own (an editor without a centre).
    explicit FactoryEditorPath(QObject *parent = nullptr);
    ~FactoryEditorPath() override;

    FactoryEditorModel &settings() { return m_settings; }
    const FactoryEditorModel &settings() const { return m_settings; }
    edit::EditRule &rule() { return *m_rule; }

    // Whether the factory frames received reach the settings.
    void setTakesFrames(bool on);
    bool takesFrames() const { return m_takesFrames; }
    // A frame from the link's dispatch: the settings decode it unless the rule holds it back.
    void receive(protocol::ByteView frame);

    // An edit of the cabinet shown, paced by the rule (see FactoryEditorModel::edit).
    void editShown(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace);

    // The cabinet edited follows the device editor's: (line, device ID, group value). Nothing
    // changes without the receive path.
    void follow(int line, int deviceId, int group);
    // The cabinet edited when the editor opens offline: its stored slot is shown.
    void openAt(int line, int deviceId);
    // The path mutes of the device editor's recall answer.
    void takeRecalledPathMutes(int path0, int path1);

    // The factory password was given: the editor stays unlocked for the rest of the run, and
    // factory settings are read with a show.
    void unlock() { m_unlocked = true; }
    bool unlocked() const { return m_unlocked; }

    // Why the settings held may not go to a cabinet as a whole snapshot while online (they
    // were not read from a cabinet or loaded from a file); empty when they may, or offline.
    QString wholeSnapshotRefusal() const;

signals:
    // The cabinet edited changed: what its meters showed was another's.
    void addressed();

private:
    std::unique_ptr<FactoryEditorModel> m_own;
    FactoryEditorModel &m_settings;
    std::unique_ptr<edit::EditRule> m_rule;
    std::function<void(const edit::BlockId &, edit::Pace)> m_modelSend; // put back at the end
    bool m_takesFrames = true;
    bool m_unlocked = false;
};

} // namespace factory
