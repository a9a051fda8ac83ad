/*
 * Connects the device editor's settings to the edit rule. While a path lives, the settings' edits
 * go out through the rule's paced send. Frames from the link reach the settings only after the
 * rule's hold-back check. When the path is destroyed, the unpaced send is put back.
 */
#include "editor_path.h"

#include <utility>

DeviceEditorPath::DeviceEditorPath(EditorModel &settings, QObject *parent)
    : m_settings(settings)
    , m_rule(deviceEditRule(settings, parent))
{
    // The lambda captures this, so the destructor has to replace it before the path is gone.
    m_settings.sendEdit = [this](const edit::BlockId &block, edit::Pace pace) {
        m_rule->sendShown<DeviceBlocks>(m_settings.processors, block, pace);
    };
}

DeviceEditorPath::~DeviceEditorPath()
{
    // The settings may outlive the path: their edits go out unpaced again.
    m_settings.sendEdit = EditorModel::sendAtOnce(m_settings);
}

void DeviceEditorPath::receive(protocol::ByteView frame)
{
    m_settings.receive(frame, [this](protocol::ByteView f) { return m_rule->heldBack(f); });
}

void DeviceEditorPath::editShown(
    const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace)
{
    m_settings.edit(block, value, pace);
}

void DeviceEditorPath::setDragged(std::function<int()> draggedKey)
{
    m_rule->draggedKey = std::move(draggedKey);
}

void DeviceEditorPath::closeSession()
{
    m_settings.close();
}
