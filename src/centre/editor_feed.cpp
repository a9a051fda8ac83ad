/*
 * Registers the feed as the link's device-editor receiver on construction and removes it on
 * destruction, so frames reach the path only while the feed exists.
 */
#include "editor_feed.h"

#include "link/link.h"

namespace centre {

EditorFeed::EditorFeed(EditorModel &settings, ControlCentreLink &link, QObject *parent)
    : m_link(link)
    , m_path(settings, parent)
{
    m_link.setReceiver(ControlCentreLink::DeviceEditor, this);
}

EditorFeed::~EditorFeed()
{
    m_link.setReceiver(ControlCentreLink::DeviceEditor, nullptr);
}

} // namespace centre
