#pragma once

#include "device_edit_rule.h"
#include "editor_model.h"

#include <QObject>

#include <functional>
#include <memory>

// The device editor's path, without widgets: the frames meant for the editor are taken into
// the group settings unless the edit rule holds them back (an older value of a block the
// operator is still setting), and the edits of the cabinet shown go out paced by that rule.
// The control centre owns one and feeds it every frame its link dispatches to the device
// editor, with or without a window; the window asks here and redraws on the settings'
// `changed` signal.
class DeviceEditorPath
{
public:
    // The rule's pacers are children of `parent`.
    explicit DeviceEditorPath(EditorModel &settings, QObject *parent = nullptr);
    ~DeviceEditorPath();
    DeviceEditorPath(const DeviceEditorPath &) = delete;
    DeviceEditorPath &operator=(const DeviceEditorPath &) = delete;

    EditorModel &settings() { return m_settings; }
    // The rule the edits go out by: the history's replays go through it too.
    edit::EditRule &rule() { return *m_rule; }

    // A frame from the link meant for the device editor.
    void receive(protocol::ByteView frame);
    // An edit of the cabinet shown: the settings take the value and its frame goes out paced.
    void editShown(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace);
    // The key of the block the operator is dragging (see blockKey), -1 for none; unset, no
    // block is dragged.
    void setDragged(std::function<int()> draggedKey);
    // The editor closed: the status polls name no cabinet any more.
    void closeSession();

private:
    EditorModel &m_settings;
    std::unique_ptr<edit::EditRule> m_rule;
};
