#pragma once

// The "Remote control" window with the web page served, on free ports of 127.0.0.1, and its
// "Remote control on" and "Apply" as the operator uses them.

#include "page_get.h"
#include "remote/osc_tools.h"
#include "remote/remote_page.h"
#include "support/find_child.h"
#include "webpage/page_server.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct PageWindow
{
    PageWindow()
    {
        server.setPageHost(&pages);
        page = std::make_unique<remote::RemoteControlPage>(server, store);
        child<QSpinBox>(*page, "spnWebSocketPort")->setValue(freeTcpPort());
        child<QSpinBox>(*page, "spnOscPort")->setValue(freeUdpPort());
        child<QSpinBox>(*page, "spnWebPagePort")->setValue(pagePort);
    }
    // Ticks or clears "Remote control on" and clicks "Apply".
    void apply(bool on)
    {
        child<QCheckBox>(*page, "chkRemoteOn")->setChecked(on);
        QTest::mouseClick(child<QPushButton>(*page, "btnRemoteApply"), Qt::LeftButton);
    }

    QTemporaryDir dir;
    remote::RemoteSettingsStore store {dir.filePath(QStringLiteral("remote-token"))};
    webpage::PageServer pages;
    remote::RemoteServer server {store.token()};
    std::unique_ptr<remote::RemoteControlPage> page;
    const quint16 pagePort = freeTcpPort();
};
