/*
 * Gives tests a list of the program's windows by the names the operator uses. describe gives a
 * widget's place as the chain of its parents' object names, using the class name where an object
 * has none. EveryWindow pairs each window or dialog with its name. The password and rename dialogs
 * are members of the struct, so the pointers of() returns for them last only as long as the
 * EveryWindow does; the others come from the main window and its panel.
 */
#pragma once

#include "app/event_feed.h"
#include "app/event_log_window.h"
#include "app/main_window.h"
#include "app/remote_desk.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "factory/factory_password_dialog.h"
#include "firmware/firmware_form.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "show/firmware_batch_window.h"
#include "show/show_compare_window.h"
#include "traffic/traffic_window.h"

#include <utility>
#include <vector>

// Where `o` is: the names (or classes) of it and its parents, "/RIG_SYSx/.../Edit_Q1".
inline QString describe(const QObject *o)
{
    QString where;
    // Walks up to the root, prepending each step, so the outermost parent comes first and `o`
    // itself comes last.
    for (const QObject *p = o; p; p = p->parent())
        where.prepend(QStringLiteral("/%1").arg(p->objectName().isEmpty()
                ? QString::fromLatin1(p->metaObject()->className())
                : p->objectName()));
    return where;
}

// Every window and dialog of the program, by what the operator calls it, with the main
// window's own ones taken from `window`.
struct EveryWindow
{
    TFactoryPassword password;
    TRename rename {"Flown left"};

    std::vector<std::pair<const char *, QWidget *>> of(TLineArrayEditor &window)
    {
        TLineArrySonForm &panel = *window.panel();
        // The list holds raw pointers and owns none of the windows.
        return {
            {"main window", &window},
            {"discovery dialog", window.scanf()},
            {"device editor", panel.editorWindow()},
            {"factory editor", panel.factoryWindow()},
            {"device firmware form", panel.firmwareForm()},
            {"control-centre firmware form", window.centreForm()},
            {"traffic window", window.trafficWindow()},
            {"password dialog", &password},
            {"rename dialog", &rename},
            {"show compare window", window.compareWindow()},
            {"firmware window for many cabinets", window.firmwareBatchWindow()},
            {"installation log", window.eventFeed().window()},
            {"remote control window", window.remoteDesk()->window()},
        };
    }
};
