#pragma once

#include "blocks.h"

#include <QByteArray>
#include <QString>
#include <QUndoCommand>

#include <functional>
#include <utility>
#include <vector>

// The steps of the installation's undo history: every edit of either editor as the block it
// changed with the value before and after, a loaded settings file as the settings before and
// after, and the panel's own steps. Undo and redo set the value through the very path the
// edit took, addressed to the cabinet the edit went to.

namespace edit {

// "Group A line 1" (group 0: "No group line 1").
QString addressText(const EditAddress &a);

// An editor whose edits the history replays.
class BlockTarget
{
public:
    virtual ~BlockTarget() = default;
    // Sets `block` of the cabinet at `address` to `value` through the edit's own path: the
    // processors, the screen when that cabinet is the one shown, the frame through the
    // block's pacer.
    virtual void setBlock(const EditAddress &address, const BlockId &block, const BlockValue &value)
        = 0;
    // Sets all settings of the cabinet at `address` (a settings file's frame), as LOAD does.
    virtual void setSettings(const EditAddress &address, const QByteArray &settings) = 0;
    // What changed, for the history: "EQ 3 gain +2.0 dB".
    virtual QString describe(
        const BlockId &block, const BlockValue &from, const BlockValue &to) const = 0;
    // Where a step went, as the history names it: "Group A line 1".
    virtual QString placeText(const EditAddress &address) const = 0;
};

// "EQ 7 gain +2.0 dB -> 0.0 dB": a change from the state `before` names to the one `after`
// names, the words they share said once.
QString changeText(const QString &before, const QString &after);

// A step recorded after it was made: the stack's first redo does nothing, later ones do it
// again.
class RecordedStep : public QUndoCommand
{
public:
    // What undoing or redoing the step does, with where: "Group A line 1: EQ 7 gain +2.0 dB
    // -> 0.0 dB"; the step's own text when it says no more than that.
    virtual QString undoText() const { return text(); }
    virtual QString redoText() const { return text(); }
    // The editor that made the step and the cabinet it went to; none for the panel's steps.
    virtual const BlockTarget *target() const { return nullptr; }
    virtual EditAddress address() const { return {}; }
    // Who made the step ("remote 127.0.0.1"), named in front of its text; empty: the operator
    // at this computer.
    void setSource(const QString &who);
    QString source() const { return m_source; }

    void redo() final
    {
        if (!m_made)
            again();
        m_made = false;
    }

protected:
    virtual void again() = 0;

protected:
    // The step's own text, after its source.
    void setOwnText(const QString &text);

private:
    bool m_made = true;
    QString m_source;
};

// A block edit. The moves of one pointer gesture on one block merge into one step.
class BlockEdit : public RecordedStep
{
public:
    BlockEdit(BlockTarget &target, const EditAddress &address, const BlockId &block,
        const BlockValue &from, const BlockValue &to, quint64 gesture);
    void undo() override;
    int id() const override { return 2801; }
    bool mergeWith(const QUndoCommand *other) override;
    QString undoText() const override;
    QString redoText() const override;
    const BlockTarget *target() const override { return &m_target; }
    EditAddress address() const override { return m_address; }

private:
    void again() override;
    void name();

    BlockTarget &m_target;
    EditAddress m_address;
    BlockId m_block;
    BlockValue m_from, m_to;
    quint64 m_gesture;
};

// Several blocks set by one action (an imported EQ): one step, undone and redone together.
struct BlockChange
{
    BlockId block;
    BlockValue from, to;
};
class BlockEdits : public RecordedStep
{
public:
    BlockEdits(BlockTarget &target, const EditAddress &address, const QString &what,
        std::vector<BlockChange> changes);
    void undo() override;
    const BlockTarget *target() const override { return &m_target; }
    EditAddress address() const override { return m_address; }

private:
    void again() override;

    BlockTarget &m_target;
    EditAddress m_address;
    std::vector<BlockChange> m_changes;
};

// Sets each block of `wanted` whose value differs from what `read` gives through `set`; the
// changes made, as a BlockEdits step takes them.
std::vector<BlockChange> setBlocks(const std::vector<std::pair<BlockId, BlockValue>> &wanted,
    const std::function<BlockValue(const BlockId &)> &read,
    const std::function<void(const BlockId &, const BlockValue &)> &set);

// Whole settings replaced (a loaded file, a Flat): undo and redo set all settings at once.
class SettingsEdit : public RecordedStep
{
public:
    SettingsEdit(BlockTarget &target, const EditAddress &address, const QString &what,
        const QByteArray &from, const QByteArray &to);
    void undo() override { m_target.setSettings(m_address, m_from); }
    const BlockTarget *target() const override { return &m_target; }
    EditAddress address() const override { return m_address; }

private:
    void again() override { m_target.setSettings(m_address, m_to); }

    BlockTarget &m_target;
    EditAddress m_address;
    QByteArray m_from, m_to;
};

// A step of the panel: `set(false)` puts back what was before, `set(true)` does it again.
class PanelStep : public RecordedStep
{
public:
    PanelStep(const QString &text, std::function<void(bool again)> set);
    void undo() override { m_undo(false); }
    // Steps of one run (a remote client's toggles of one mute) merge: undone, the state before
    // the first comes back; done again, the state after the last. 0: a step of its own.
    void mergeBy(quint64 run) { m_run = run; }
    int id() const override { return m_run != 0 ? 2802 : -1; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void again() override { m_set(true); }

    std::function<void(bool)> m_set, m_undo;
    quint64 m_run = 0;
};

} // namespace edit
