#pragma once

#include "edit/handle_drag.h"
#include "edit/model_editor.h"
#include "factory_edit_rule.h"
#include "factory_editor_model.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CMeter;
class MeterLiveness;
class Drawer;
class FactoryPathBox;
class MeasurementBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TCnSpeedButton;
class TFFTDraw;
namespace factory {
class FactoryEditorPath;
}

// The factory editor's window as a view of its model.
using FactoryEditorView = edit::ModelEditor<factory::FactoryEditorModel, factory::FactoryBlocks,
    &factory::readFactoryBlock, &factory::describeFactoryBlock>;

// The factory editor "Factory Line Array": both paths of one cabinet side by side with
// EQ, crossover, gain, delay, phase, mute and compressor, the clip LED threshold, meters,
// the two response curves and factory files. Opened from the device editor behind the
// factory password. The controls' edits go to the control centre's factory editor path;
// what its settings tell changed is shown.
class TFactoryLine_Array : public QWidget, public FactoryEditorView
{
    Q_OBJECT
public:
    explicit TFactoryLine_Array(QWidget *parent = nullptr);
    // A view of `path` (the control centre's), which outlives it.
    explicit TFactoryLine_Array(factory::FactoryEditorPath &path, QWidget *parent = nullptr);
    ~TFactoryLine_Array() override;

    TFFTDraw *plot() const { return m_plot; }
    FactoryPathBox *pathBox(int path) const { return m_boxes[path == 0 ? 0 : 1]; }

    // Undo and redo of all factory settings of the cabinet at `address`; another cabinet's
    // settings change in its slot and go to it.
    void setSettings(const edit::EditAddress &address, const QByteArray &settings) override;
    // Factory settings belong to one cabinet, whatever group it is in: "Factory line 1
    // cabinet 3".
    QString placeText(const edit::EditAddress &a) const override;

    // Opening from the device editor's "Factory" button: the password first, once per run
    // (the path keeps that it was given). Without the factory receive path the caption says
    // that no cabinet's factory settings are shown.
    void Open(bool editorOnline, int line, int deviceId);
    // The centre's path this window shows and edits through.
    factory::FactoryEditorPath &path() const { return m_path; }
    // Addressing at opening, offline.
    void bindAddressAtOpening(int line, int deviceId);
    void requestRecall();

    // The link.
    void goOnline(protocol::Client *client);
    // The link ended; `byOperator` when the operator disconnected.
    void goOffline(bool byOperator = false);
    // What the OFFLINE caption's Reconnect button does.
    void setReconnect(std::function<void()> reconnect);

    // Factory snapshots as the panel's copy of factory settings uses them.
    void captureIntoSlot(int index); // 0..79: slot `index` <- processors
    factory::FPresetParameter &slot(int index);
    // Factory files without their dialogs.
    bool saveFile(const QString &name);
    bool loadFile(const QString &name);

    // Edits, as the operator makes them (path 0 LPF, 1 HPF).
    void eqFrequencyStep(int path, int band, int hz);
    void eqGainStep(int path, int band, int index);
    void eqQStep(int path, int band, int index);
    void eqTypeChosen(int path, int band, int listIndex);
    void eqBypassClicked(int path, int band);
    void xoverTypeChosen(int path, int filter, int listIndex);
    void xoverFrequencyStep(int path, int filter, int hz);
    void pathGainStep(int path, int step);
    void delayStep(int path, int step);
    void polarityClicked(int path);
    void muteClicked(int path);
    void compressorStep(int path, int value, int step); // FactoryPathBox::CompressorValue
    void limiterBypassClicked(int path);
    void clipLedStep(int step);
    // Enter in an edit.
    void eqFrequencyEntered(int path, int band);
    void eqGainEntered(int path, int band);
    void eqQEntered(int path, int band);
    void xoverFrequencyEntered(int path, int filter);
    void pathGainEntered(int path);
    void thresholdEntered(int path);
    // Path selection ("LPFCurve", "HPFCurve", hovering a path box).
    void selectPath(int path);
    // Measurements over the curve of the path shown, and the EQ and curve files of
    // measurement programs for that path.
    MeasurementBar *measurements() const { return m_measure; }
    // Curve drags in plot coordinates.
    void plotMove(QPoint at);
    void plotPress(QPoint at);
    void plotRelease();
    int heldHandle() const { return m_drag->held(); }

    // Shows what the model tells changed.
    void showChange(const factory::FactoryChange &change);

    // Displays.
    void UpEQData(int path, int band);
    void RefreshXover(int path, int filter);
    void RefreshGain();
    void RefreshDelay();
    void RefreshPolarity();
    void RefreshMute(int path);
    void RefreshCompressor(int path);
    void RefreshClipLed();
    void RefreshMeters();
    void ResetMeters();
    // The meters' level while meter replies come, their floor otherwise.
    MeterLiveness &meterLiveness() { return *m_meterLiveness; }
    void RefreshAll();
    void RedrawCurve(int path, int pen);

signals:
    // The operator opened the factory editor with the password, for cabinet (line, ID).
    void unlockedFor(int line, int deviceId);
    // A settings file saved or loaded here, or not (for the installation log).
    void fileDone(const QString &words, bool failed, int line, int deviceId);

private:
    void build();
    QWidget *buildTopRow();
    QWidget *buildMeterBox(int path);
    QWidget *buildPlot();
    void wire(FactoryPathBox *box);
    void unlock(bool editorOnline, int line, int deviceId);
    using Pace = edit::Pace;
    // An edit of the cabinet shown goes through the centre's path.
    void applyEdit(const edit::BlockId &block, const edit::BlockValue &value, Pace pace) override;
    // All factory settings of the edited cabinet as its slot's frame.
    QByteArray settings();
    void dragTo(int handle, QPoint at);

    TFFTDraw *m_plot = nullptr;
    std::unique_ptr<Drawer> m_drawer;
    MeasurementBar *m_measure = nullptr;
    std::unique_ptr<HandleDrag> m_drag;
    std::array<FactoryPathBox *, 2> m_boxes {};
    std::array<CMeter *, 2> m_meters {};
    MeterLiveness *m_meterLiveness = nullptr;
    std::array<TCnSpeedButton *, 2> m_limitLights {};
    std::array<QPushButton *, 2> m_mute {}, m_curveButtons {};
    QLabel *m_fileLabel = nullptr;
    QLineEdit *m_clipLed = nullptr;
    QSpinBox *m_clipLedUpDown = nullptr;

    factory::FactoryEditorPath &m_path;
    int m_highlighted = -1;
};
