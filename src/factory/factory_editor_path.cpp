/*
 * Connects a FactoryEditorModel to an edit rule without needing the window. At construction the
 * model's sendEdit hook is swapped for one that sends each edited block through the rule, and the
 * destructor puts the earlier hook back. Received frames reach the model only while the receive
 * path is on and the rule does not hold them back; the model then tells its `changed` signal what
 * changed. Addressing goes through the model's bind calls, each followed by `addressed`.
 */
#include "factory_editor_path.h"

#include "factory_edit_rule.h"

#include <utility>

namespace factory {

// Members are built in declaration order, so m_rule exists before the new hook, which calls it, is
// installed; std::exchange hands the model's previous hook to m_modelSend.
FactoryEditorPath::FactoryEditorPath(FactoryEditorModel &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_rule(factoryEditRule(settings, this))
    , m_modelSend(
          std::exchange(m_settings.sendEdit, [this](const edit::BlockId &block, edit::Pace pace) {
              m_rule->sendShown<FactoryBlocks>(m_settings.processors, block, pace);
          }))
{
}

FactoryEditorPath::FactoryEditorPath(QObject *parent)
    : FactoryEditorPath(*new FactoryEditorModel, parent)
{
    // The model was made with new by the delegating call; m_own takes it here, so it is deleted
    // with the path, after the destructor body has restored its hook.
    m_own.reset(&m_settings);
}

FactoryEditorPath::~FactoryEditorPath()
{
    // The model may outlive the path, so it must not keep a hook that captures this path's `this`.
    m_settings.sendEdit = std::move(m_modelSend);
}

void FactoryEditorPath::setTakesFrames(bool on)
{
    m_takesFrames = on;
}

void FactoryEditorPath::receive(protocol::ByteView frame)
{
    // A frame the rule holds back is dropped here and never decoded.
    if (m_takesFrames && !m_rule->heldBack(frame))
        m_settings.take(frame); // the editor shows what it took on the settings' signal
}

void FactoryEditorPath::editShown(
    const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace)
{
    m_settings.edit(block, value, pace);
}

void FactoryEditorPath::follow(int line, int deviceId, int group)
{
    // Without the receive path the cabinet stays the one bound at opening.
    if (!m_takesFrames)
        return;
    m_settings.bindAddress(line, deviceId, group);
    emit addressed();
}

void FactoryEditorPath::openAt(int line, int deviceId)
{
    m_settings.bindAddressAtOpening(line, deviceId);
    emit addressed();
}

// The mutes go straight to the mute processor, not through the model's edit, so nothing here calls
// sendEdit.
void FactoryEditorPath::takeRecalledPathMutes(int path0, int path1)
{
    m_settings.processors.mute.setMute(0, path0);
    m_settings.processors.mute.setMute(1, path1);
}

QString FactoryEditorPath::wholeSnapshotRefusal() const
{
    if (!m_settings.online())
        return {};
    // Checked before holdsReadSettings: without the receive path the settings can never have been
    // read, so this refusal names that cause.
    if (!m_takesFrames)
        return QStringLiteral("This program does not read a cabinet's factory settings, so it "
                              "cannot copy them. Nothing was sent.");
    if (!m_settings.holdsReadSettings())
        return QStringLiteral("The source cabinet's factory settings have not been read. "
                              "Nothing was sent.");
    return {};
}

} // namespace factory
