/*
 * Maps each discovery-dialog control, by its object name, to its tool-tip text. The table is built
 * on the first call, and every later call returns that same instance by reference.
 */
#include "scanf_tips.h"

#include <limits>

const platform::ToolTipTable &scanfToolTips()
{
    static const platform::ToolTipTable table = {
        {"ListBox_IPList",
            "Modules that answered the scan: click one to take its address, double-click to "
            "connect to it"},
        {"ListBox_MAC", "Hardware (MAC) addresses of the modules listed; double-click connects"},
        {"IPEdit",
            "Address of the module to connect to, four numbers 0 to 255 such as 192.168.1.20"},
        {"PortEdit",
            platform::rangeText(QStringLiteral("TCP port of the module, 1"),
                QString::number(std::numeric_limits<quint16>::max()))},
        {"sanf", "Looks for modules on the local network and lists those that answer"},
        {"Ipconnect", "Connects to the module at the IP and Port typed here"},
        {"progres", "How far the scan has come"},
    };
    return table;
}
