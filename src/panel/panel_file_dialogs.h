#pragma once

class TLineArrySonForm;

// The panel file's dialogs, apart from the panel: Save as... and Load ask where, in the
// folder of the last panel file, and hand the choice to the panel.
class PanelFileDialogs
{
public:
    explicit PanelFileDialogs(TLineArrySonForm &panel)
        : m_panel(panel)
    {
    }
    void BitBtn1Click(); // Save as... with the dialog
    void BitBtn2Click(); // Load with the dialog
    // Saves to the panel file in use; with none yet, asks where, as Save as... does.
    void save();

private:
    TLineArrySonForm &m_panel;
};
