#pragma once

#include "device_edit_rule.h"
#include "edit/drawer.h"
#include "edit/file_buttons.h"
#include "edit/handle_drag.h"
#include "edit/model_editor.h"
#include "editor_model.h"
#include "editor_path.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CMeter;
class MeterLiveness;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TCnSpeedButton;
class TFFTDraw;
class delay_button;
class EqRow;
class MeasurementBar;
class xbuttx;

// The device editor's window as a view of its model.
using DeviceEditorView = edit::ModelEditor<EditorModel, DeviceBlocks, &readBlock, &describeBlock>;

// The device editor "Line Array": eight EQ bands, the crossover, gain, delay, polarity,
// mute and group of one cabinet, with the live response curve, meters and settings files.
// The controls' edits go to the editor's path (the centre's); what the settings tell changed
// is shown.
class TLine_Array : public QDialog, public DeviceEditorView
{
    Q_OBJECT
public:
    explicit TLine_Array(DeviceEditorPath &path, QWidget *parent = nullptr);
    ~TLine_Array() override;

    Drawer &drawer() { return *m_drawer; }
    TFFTDraw *plot() const { return m_plot; }

    // Undo and redo of all settings of the cabinet at `address`, as LOAD takes them; another
    // group's settings change in its snapshot and go to its cabinet, and the controls stay as
    // they are.
    void setSettings(const edit::EditAddress &address, const QByteArray &settings) override;
    QString placeText(const edit::EditAddress &a) const override { return edit::addressText(a); }

    // Link.
    void AttachLink(protocol::Client *client);
    // The link ended; `byOperator` when the operator disconnected.
    void linkDown(bool byOperator = false);
    // What the OFFLINE caption's Reconnect button does.
    void setReconnect(std::function<void()> reconnect);
    // What the line across the top of the face says beyond what the controls show (an undo or
    // redo of another cabinet, a typed Q taken as the table's nearest); the next cabinet
    // opened clears it.
    QString notice() const;
    // What the panel shows of the opened cabinet: captions, group and the face's lamps.
    void showCabinet(const QString &device, const QString &version, const QString &name,
        const QColor &status, const QColor &signal);

    // The Status and Sig/Clip lamps, as the shown cabinet's face has them.
    void showLamps(const QColor &status, const QColor &signal);

    // Refreshes.
    void UpEQData(int channel, int band);
    void RefreshXover(int channel, int filter);
    void RefreshDelay();
    void RefreshGain();
    void RefreshPolarity();
    void RefreshXoverBypass();
    void RefreshEqBypass();
    void RefreshPathMute(int path);
    void RefreshDeviceMute();
    void ShowGroup(int index);
    void ClearMeters();
    void RefreshMeter(int path, bool zero);
    // The meters' level while meter replies come, their floor otherwise.
    MeterLiveness &meterLiveness() { return *m_meterLiveness; }
    void RefreshAll();
    void RedrawCurve(int channel, bool handles, int width);

    // Controls, as the operator uses them.
    void bandBypassClicked(int band);
    void bandTypeChosen(int band, int index);
    void bandQStep(int band, int qIndex);
    void bandGainStep(int band, int gainIndex);
    void bandFrequencyStep(int band, int hz);
    void bandGainEntered(int band); // Enter in Edit_Gain_n
    // Leaving Edit_Qn after typing: the table's nearest Q, said when it is not the typed one,
    // or nothing with the range in words.
    void bandQTyped(int band);
    void bandFrequencyEntered(int band); // Enter in Edit_Freq_n
    void flatClicked();
    bool confirmFlat(); // false when the operator said No
    void allBypassClicked();
    void crossoverTypeChosen(int filter, int index);
    void crossoverFrequencyStep(int filter, int hz);
    void crossoverFrequencyEntered(int filter);
    void crossoverBypassClicked();
    void gainStep(int step);
    void delayStep(int steps);
    void polarityClicked();
    void cabinetMuteClicked();
    void pathMuteClicked(int path);
    void groupChosen(int index);
    void delayUnitChosen(int index);
    // Slider drags in slider coordinates (tag 1 delay, tag 2 gain).
    void sliderPress(int tag, int y);
    void sliderMove(int tag, int y);
    void sliderRelease();
    // Curve drags in plot coordinates.
    void plotMove(QPoint at);
    void plotPress(QPoint at);
    void plotRelease();
    int selectedHandle() const { return m_drag->held(); }

