/*
 * Holds the address of the cabinet being edited and sends frames to it through the bound client.
 * SendData records the line, device and group, sends a pending snapshot push or recall once,
 * clearing its flag, and re-addresses the processors. Snapshots are kept per line and group and
 * copied to or from the processors.
 */
#include "editor_model.h"

#include <algorithm>

EditorModel::EditorModel() = default;

void EditorModel::bind(protocol::Client *client)
{
    m_client = client;
    processors.rebind(client);
}

void EditorModel::sendFrame(protocol::Parameter &frame)
{
    // Without a connection nothing is sent and the frame is not sealed.
    if (!connected())
        return;
    frame.seal();
    protocol::Sender(m_client).send(frame);
}

void EditorModel::SendPoll()
{
    if (!connected())
        return;
    m_poll.setTarget(pollLineAddress, pollDeviceId);
    sendFrame(m_poll);
    // Counts polls sent; this method only ever increments it.
    ++unansweredPolls;
}

void EditorModel::SendData(int lineAddress, int target, int g, int current)
{
    deviceId = target;
    line = lineAddress / 16;
    group = g;
    if (pushPending) {
        // Marks the push as the editor's own before the snapshot goes out.
        ownPushPending = true;
        protocol::PresetParameter &snap = snapshots.at(line, g);
        snap.setLineAddress(lineAddress);
        snap.setDeviceId(target);
        snap.setGroupByte(g);
        sendFrame(snap);
        pushPending = false;
    }
    if (sendRecall) {
        protocol::RecallParameter recall;
        recall.setLineAddress(lineAddress);
        recall.setDeviceId(target);
        recall.setGroup(g);
        sendFrame(recall);
        sendRecall = false;
    }
    processors.setAddress(lineAddress, target);
    // The group frame goes to the cabinet being edited, not to the group's last one.
    processors.group.setAddress(lineAddress, current);
}

void EditorModel::applyGroupSnapshot(int l, int g)
{
    protocol::applySnapshot(snapshots.at(l, g), processors);
}

void EditorModel::refreshSnapshot()
{
    protocol::fillSnapshot(snapshots.at(line, group), processors);
}
