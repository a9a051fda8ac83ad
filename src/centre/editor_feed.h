#pragma once

#include "editor/editor_path.h"
#include "protocol/frame_assembler.h"

class ControlCentreLink;

namespace centre {

// The device editor's path at the centre's link: every frame the link dispatches to the
// device editor goes to the path at once, no window in between.
class EditorFeed : private protocol::FrameReceiver
{
public:
    EditorFeed(EditorModel &settings, ControlCentreLink &link, QObject *parent);
    ~EditorFeed() override;
    EditorFeed(const EditorFeed &) = delete;
    EditorFeed &operator=(const EditorFeed &) = delete;

    DeviceEditorPath &path() { return m_path; }

private:
    void receiveFrame(protocol::ByteView frame) override { m_path.receive(frame); }

    ControlCentreLink &m_link;
    DeviceEditorPath m_path;
};

} // namespace centre