    // Files (the SAVE and LOAD buttons without their dialogs).
    bool saveFile(const QString &name);
    bool loadFile(const QString &name);
    // Measurements over the curve, and the EQ and curve files of measurement programs.
    MeasurementBar *measurements() const { return m_measure; }

    // Shows what the settings tell changed.
    void showChange(const EditorChange &change);

    // Going away by any way (Escape, the close button, close()): `closed` goes out and the
    // status poll turns to no cabinet.
    void reject() override;
    // The designed form (1095 x 840) at 80 %: the size the editor opens at.
    static constexpr QSize kDesignSize {876, 672};

signals:
    // The "Factory" button: the factory editor for this cabinet, behind its password.
    void factoryRequested(bool online, int line, int deviceId);
    // The group chosen here online: the factory editor follows the new address.
    void addressChanged(int line, int deviceId, int group);
    // A recall reply set the path mutes; the factory editor takes them over.
    void pathMutesRecalled(int path0, int path1);
    // A settings file was loaded: its path mutes and group, for the factory editor.
    void pathMutesLoaded(int mute0, int mute1, int group);
    void closed();
    // The edited group or its settings changed here: the panel addresses the editor anew.
    void groupUpdated();
    // A settings file saved or loaded here, or not (for the installation log).
    void fileDone(const QString &words, bool failed, int line, int deviceId);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void placeScaleLabels();
    QWidget *buildEqRows();
    QWidget *buildSide();
    QGridLayout *buildCabinetControls();
    using Pace = edit::Pace;
    // A cabinet mute edited here becomes the group's: the panel addresses the editor anew.
    void applyEdit(const edit::BlockId &block, const edit::BlockValue &value, Pace pace) override;
    // All settings of the edited cabinet as a file's frame, and taking them as LOAD does.
    QByteArray settings();
    void takeSettings(const protocol::PresetParameter &stored);
    // Tells the installation log what a SAVE or LOAD here did.
    FileDone fileDoneHere();
    // The block being dragged (see blockKey), or -1.
    int draggedBlock() const;
    // A press on a Q grip of the band hovered last takes that band for a Q drag.
    bool takeGrip(QPoint at);
    // The controls after a Flat: bands, filters, their types and both bypasses.
    void showReset(int channel);
    template<class T> T *named(const QString &name) const;

    DeviceEditorPath &m_path;
    TFFTDraw *m_plot = nullptr;
    std::array<EqRow *, 8> m_rows {};
    std::array<QObject *, 8> m_qWatches {}; // leaving each Q box takes what was typed
    QWidget *m_scale = nullptr;
    MeasurementBar *m_measure = nullptr;
    std::unique_ptr<Drawer> m_drawer;
    std::unique_ptr<HandleDrag> m_drag;
    delay_button *m_gainSlider = nullptr, *m_delaySlider = nullptr;
    CMeter *m_meters[2] {};
    MeterLiveness *m_meterLiveness = nullptr;
    TCnSpeedButton *m_limitLamps[2] {};
    xbuttx *m_swatch = nullptr, *m_signalLamp = nullptr, *m_statusLamp = nullptr;
    QPushButton *m_allBypass = nullptr, *m_xoverBypass = nullptr, *m_polarity = nullptr,
                *m_mute = nullptr, *m_pathMute[2] {};
    QComboBox *m_group = nullptr, *m_delayUnit = nullptr;
    QLineEdit *m_gainText = nullptr, *m_delayText = nullptr;
    QSpinBox *m_gainUpDown = nullptr, *m_delayUpDown = nullptr;

    int m_hovered = -1;
    bool m_gripHover = false, m_leftGrip = false, m_rightGrip = false;
    double m_reference = 0;
    int m_dragSlider = 0, m_grabOffset = 0;
    bool m_refreshing = false;
};
