#pragma once

#include "edit/editor_look.h"
#include "edit/shared_blocks.h"
#include "history/edit_commands.h"
#include "history/edit_history.h"
#include "pacing/edit_rule.h"
#include "tuning/eq_import.h"

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace edit {

class HistoryControls;

// What differs between the editors' dark faces: the group boxes' frame and title, and rules
// of the editor's own after the shared ones.
struct FaceStyle
{
    QString groupBox, groupTitle, more;
};

// What both editor windows are beside their widgets: the window, its OFFLINE caption and
// notice line, and its part in the undo history.
class EditorView : public BlockTarget
{
public:
    // The installation's undo history: every edit here becomes a step of it, and its keys
    // and buttons (btnUndo, btnRedo, btnHistory) work here.
    void setHistory(HistoryControls &controls);
    // The cabinet the edits go to: line, the cabinet the frames address, group.
    virtual EditAddress address() const = 0;

protected:
    explicit EditorView(QWidget &window)
        : m_window(window)
    {
    }
    // The window's dark face named `name` (see makeFace) with the OFFLINE caption and the
    // notice line at its top; returns the face's layout.
    QVBoxLayout *buildFace(const QString &name, const FaceStyle &style);
    // The history's buttons Undo, Redo and History in `parent`: they work once the owner
    // hands the editor its history.
    static std::array<QPushButton *, 3> buildHistoryButtons(QWidget *parent);

    QWidget &m_window;
    std::unique_ptr<OfflineMark> m_offline;
    std::unique_ptr<NoticeLine> m_notice;
    EditHistory *m_history = nullptr;
};

// An editor window as a view of its model: the controls' edits go to the model through the
// window's paced edit rule, each a step of the history, and undo and redo set a block back
// through the same path. `Blocks` is the editor's BlockOps, `Read` reads a block's value and
// `Describe` names a change for the history.
template<class Model, class Blocks,
    BlockValue (*Read)(const typename Blocks::Processors &, const BlockId &),
    std::string (*Describe)(const BlockId &, const BlockValue &, const BlockValue &)>
class ModelEditor : public EditorView
{
public:
    Model &model() { return m_m; }
    EditAddress address() const override { return {m_m.line, m_m.deviceId, m_m.group}; }
    // Undo and redo: the cabinet shown takes the block as a drag would give it; another
    // cabinet or group from its stored snapshot, the controls staying as they are.
    void setBlock(const EditAddress &a, const BlockId &block, const BlockValue &value) override
    {
        m_rule->template replay<Blocks>(a, address(), block, value, m_m.snapshots, m_m.client(),
            [&] { applyEdit(block, value, Pace::Dragged); });
    }
    QString describe(
        const BlockId &block, const BlockValue &from, const BlockValue &to) const override
    {
        return QString::fromStdString(Describe(block, from, to));
    }

protected:
    // The model's edits go out through `rule`, which the model's owner (the centre) keeps.
    ModelEditor(QWidget &window, Model &model, EditRule &rule)
        : EditorView(window)
        , m_m(model)
        , m_rule(&rule)
    {
    }

    // An edit of the cabinet shown: the model takes it.
    virtual void applyEdit(const BlockId &block, const BlockValue &value, Pace pace)
    {
        m_m.edit(block, value, pace);
    }
    // The edit of every control: the block takes `value` and the change becomes a step of the
    // history.
    void change(const BlockId &block, const BlockValue &value, Pace pace)
    {
        const BlockValue before = Read(m_m.processors, block);
        applyEdit(block, value, pace);
        if (m_history)
            m_history->recordBlock(*this, address(), block, before, Read(m_m.processors, block));
    }
    // One field of a block changed, the others as they are.
    void changeField(const BlockId &block, std::size_t field, int v, Pace pace)
    {
        BlockValue value = Read(m_m.processors, block);
        value[field] = v;
        change(block, value, pace);
    }
    // All eight bands of `path` set at once (an imported EQ), one step of the history.
    void setBands(int path, const tuning::Bands &bands, const QString &what)
    {
        std::vector<std::pair<BlockId, BlockValue>> wanted;
        for (int b = 0; b < int(bands.size()); ++b)
            wanted.push_back({{EqBandBlock, path, b}, tuning::bandValue(bands[std::size_t(b)])});
        auto changes = setBlocks(
            wanted, [this](const BlockId &block) { return Read(m_m.processors, block); },
            [this](const BlockId &block, const BlockValue &v) { applyEdit(block, v, Pace::Now); });
        if (m_history && !changes.empty())
            m_history->record(new BlockEdits(*this, address(), what, std::move(changes)));
    }

    Model &m_m;
    EditRule *m_rule;
};

} // namespace edit
