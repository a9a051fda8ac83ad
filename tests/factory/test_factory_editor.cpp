/*
 * Drives the factory editor window through its real widgets: offline or with a recording link, and
 * online against a loopback rig running a demo installation. The Factory fixture builds the main
 * window, reaches the device editor and factory editor through its panel, and points the process's
 * settings at a private directory. Tests type, click and drag with QTest, then read back widget
 * text, the model's processors, bytes of sent frames and saved files. FactoryOnRig runs each rig
 * test once per delay parameter and unlocks the factory editor from the device editor. Builds with
 * COLONNADE_NO_FACTORY_RECEIVER take no factory frame off the link and expect other results.
 */
#include "app/main_window.h"
#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/picture_panels.h"
#include "edit/history_controls.h"
#include "editor/line_array_editor.h"
#include "factory/factory_editor_path.h"
#include "factory/factory_line_array.h"
#include "factory/factory_password.h"
#include "factory/factory_password_dialog.h"
#include "factory/factory_values.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "support/demo_rig.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/history_keys.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/recording_client.h"
#include "support/spin.h"
#include "support/timed_client.h"
#include "traffic/traffic_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoView>

#include <gtest/gtest.h>

using namespace factory;

namespace {

// The shipped default password, accepted by both the dialog and the stored record; the tests type
// it to unlock the editor.
constexpr char kFactoryPassword[] = "357146";

// Settings of this test process alone (tests run in parallel), starting from the shipped
// password record.
void freshSettings()
{
    // Static, so one temporary directory serves every test of the process and lasts until exit.
    // XDG_CONFIG_HOME is where QSettings looks for its files on Unix-like systems.
    static const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // With factory.ini removed, the next FactoryPasswordStore starts from the shipped record, not
    // from a password an earlier test set.
    QFile::remove(config.path() + "/Colonnade/factory.ini");
}

// Returns the first visible password dialog among the top-level windows, or null. A hidden dialog
// left from an earlier test does not count.
TFactoryPassword *passwordDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<TFactoryPassword *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void typePassword(const char *text)
{
    // ASSERT_TRUE in a void helper ends only this helper, which is why the callers in the fixtures
    // wrap it where it matters.
    TFactoryPassword *d = passwordDialog();
    ASSERT_TRUE(d);
    auto *edit = d->findChild<QLineEdit *>("Edit1");
    // Clearing first keeps an earlier wrong entry from being typed onto.
    edit->clear();
    QTest::keyClicks(edit, text);
    // Return submits the entry; processEvents then lets the dialog's reaction (a message, closing,
    // opening the editor) run before the caller checks.
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
}

// The main window with its panel, device editor and factory editor, offline.
struct Factory : ::testing::Test
{
    // Records the texts the program shows. Tests read them back through `said` and `count`.
    Messages messages;
    TLineArrayEditor window;
    // These references are taken from `window`, so they depend on its being declared, and so
    // built, before them.
    TLine_Array &editor = *window.panel()->editorWindow();
    TFactoryLine_Array &factory = *window.panel()->factoryWindow();
    FactoryEditorModel &model = factory.model();

    // Each test starts from the shipped password record.
    Factory() { freshSettings(); }
    ~Factory() override
    {
        // A dialog left open would be found by passwordDialog in the next test of the process, so
        // it is rejected here.
        if (TFactoryPassword *d = passwordDialog())
            d->reject();
    }
    // Looks up a named child of the factory editor; the result is null when there is none, which
    // the first test relies on.
    template<class T> T *w(const QString &name) { return factory.findChild<T *>(name); }
    void enter(const QString &name, const QString &text)
    {
        // Return is what makes the editor take the typed text, as TypedEntry relies on.
        auto *e = w<QLineEdit>(name);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // The device editor shows cabinet (line, id); its "Factory" button and the password.
    void unlockFor(int line, int id)
    {
        // The line and id are set before the editor is shown, so the factory editor opens bound to
        // that cabinet.
        editor.model().line = line;
        editor.model().deviceId = id;
        editor.show();
        QTest::mouseClick(editor.findChild<QPushButton *>("CnButton11"), Qt::LeftButton);
        typePassword(kFactoryPassword);
    }
    // A frame off the link, dispatched as the program dispatches it: through the centre.
    void receive(const protocol::Bytes &frame) { window.link().take(frame); }
};

// A click on the up arrow of an up-down.
void clickUp(QSpinBox *upDown)
{
    // A point a quarter of the way down lies in the upper half of the spin box, where its up arrow
    // is.
    QTest::mouseClick(
        upDown, Qt::LeftButton, {}, QPoint(upDown->width() / 2, upDown->height() / 4));
}

protocol::Bytes frameOf(const protocol::Parameter &p)
{
    // Sealing works on a copy because `p` is const and the caller's frame stays as it was.
    protocol::Parameter copy = p;
    copy.seal();
    return protocol::Bytes(copy.data(), copy.data() + copy.length());
}

} // namespace

// --- the window and its controls ------------------------------------------------------------

TEST_F(Factory, EveryControlOfTheFormExistsAndFitsALaptopScreen)
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    // This build names its limit in the window title.
    EXPECT_EQ(factory.windowTitle(), "Factory Line Array - shows no cabinet's factory settings");
#else
    EXPECT_EQ(factory.windowTitle(), "Factory Line Array");
#endif
    // Every named control of the form must exist.
    for (const char *name : {"SAVEX", "LOAD", "Labelfile", "Edit_Clieck", "UpDown_ClickLED",
             "pntmtr_Vol0", "pntmtr_Vol1", "CnHLPF_Limte0", "CnHLPF_Limte1", "BitBtn_Mute0",
             "BitBtn_Mute1", "FFTDraw1", "GroupBox_Show", "LPFCurv", "HPFCurv", "Edit_Freq_8",
             "UpDown_Freq_18", "Edit_Gain_11", "UpDown_Q18", "ComboBox_Type_15",
             "BitBtn_Endbled_12", "ComboBox_XOver1", "Edit_XOver12", "UpDown_XOver11", "Edit_Gain1",
             "UpDown_Gain2", "Edit_Delay2", "UpDown_Delay1", "BitBtn_INA_0", "BitBtn_INA_1",
             "ComPressor", "ComPressor_2", "Edit_compressor_Thresh2", "UpDown_compressor_thresh1",
             "UpDown_compressor__ratio2", "UpDown_compressor_attack1", "Edit_compressor_decay2",
             "LimiterBP1", "LimiterBP2"})
        EXPECT_TRUE(w<QWidget>(name)) << name;
    // These controls are created but hidden.
    for (const char *hidden : {"pntmtr_Lim0", "pntmtr_Lim1", "Edit_compressor_Level1",
             "UpDown_compressor_Level2", "BitBtn_Mute"})
        EXPECT_TRUE(w<QWidget>(hidden) && w<QWidget>(hidden)->isHidden()) << hidden;
    // The two paths have different threshold ranges: 92 steps on path 0 against 112 on path 1.
    EXPECT_EQ(w<QSpinBox>("UpDown_compressor_thresh1")->maximum(), 92);
    EXPECT_EQ(w<QSpinBox>("UpDown_compressor_thresh2")->maximum(), 112);
    // Path gain runs from step 1 to 141. In the describer's scale 141 is +10.0 dB, and TypedEntry
    // shows step 1 as -60.0 dB.
    EXPECT_EQ(w<QSpinBox>("UpDown_Gain1")->minimum(), 1);
    EXPECT_EQ(w<QSpinBox>("UpDown_Gain2")->maximum(), 141);
    EXPECT_EQ(w<QSpinBox>("UpDown_Q11")->maximum(), 128);
    // Only some EQ gain up-downs wrap; band 1 of path 1 does not.
    EXPECT_TRUE(w<QSpinBox>("UpDown_Gain_1")->wrapping());
    EXPECT_TRUE(w<QSpinBox>("UpDown_Gain_11")->wrapping());
    EXPECT_FALSE(w<QSpinBox>("UpDown_Gain_2")->wrapping());
    // EQ controls are numbered 10 × path + band + 1 and tagged with that number less one.
    // Edit_Freq_13 is path 1 band 2, tag 12, which is also its plot block. Blocks 8 and 9 of a
    // path are its crossover handles.
    EXPECT_EQ(w<QWidget>("Edit_Freq_13")->property("tag").toInt(), 12);
    EXPECT_EQ(w<QComboBox>("ComboBox_XOver12")->itemText(20), "LR48");
    // Fixed size on a 1366 x 720 screen, title bar included.
    EXPECT_EQ(factory.minimumSize(), factory.maximumSize());
    // 32 pixels are allowed for the title bar on a 720-pixel-high screen.
    EXPECT_LE(factory.width(), 1366);
    EXPECT_LE(factory.height() + 32, 720);
    // Every text fits its control.
    factory.show();
    QApplication::processEvents();
    // Edits inside spin boxes are skipped. The other visible edits must fit their text with 6
    // pixels to spare.
    for (QLineEdit *e : factory.findChildren<QLineEdit *>())
        if (e->isVisible() && !qobject_cast<QAbstractSpinBox *>(e->parent())) {
            EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()) + 6, e->width())
                << e->objectName().toStdString() << " " << e->text().toStdString();
        }
}

TEST_F(Factory, DefaultsAsTheFactoryShipsThem)
{
    // Defaults: path gain and EQ gain step 48 read as 0.0 dB. Path 1 band 7 sits at 7130 Hz, the
    // low-pass at 14260 Hz and the clip LED at -10.0 dB; the clip LED's own text uses "db" in
    // lower case.
    EXPECT_EQ(w<QLineEdit>("Edit_Gain1")->text(), "0.0dB");
    EXPECT_EQ(w<QLineEdit>("Edit_Delay2")->text(), "0.0000ms");
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_18")->text(), "7130");
    EXPECT_EQ(w<QLineEdit>("Edit_Q3")->text(), "3.00");
    EXPECT_EQ(w<QLineEdit>("Edit_XOver2")->text(), "14260");
    EXPECT_EQ(w<QLineEdit>("Edit_Clieck")->text(), "-10.0db");
    EXPECT_EQ(w<QLineEdit>("Edit_compressor_Thresh1")->text(), "0.0dB");
    EXPECT_EQ(w<QLineEdit>("Edit_compressor_ratio2")->text(), "1.00");
    EXPECT_EQ(w<QLineEdit>("Edit_compressor_decay1")->text(), "20ms");
    EXPECT_EQ(w<QPushButton>("BitBtn_INA_1")->text(), "0.");
}

// --- password and opening -------------------------------------------------------------------

TEST_F(Factory, PasswordIsAskedOnceAndOpeningOfflineAddressesTheCabinet)
{
    editor.model().line = 2;
    editor.model().deviceId = 3;
    editor.show();
    auto *button = editor.findChild<QPushButton *>("CnButton11");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Two wrong entries and an empty one are each refused with the same message, and the dialog
    // stays open.
    for (const char *wrong : {"111111", "35714", ""})
        typePassword(wrong);
    EXPECT_EQ(messages.count("Password err!"), 3);
    EXPECT_TRUE(passwordDialog()) << "a wrong password leaves the dialog open";
    EXPECT_FALSE(factory.isVisible());
    EXPECT_FALSE(factory.path().unlocked());
    typePassword(kFactoryPassword);
    EXPECT_FALSE(passwordDialog());
    EXPECT_TRUE(factory.isVisible());
    EXPECT_TRUE(factory.path().unlocked());
    // Offline for line 2, device ID 3: group value 4, slot 36.
    EXPECT_EQ(model.group, 4);
    EXPECT_EQ(&model.currentSlot(), &factory.slot(36));
    RecordingClient link;
    factory.goOnline(&link);
    // The gain frame carries line byte 0x20 and device 3 in bytes 7 and 8, and the group in byte
    // 13.
    factory.pathGainStep(1, 100);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.last()[7], 0x20);
    EXPECT_EQ(link.last()[8], 3);
    EXPECT_EQ(link.last()[13], 4) << "group byte of the gain frame";
    // Once unlocked, "Factory" opens without the password.
    factory.close();
    // Once the path is unlocked, the same button opens the editor without asking again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(passwordDialog());
    EXPECT_TRUE(factory.isVisible());
}

TEST(FactoryPassword, TheShippedRecordIsASaltedHashOfTheDefault)
{
    freshSettings();
    FactoryPasswordStore store;
    // The store matches only the exact default. A changed digit, an empty string, an extra digit
    // or a leading space are all refused.
    EXPECT_TRUE(store.matches(kFactoryPassword));
    for (const char *wrong : {"357147", "", "3571460", " 357146"})
        EXPECT_FALSE(store.matches(wrong)) << wrong;
    // The record must not hold the password as plain text.
    EXPECT_FALSE(store.record().contains(kFactoryPassword));
}

// Each check derives a key the slow way on purpose, so the shipped record and a new one are
// two tests that CTest can run side by side.
TEST(FactoryPassword, ANewPasswordIsStoredSaltedAndReplacesTheOldOne)
{
    freshSettings();
    FactoryPasswordStore store;
    // Setting the same password twice must give two different records, yet both must match it.
    ASSERT_TRUE(store.set("abc123"));
    const QString first = store.record();
    EXPECT_TRUE(first.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(first.contains("abc123"));
    ASSERT_TRUE(store.set("abc123"));
    EXPECT_NE(store.record(), first) << "a fresh salt every time";
    EXPECT_TRUE(store.matches("abc123"));
    EXPECT_FALSE(store.matches(kFactoryPassword));
    // Removes the new record, so later tests of the process start from the shipped one again.
    freshSettings();
}

TEST(FactoryPassword, SetFromStandardInputTwice)
{
    QTemporaryDir config;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child program gets its own configuration directory, so these cases do not touch the
    // parent's settings.
    env.insert("XDG_CONFIG_HOME", config.path());
    program.setProcessEnvironment(env);
    struct Case
    {
        QByteArray input;
        int exitCode;
    };
    // The program reads the new password and its repeat from standard input. Exit code 2 means
    // refused, 0 stored. The first two cases must leave no record, and the third writes the one
    // checked after the loop.
    const Case cases[] = {
        {"246810\n135790\n", 2}, // the two entries differ
        {"1234567\n1234567\n", 2}, // longer than the dialog takes
        {"246810\n246810\n", 0},
    };
    for (const Case &c : cases) {
        program.start(COLONNADE_PROGRAM, {"--set-factory-password"});
        // 30 s to start and 60 s to finish, since the program derives the key slowly.
        ASSERT_TRUE(program.waitForStarted(30000));
        program.write(c.input);
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.input.toStdString();
        // Both output streams are searched, so the password is echoed on neither.
        const QByteArray said = program.readAllStandardError() + program.readAllStandardOutput();
        EXPECT_FALSE(said.contains("246810")) << "the password is never echoed";
    }
    // The record is read straight from the INI file the child wrote, under the key
    // factory/password.
    QSettings stored(config.path() + "/Colonnade/factory.ini", QSettings::IniFormat);
    const QString record = stored.value("factory/password").toString();
    EXPECT_TRUE(record.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(record.contains("246810"));
}

// --- edits online and offline ---------------------------------------------------------------

TEST_F(Factory, EqGainClickOnlineSendsAndWaitsForTheEchoOfflineShowsAtOnce)
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    GTEST_SKIP() << "this build takes no factory frame off the link (see BuildDifferences)";
#endif
    RecordingClient link;
    factory.goOnline(&link);
    model.bindAddress(1, 2, 5);
    // Up-down 13 belongs to path 1 band 2, which is why the frame carries 1 and 2 in bytes 11 and
    // 12.
    auto *upDown = w<QSpinBox>("UpDown_Gain_13");
    clickUp(upDown);
    ASSERT_EQ(link.sent.size(), 1u);
    const protocol::Bytes &f = link.last();
    // A factory EQ frame is 22 bytes, command 22 in byte 10. Byte 17 holds 96 minus the gain
    // index: one click up from 48 gives 49, so 47 is sent.
    EXPECT_EQ(f.size(), 22u);
    EXPECT_EQ(f[10], 22);
    EXPECT_EQ(f[11], 1); // path
    EXPECT_EQ(f[12], 2); // band
    EXPECT_EQ(f[17], 96 - 49);
    EXPECT_EQ(f[19], 5); // group
    // Online the row keeps its old text until the echo comes back; feeding the sent frame in as
    // the cabinet's echo redraws it.
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_13")->text(), "0.0dB") << "the echo redraws the row";
    receive(f);
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_13")->text(), "0.5dB");

    factory.goOffline();
    // Plot block 12 is the same band's handle; offline a click moves it up by 0.5 at once.
    const double before = factory.plot()->block(12).y;
    clickUp(upDown);
    EXPECT_EQ(link.sent.size(), 1u) << "nothing sent offline";
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_13")->text(), "1.0dB");
    EXPECT_DOUBLE_EQ(factory.plot()->block(12).y, before + 0.5);
    // In the slot, path 1's EQ starts at offset 67 with six bytes per band, and the gain byte is
    // fifth. Band 2's gain is at 67 + 12 + 4 and holds 96 − 50 after the second click.
    EXPECT_EQ(model.currentSlot().byte(67 + 6 * 2 + 4), 96 - 50);
}

TEST_F(Factory, ReceivedEqBandRedrawsItsRowOnly)
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    GTEST_SKIP() << "this build takes no factory frame off the link (see BuildDifferences)";
#endif
    FEQParameter eq;
    eq.setPath(1);
    eq.setBand(2);
    eq.setType(2);
    eq.setFrequency(1234);
    // Q index 120 goes over the factory maximum of 128 only in the frame; the model keeps 100 for
    // a non-peak band, as the check below shows.
    eq.setQIndex(120);
    eq.setGainIndex(40);
    receive(frameOf(eq));
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_13")->text(), "1234");
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_13")->text(), "-4.0dB");
    // Type 2 in the frame is item 1 of the type list, a non-peak type, so the Q edit is disabled.
    EXPECT_EQ(w<QComboBox>("ComboBox_Type_13")->currentIndex(), 1);
    EXPECT_FALSE(w<QWidget>("Edit_Q13")->isEnabled()) << "Q only for peak bands";
    EXPECT_EQ(model.processors.eq.band(1, 2).qIndex, 100);
    // 222 is path 0 band 2's default, left untouched.
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_3")->text(), "222") << "path 0 untouched";

    // Bands and paths outside the cabinet, and short frames of every code, change nothing.
    const FactoryProcessorSet before;
    // Path 2 and band 9 lie outside the two paths of eight bands, so both frames must be dropped.
    eq.setPath(2);
    receive(frameOf(eq));
    eq.setPath(0);
    eq.setBand(9);
    receive(frameOf(eq));
    // Each factory code gets a 14-byte frame, too short to carry its fields, and none of them may
    // change a setting.
    for (int code : {10, 15, 20, 21, 22, 23, 24, 25, 26, 27, 35}) {
        FParameter shortFrame(14, code);
        shortFrame.setByte(11, 1);
        receive(frameOf(shortFrame));
    }
    FPresetParameter defaults;
    captureFactorySnapshot(defaults, before);
    FPresetParameter now;
    model.captureInto(now);
    // Offsets 79 to 84 are path 1 band 2's six bytes, the only ones the first frame changed.
    for (int i = 11; i <= 143; ++i)
        if (i < 67 + 12 || i > 72 + 12) { // path 1 band 2 was set above
            EXPECT_EQ(now.byte(i), defaults.byte(i)) << "offset " << i;
        }
}

TEST_F(Factory, TypedEntry)
{
    struct Case
    {
        const char *edit, *text;
        int expected;
        std::function<int()> stored;
    };
    // Path 0 band 0's EQ gain starts at 40 (-4.0 dB) after the first entry. "-", "-." and ".5"
    // leave it there. "30dB" goes over the top and is held at 96, shown as 24.0dB.
    auto eqGain = [&] { return model.processors.eq.band(0, 0).gainIndex; };
    auto pathGain = [&] { return model.processors.gain.gain(1); };
    auto threshold = [&] { return model.processors.limiter.settings(0).threshold; };
    auto q = [&] { return model.processors.eq.band(1, 3).qIndex; };
    const Case cases[] = {
        {"Edit_Gain_1", "-3.7", 40, eqGain},
        {"Edit_Gain_1", "-", 40, eqGain},
        {"Edit_Gain_1", "-.", 40, eqGain},
        {"Edit_Gain_1", ".5", 40, eqGain},
        {"Edit_Gain_1", "30dB", 96, eqGain},
        {"Edit_Gain2", "9.5", 141, pathGain},
        {"Edit_Gain2", "9.4", 139, pathGain},
        {"Edit_Gain2", "-70", 1, pathGain},
        {"Edit_compressor_Thresh1", "6.5", 92, threshold},
        {"Edit_compressor_Thresh1", "-40", 0, threshold},
        {"Edit_Q14", "2.1", 30, q},
    };
    for (const Case &c : cases) {
        enter(c.edit, c.text);
        EXPECT_EQ(c.stored(), c.expected) << c.edit << " " << c.text;
    }
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_1")->text(), "24.0dB");
    EXPECT_EQ(w<QLineEdit>("Edit_Gain2")->text(), "-60.0dB");
    // None of the entries above, even those held to a limit, raises a message.
    EXPECT_TRUE(messages.said.isEmpty());

    // Not a number: a clear message, nothing changes.
    enter("Edit_Gain_1", "1.2.3");
    // An empty entry is refused just as "1.2.3" is, each with its own message, and the value
    // stays.
    enter("Edit_Freq_1", "");
    EXPECT_EQ(eqGain(), 96);
    EXPECT_EQ(model.processors.eq.band(0, 0).frequency, 55);
    EXPECT_EQ(
        messages.said, QStringList({"'1.2.3' is not a valid number", "'' is not a valid number"}));

    // Key filters: frequencies take digits only, the decay edits nothing at all.
    auto *freq = w<QLineEdit>("Edit_Freq_12");
    freq->clear();
    // The frequency edit drops letters, the dot and the minus. The gain edit keeps one leading
    // minus and one dot, so "-1.-.5x" becomes "-1.5".
    QTest::keyClicks(freq, "1k2.-3");
    EXPECT_EQ(freq->text(), "123");
    auto *gain = w<QLineEdit>("Edit_Gain_12");
    gain->clear();
    QTest::keyClicks(gain, "-1.-.5x");
    EXPECT_EQ(gain->text(), "-1.5");
    auto *decay = w<QLineEdit>("Edit_compressor_decay2");
    const QString shown = decay->text();
    // The decay edit takes no typed keys; it changes only through its up-down.
    QTest::keyClicks(decay, "12");
    EXPECT_EQ(decay->text(), shown);
}

TEST_F(Factory, DropDownListsIgnoreKeysAndTheWheel)
{
    auto *type = w<QComboBox>("ComboBox_XOver12");
    const int shown = type->currentIndex();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_L})
        QTest::keyClick(type, key);
    // A wheel event of -120, one notch toward the user, is sent straight to the list and must not
    // change the choice.
    QWheelEvent wheel(QPointF(5, 5), type->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(type, &wheel);
    EXPECT_EQ(type->currentIndex(), shown);
}

TEST_F(Factory, CompressorBypassAndMeterLights)
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    GTEST_SKIP() << "this build takes no factory frame off the link (see BuildDifferences)";
#endif
    RecordingClient link;
    factory.goOnline(&link);
    // The limiter bypass frame is command 26, with the path in byte 11 and the new state in byte
    // 12.
    QTest::mouseClick(w<QPushButton>("LimiterBP2"), Qt::LeftButton);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.last()[10], 26);
    EXPECT_EQ(link.last()[11], 1);
    EXPECT_EQ(link.last()[12], 1);
    // Online the click only sends; path 1's controls stay enabled until the echo says otherwise.
    EXPECT_TRUE(w<QWidget>("UpDown_compressor_thresh2")->isEnabled()) << "online: the echo shows";

    factory.goOffline();
    // Path 1's bypass is cleared first, so this click turns it on.
    model.processors.limiterBypass.setBypass(1, 0);
    QTest::mouseClick(w<QPushButton>("LimiterBP2"), Qt::LeftButton);
    // A bypassed limiter disables path 1's up-downs, but neither its threshold edit nor path 0's
    // controls.
    for (const char *name : {"UpDown_compressor_thresh2", "UpDown_compressor__ratio2",
             "UpDown_compressor_attack2", "UpDown_compressor_decay2", "UpDown_compressor_Level2"})
        EXPECT_FALSE(w<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(w<QWidget>("UpDown_compressor_thresh1")->isEnabled());
    EXPECT_TRUE(w<QWidget>("Edit_compressor_Thresh2")->isEnabled());
    EXPECT_EQ(w<QPushButton>("LimiterBP2")->property("face").value<QColor>(), QColor(Qt::red));

    // Command 15: levels and limiting flags of both paths.
    FParameter meters(18, FCmdMeter);
    // Bytes 11 and 13 hold the levels of paths 0 and 1, bytes 12 and 14 their limiting flags. Only
    // path 1 is limiting, so only its light turns red.
    meters.setByte(11, 12);
    meters.setByte(12, 0);
    meters.setByte(13, 30);
    meters.setByte(14, 1);
    receive(frameOf(meters));
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte1")->color(), QColor(Qt::red));
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte0")->color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w<CMeter>("pntmtr_Vol1")->value(), 30);
    // Binding to a cabinet clears them.
    factory.bindAddressAtOpening(1, 4);
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte1")->color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w<CMeter>("pntmtr_Vol1")->value(), 0);
}

TEST_F(Factory, PlotDragKeepsTheHighPassBelowTheLowPass)
{
    factory.show();
    // Path 0's high-pass and low-pass are given type 10 at 100 and 1000 Hz, so both handles are
    // active with a gap between them.
    factory.xoverTypeChosen(0, 0, 10);
    factory.xoverFrequencyStep(0, 0, 100);
    factory.xoverTypeChosen(0, 1, 10);
    factory.xoverFrequencyStep(0, 1, 1000);
    // LPFCurv shows path 0's curve, where blocks 8 and 9 are its high-pass and low-pass handles.
    QTest::mouseClick(w<QPushButton>("LPFCurv"), Qt::LeftButton);
    TFFTDraw *plot = factory.plot();
    const QPoint origin = plot->plotPage().topLeft();
    const QPoint highPass = origin + QPoint(plot->GetBlockXPos(8), plot->GetBlockYPos(8));
    const QPoint lowPass = origin + QPoint(plot->GetBlockXPos(9), plot->GetBlockYPos(9));
    QTest::mousePress(plot, Qt::LeftButton, {}, highPass);
    ASSERT_EQ(factory.heldHandle(), 8);
    // Dragging the high-pass beyond the low-pass is refused, and the frequency stays at its 100 Hz
    // start.
    QTest::mouseMove(plot, lowPass + QPoint(40, 0));
    EXPECT_EQ(model.processors.xover.filter(0, 0).frequency, 100) << "never above the low-pass";
    const QPoint between((highPass.x() + lowPass.x()) / 2, highPass.y());
    // Halfway between the handles the frequency must land strictly between the two crossovers.
    QTest::mouseMove(plot, between);
    const int moved = model.processors.xover.filter(0, 0).frequency;
    EXPECT_GT(moved, 150);
    EXPECT_LT(moved, 1000);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, between);
    // Releasing lets go of the handle (-1), and the frequency edit shows where it stopped.
    EXPECT_EQ(factory.heldHandle(), -1);
    EXPECT_EQ(w<QLineEdit>("Edit_XOver1")->text(), QString::number(moved));
}

// A handle dragged straight up keeps its frequency and takes the new level, in both editors.
TEST_F(Factory, HandleDraggedStraightUpKeepsItsFrequency)
{
    editor.show();
    factory.show();
    QTest::mouseClick(w<QPushButton>("LPFCurv"), Qt::LeftButton);
    for (QWidget *window : std::initializer_list<QWidget *> {&editor, &factory}) {
        const char *name = window->metaObject()->className();
        // Block 4 is band 4 of path 0 in both plots, shown by the controls numbered 5.
        TFFTDraw *plot = window == &editor ? editor.plot() : factory.plot();
        const QPoint handle
            = plot->plotPage().topLeft() + QPoint(plot->GetBlockXPos(4), plot->GetBlockYPos(4));
        auto *freq = window->findChild<QLineEdit *>("Edit_Freq_5");
        auto *gain = window->findChild<QLineEdit *>("Edit_Gain_5");
        const QString hz = freq->text(), db = gain->text();
        QTest::mousePress(plot, Qt::LeftButton, {}, handle);
        // Three moves straight up; the release at the last point must keep the frequency text and
        // change the gain text.
        for (int dy : {10, 20, 30})
            QTest::mouseMove(plot, handle - QPoint(0, dy));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, handle - QPoint(0, 30));
        EXPECT_EQ(freq->text(), hz) << name;
        EXPECT_NE(gain->text(), db) << name;
    }
}

// --- files ----------------------------------------------------------------------------------

TEST_F(Factory, FailedSaveSaysSoAndKeepsThePreviousFile)
{
    // The test writes to a disk it can fill. The first save gives a 159-byte file, and after the
    // disk is full the second save must fail and leave those bytes as they were.
    FullDisk disk;
    const QString name = disk.filePath("cabinet.LFac");
    ASSERT_TRUE(factory.saveFile(name));
    const QByteArray before = fileBytes(name);
    EXPECT_EQ(before.size(), 159);
    factory.pathGainStep(0, 20);
    disk.fill();
    EXPECT_FALSE(factory.saveFile(name));
    EXPECT_EQ(messages.said, QStringList({"Sorry Save err!"}));
    EXPECT_EQ(fileBytes(name), before);
}

TEST_F(Factory, LoadOnlineSendsOneReaddressedSnapshot)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("voicing.LFac");
    // Path 1's gain 99 (-11.0 dB) and path 0 band 4 at 1500 Hz are saved, then path 1 is moved
    // back to 121, so the load has something visible to restore.
    factory.pathGainStep(1, 99);
    factory.eqFrequencyStep(0, 4, 1500);
    ASSERT_TRUE(factory.saveFile(name));
    factory.pathGainStep(1, 121);

    RecordingClient link;
    factory.goOnline(&link);
    model.bindAddress(3, 7, 9);
    ASSERT_TRUE(factory.loadFile(name));
    ASSERT_EQ(link.sent.size(), 1u);
    const protocol::Bytes &f = link.last();
    // The snapshot is 147 bytes, command 28. Line byte 0x30 and device 7 go in bytes 7 and 8, the
    // group in byte 144, and path 1's gain in byte 12.
    ASSERT_EQ(f.size(), 147u);
    EXPECT_EQ(f[10], 28);
    EXPECT_EQ(f[7], 0x30);
    EXPECT_EQ(f[8], 7);
    EXPECT_EQ(f[144], 9);
    EXPECT_EQ(f[12], 99) << "path 1 gain from the file";
    // The assembler passes on only frames it accepts, so one frame out of it shows the snapshot
    // was sealed.
    protocol::FrameAssembler assembler;
    std::vector<protocol::Bytes> frames;
    struct Keep : protocol::FrameReceiver
    {
        std::vector<protocol::Bytes> *out;
        void receiveFrame(protocol::ByteView b) override { out->emplace_back(b.begin(), b.end()); }
    } keep;
    keep.out = &frames;
    assembler.addReceiver(&keep);
    assembler.feed(f);
    EXPECT_EQ(frames.size(), 1u) << "sealed";
    EXPECT_EQ(w<QLineEdit>("Edit_Gain2")->text(), "-11.0dB");
    EXPECT_EQ(w<QLabel>("Labelfile")->text(), name);

    // A damaged file is refused and changes nothing.
    QFile::resize(name, 150);
    factory.pathGainStep(1, 121);
    link.sent.clear();
    EXPECT_FALSE(factory.loadFile(name));
    EXPECT_EQ(messages.said, QStringList({"File err! NO Factory File.."}));
    // The only frame allowed is one with command 20, from the gain step just before the clear. The
    // failed load itself sends nothing.
    EXPECT_TRUE(link.sent.size() <= 1u && (link.sent.empty() || link.last()[10] == 20));
    EXPECT_EQ(model.processors.gain.gain(1), 121);
}

// Offline an undo puts the slot back as it was, so SAVE writes what it wrote before the edit;
// the history names the cabinet the factory settings belong to.
TEST_F(Factory, UndoOfflineChangesWhatSaveWrites)
{
    QTemporaryDir dir;
    auto saved = [&](const QString &name) {
        EXPECT_TRUE(factory.saveFile(dir.filePath(name)));
        return fileBytes(dir.filePath(name));
    };
    unlockFor(1, 3);
    ASSERT_TRUE(factory.isVisible());
    // The undo and redo keys act on the active window, so the factory editor is activated first.
    activate(&factory);
    const QByteArray before = saved("before.LFac");
    enter("Edit_Gain1", "-6");
    QTest::mouseClick(w<QPushButton>("BitBtn_Mute1"), Qt::LeftButton);
    const QByteArray edited = saved("edited.LFac");
    ASSERT_NE(edited, before);

    // Two undos take back the mute and then the gain. The saved file must then equal the first
    // save byte for byte, and the two redos must bring back the edited file.
    undoKey(&factory);
    undoKey(&factory);
    EXPECT_EQ(w<QLineEdit>("Edit_Gain1")->text(), "0.0dB");
    EXPECT_EQ(saved("undone.LFac"), before);
    redoKey(&factory);
    EXPECT_EQ(w<QLineEdit>("Edit_Gain1")->text(), "-6.0dB");
    redoKey(&factory);
    EXPECT_EQ(saved("redone.LFac"), edited);

    // Each history line is prefixed with the cabinet the factory settings belong to.
    QTest::mouseClick(w<QPushButton>("btnHistory"), Qt::LeftButton);
    EXPECT_EQ(historyLines(window.panel()->historyControls().view()),
        (QStringList {"Start", "Factory line 1 cabinet 3: LPF gain -6.0 dB",
            "Factory line 1 cabinet 3: HPF mute on"}));
}

TEST_F(Factory, MutesHandedOverByTheDeviceEditor)
{
    // Path 0 muted and path 1 not, group 6. The mute buttons turn red for muted and cyan
    // otherwise.
    emit editor.pathMutesLoaded(1, 0, 6); // as a settings file the device editor loaded
    EXPECT_EQ(model.processors.mute.mute(0), 1);
    EXPECT_EQ(model.group, 6);
    EXPECT_EQ(w<QPushButton>("BitBtn_Mute0")->property("face").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(
        w<QPushButton>("BitBtn_Mute1")->property("face").value<QColor>(), QColor(0, 255, 255));
    // A value of 2 is stored as 0, as is any value that is not 1. The group is taken again.
    emit editor.pathMutesLoaded(0, 2, 3);
    factory.show();
    EXPECT_EQ(model.processors.mute.mute(0), 0);
    EXPECT_EQ(model.processors.mute.mute(1), 0) << "0-or-1 rule";
    EXPECT_EQ(model.group, 3);
}

// --- against the rig ------------------------------------------------------------------------

namespace {

// The program on the rig's demo installation, the device editor open on cabinet 2 of line 1
// (group target: cabinet 3), optionally with the rig answering late.
struct FactoryOnRig : ::testing::TestWithParam<int>
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    TFactoryLine_Array &factory = *panel.factoryWindow();
    LoopbackRig rig;
    // The cabinet the test's factory frames are addressed to: line byte 0x10, device 3.
    rig::Cabinet *cabinet = nullptr;

    void SetUp() override
    {
        freshSettings();
        // ASSERT_NO_FATAL_FAILURE stops SetUp when a helper's own assertion failed.
        ASSERT_NO_FATAL_FAILURE(startDemoRig(rig, GetParam()));
        cabinet = rig->installation().find(1, 3);
        ASSERT_TRUE(cabinet);
        ASSERT_NO_FATAL_FAILURE(openEditorOnDemoLine(window, rig, rig->port()));
    }
    void TearDown() override
    {
        if (TFactoryPassword *d = passwordDialog())
            d->reject();
    }
    void unlock()
    {
        QTest::mouseClick(editor.findChild<QPushButton *>("CnButton11"), Qt::LeftButton);
        typePassword(kFactoryPassword);
    }
    template<class T> T *w(const QString &name) { return factory.findChild<T *>(name); }
    bool shows(const char *name, const QString &text)
    {
        return spinUntil([&] { return w<QLineEdit>(name)->text() == text; }, 20000);
    }
};

} // namespace

// Each rig test runs with the rig parameter at 0 and at 60.
INSTANTIATE_TEST_SUITE_P(Delay, FactoryOnRig, ::testing::Values(0, 60));

#ifndef COLONNADE_NO_FACTORY_RECEIVER

TEST_P(FactoryOnRig, UnlockRecallsBothPaths)
{
    // The rig's cabinet gets non-default values before unlocking, so each must arrive through the
    // recall answer.
    cabinet->factory->gain.setGain(0, 101);
    cabinet->factory->delay.setDelay(1, 600);
    cabinet->factory->eq.setFrequency(1, 6, 4321);
    cabinet->factory->limiter.setRatio(0, 22);
    cabinet->factory->clipLed.setStep(35);
    unlock();
    ASSERT_TRUE(spinUntil([&] { return rig.count(27) == 1; }, 20000));
    const QByteArray request = rig.with(27).front().frame;
    // The recall request is 14 bytes, addressed to line byte 0x10 and device 3, with the editor's
    // group in byte 11.
    EXPECT_EQ(request.size(), 14);
    EXPECT_EQ(request[7], 0x10);
    EXPECT_EQ(request[8], 3);
    EXPECT_EQ(request[11], factory.model().group);
    // Step 101 reads as -10.0 dB. Path 1 band 6 is control 17. Ratio 22 reads as "Limiter", and
    // clip LED step 35 as 7.5db.
    EXPECT_TRUE(shows("Edit_Gain1", "-10.0dB"));
    EXPECT_TRUE(shows("Edit_Delay2", "12.4800ms"));
    EXPECT_TRUE(shows("Edit_Freq_17", "4321"));
    EXPECT_TRUE(shows("Edit_compressor_ratio1", "Limiter"));
    EXPECT_TRUE(shows("Edit_Clieck", "7.5db"));
}

TEST_P(FactoryOnRig, DragIsPacedAndConfirmedByTheEcho)
{
    unlock();
    ASSERT_TRUE(spinUntil([&] { return rig.count(27) == 1; }, 20000));
    // The wait of the rig delay plus 100 lets the recall answer land before the editing starts.
    spinFor(GetParam() + 100);
    factory.selectPath(1);
    // TimedClient passes frames on to the EQ processor's client and records when each went, so the
    // pacing can be measured.
    TimedClient timed(factory.model().processors.eq.client());
    factory.goOnline(&timed);
    TFFTDraw *plot = factory.plot();
    // Block 14 is path 1 band 4's handle once path 1 is selected.
    const QPoint start
        = plot->plotPage().topLeft() + QPoint(plot->GetBlockXPos(14), plot->GetBlockYPos(14));
    QTest::mousePress(plot, Qt::LeftButton, {}, start);
    ASSERT_EQ(factory.heldHandle(), 14);
    // Twelve moves 8 apart ask for far more frames than the pacing lets out. Every frame after the
    // first must follow the one before by at least 20.
    for (int i = 1; i <= 12; ++i) {
        QTest::mouseMove(plot, start + QPoint(2 * i, -4 * i));
        spinFor(8);
    }
    QTest::mouseRelease(plot, Qt::LeftButton, {}, start + QPoint(24, -48));
    spinFor(100);
    ASSERT_GE(timed.sends.size(), 2u);
    for (std::size_t i = 1; i < timed.sends.size(); ++i)
        EXPECT_GE(timed.sends[i].second - timed.sends[i - 1].second, 20) << "frame " << i;
    const protocol::EqBand &held = factory.model().processors.eq.band(1, 4);
    // The rig's band must end at the model's last value, so the last paced frame is the one that
    // counts. A gain index above 48 means the drag went up.
    ASSERT_TRUE(spinUntil(
        [&] { return cabinet->factory->eq.band(1, 4).gainIndex == held.gainIndex; }, 20000));
    EXPECT_EQ(cabinet->factory->eq.band(1, 4).frequency, held.frequency);
    EXPECT_GT(held.gainIndex, 48);
    EXPECT_TRUE(shows("Edit_Freq_15", QString::number(held.frequency)));
    EXPECT_TRUE(shows("Edit_Gain_15", QString::fromStdString(eqGainText(held.gainIndex))));
}

// A factory edit, then the keys: the rig gets the value from before in one frame, then the
// edited value again, addressed to the edited cabinet, and the factory editor shows each.
// The cases run in order on one cabinet: the LOAD at the end takes back the earlier edits.
TEST_P(FactoryOnRig, EditsUndoneAndRedoneByKeys)
{
    using Value = std::function<int(const FactoryProcessorSet &)>;
    struct Case
    {
        const char *what;
        int command;
        std::function<void()> edit;
        std::function<int(const QByteArray &)> carried; // the value a frame sets
        Value value; // the same value held by a processor set
        std::function<bool(int)> showing; // the factory editor shows that value
    };
    // Builds a check that an edit shows a value in the text `format` gives for it.
    auto text = [this](const char *name, std::string (*format)(int)) {
        return [=, this](int v) {
            return w<QLineEdit>(name)->text() == QString::fromStdString(format(v));
        };
    };
    // Reads one frame byte as unsigned.
    auto byteAt = [](int at) { return [at](const QByteArray &f) { return int(quint8(f[at])); }; };
    QTemporaryDir dir;
    const QString file = dir.filePath("shipped.LFac");
    // The cases run in order on one cabinet. The file saved before them holds the settings as
    // first read, so the final LOAD restores path 1's gain from before the up-down case.
    const Case cases[] = {
        {"limiter threshold typed", FCmdLimiter,
            [&] {
                auto *e = w<QLineEdit>("Edit_compressor_Thresh1");
                e->setFocus();
                e->selectAll();
                QTest::keyClicks(e, "-6");
                QTest::keyClick(e, Qt::Key_Return);
            },
            byteAt(12),
            [](const FactoryProcessorSet &p) { return p.limiter.settings(0).threshold; },
            text("Edit_compressor_Thresh1", thresholdText)},
        {"path gain up-down", FCmdGain, [&] { clickUp(w<QSpinBox>("UpDown_Gain2")); }, byteAt(12),
            [](const FactoryProcessorSet &p) { return p.gain.gain(1); },
            text("Edit_Gain2", pathGainText)},
        {"path mute", protocol::CmdPathMute,
            [&] { QTest::mouseClick(w<QPushButton>("BitBtn_Mute0"), Qt::LeftButton); }, byteAt(12),
            [](const FactoryProcessorSet &p) { return p.mute.mute(0); },
            [&](int v) {
                return w<QPushButton>("BitBtn_Mute0")->property("face").value<QColor>()
                    == (v ? QColor(Qt::red) : QColor(0, 255, 255));
            }},
        {"EQ handle drag", FCmdEQ,
            [&] {
                QTest::mouseClick(w<QPushButton>("LPFCurv"), Qt::LeftButton);
                TFFTDraw *plot = factory.plot();
                const QPoint handle = plot->plotPage().topLeft()
                    + QPoint(plot->GetBlockXPos(4), plot->GetBlockYPos(4));
                QTest::mousePress(plot, Qt::LeftButton, {}, handle);
                for (int dy : {10, 20, 30})
                    QTest::mouseMove(plot, handle - QPoint(0, dy));
                QTest::mouseRelease(plot, Qt::LeftButton, {}, handle - QPoint(0, 30));
            },
            [](const QByteArray &f) { return kMaxFactoryEqGainIndex - quint8(f[17]); },
            [](const FactoryProcessorSet &p) { return p.eq.band(0, 4).gainIndex; },
            text("Edit_Gain_5", eqGainText)},
        {"LOAD of a factory file", FCmdSnapshot, [&] { ASSERT_TRUE(factory.loadFile(file)); },
            byteAt(12), [](const FactoryProcessorSet &p) { return p.gain.gain(1); },
            text("Edit_Gain2", pathGainText)},
    };

    // Step 35 differs from the default, so seeing "7.5db" shows that the cabinet's settings have
    // been read.
    cabinet->factory->clipLed.setStep(35);
    unlock();
    ASSERT_TRUE(shows("Edit_Clieck", "7.5db")) << "the cabinet's settings are read";
    ASSERT_TRUE(factory.saveFile(file));
    // Every frame that changes factory settings, in arrival order.
    auto factoryFrames = [&] {
        std::vector<QByteArray> out;
        for (const LoopbackRig::Arrival &a : rig.received()) {
            // Frames under 11 bytes have no command byte and count as -1. The recall request
            // changes nothing and is left out; the user path mute is counted because the factory
            // mute sends it.
            const int command = a.frame.size() > 10 ? quint8(a.frame[10]) : -1;
            if (command == protocol::CmdPathMute
                || (command >= FCmdGain && command <= FCmdSnapshot && command != FCmdRecall)
                || command == FCmdClipLed)
                out.push_back(a.frame);
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        activate(&factory);
        // The value before the edit is read from the rig's cabinet, and the editor must already
        // show it.
        const int before = c.value(*cabinet->factory);
        ASSERT_TRUE(c.showing(before));
        c.edit();
        const int edited = c.value(factory.model().processors);
        ASSERT_NE(edited, before);
        ASSERT_TRUE(spinUntil(
            [&] { return c.value(*cabinet->factory) == edited && c.showing(edited); }, 20000));
        // The frame count after the edit is the base that the undo and redo are counted from.
        const std::size_t from = factoryFrames().size();

        activate(&factory);
        undoKey(&factory);
        ASSERT_TRUE(spinUntil(
            [&] {
                // The undo must send a new frame that takes the cabinet and the editor back to the
                // earlier value.
                return factoryFrames().size() > from && c.value(*cabinet->factory) == before
                    && c.showing(before);
            },
            20000));
        redoKey(&factory);
        ASSERT_TRUE(spinUntil(
            [&] {
                return factoryFrames().size() > from + 1 && c.value(*cabinet->factory) == edited
                    && c.showing(edited);
            },
            20000));
        const std::vector<QByteArray> all = factoryFrames();
        // Exactly two new frames: one for the undo and one for the redo, each addressed to line
        // byte 0x10 and device 3.
        ASSERT_EQ(all.size(), from + 2) << "one frame per key, nothing in between";
        const int expected[] = {before, edited};
        for (std::size_t i = 0; i < 2; ++i) {
            const QByteArray &f = all[from + i];
            EXPECT_EQ(quint8(f[10]), c.command) << "frame " << i;
            EXPECT_EQ(c.carried(f), expected[i]) << "frame " << i;
            EXPECT_EQ(quint8(f[7]), 0x10) << "frame " << i;
            EXPECT_EQ(quint8(f[8]), 3) << "frame " << i;
        }
    }
}

TEST_P(FactoryOnRig, SaveThenLoadRoundTripsTheCabinet)
{
    cabinet->factory->gain.setGain(1, 77);
    cabinet->factory->xover.setTypeIndex(0, 1, 20);
    cabinet->factory->xover.setFrequency(0, 1, 2500);
    cabinet->factory->limiter.setThreshold(1, 40);
    unlock();
    ASSERT_TRUE(shows("Edit_Gain2", "-22.0dB"));
    QTemporaryDir dir;
    // A name without an extension is saved with ".LFac" added.
    const QString name = dir.filePath("voicing");
    ASSERT_TRUE(factory.saveFile(name));
    EXPECT_TRUE(QFile::exists(name + ".LFac"));

    *cabinet->factory = FactoryProcessorSet {}; // the cabinet forgets its voicing
    // The count of snapshot frames (28) before the load is the base for exactly one more.
    const int writes = rig.count(28);
    ASSERT_TRUE(factory.loadFile(name + ".LFac"));
    ASSERT_TRUE(spinUntil([&] { return rig.count(28) == writes + 1; }, 20000));
    // The extra wait would catch a second snapshot sent after the first.
    spinFor(50);
    EXPECT_EQ(rig.count(28), writes + 1) << "exactly one snapshot";
    // Step 77 was read back as -22.0 dB before saving; the load must put it and the other values
    // back on the reset cabinet.
    EXPECT_EQ(cabinet->factory->gain.gain(1), 77);
    EXPECT_EQ(cabinet->factory->xover.filter(0, 1).typeIndex, 20);
    EXPECT_EQ(cabinet->factory->xover.filter(0, 1).frequency, 2500);
    EXPECT_EQ(cabinet->factory->limiter.settings(1).threshold, 40);
    EXPECT_TRUE(messages.said.isEmpty());
}

#endif

// Each build: what reaches the factory editor and where its frames go after a group change.
TEST_P(FactoryOnRig, BuildDifferences)
{
    cabinet->factory->gain.setGain(0, 101);
    unlock();
    ASSERT_TRUE(spinUntil([&] { return rig.count(27) == 1; }, 20000));
    // The group assignment comes only after the recall has settled, and the factory editor's
    // polarity frame (25) goes out only after the assignment.
    spinFor(GetParam() + 200);
    panel.groupAssign(1, 2, 7);
    spinFor(GetParam() + 100);
    QTest::mouseClick(w<QPushButton>("BitBtn_INA_0"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rig.count(25) == 1; }, 20000));
    const QByteArray polarity = rig.with(25).front().frame;
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    // This build's editor never sees the recall answer and keeps 0.0 dB. Its frame goes to the
    // address taken at opening, which is zero for the line while offline, with device 1.
    EXPECT_EQ(w<QLineEdit>("Edit_Gain1")->text(), "0.0dB") << "no recall reply reaches it";
    EXPECT_EQ(polarity[7], 0) << "the address set at opening (none online)";
    EXPECT_EQ(polarity[8], 1);
#else
    // The full build shows the recalled -10.0 dB. After the assignment it addresses cabinet 2 on
    // line byte 0x10, with group 7 in byte 13.
    EXPECT_EQ(w<QLineEdit>("Edit_Gain1")->text(), "-10.0dB");
    EXPECT_EQ(polarity[7], 0x10);
    EXPECT_EQ(polarity[8], 2);
    EXPECT_EQ(polarity[13], 7);
#endif
}

TEST_F(Factory, SavedFilesAreSealedAndADamagedOneIsAskedAbout)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("voicing.LFac");
    // A wrong check byte left in the slot must not reach the file: saving seals the frame anew.
    model.currentSlot().setByte(145, 0x5A); // a stale check byte in the slot
    ASSERT_TRUE(factory.saveFile(name));
    const QByteArray saved = fileBytes(name);
    ASSERT_EQ(saved.size(), 159);
    // The first 147 bytes of the 159-byte file form a sealed snapshot frame.
    EXPECT_TRUE(protocol::isSealed(
        protocol::ByteView(reinterpret_cast<const protocol::Byte *>(saved.constData()), 147)));
    RecordingClient link;
    factory.goOnline(&link);
    ASSERT_TRUE(factory.loadFile(name));
    EXPECT_TRUE(messages.said.isEmpty()) << "a sealed file loads without a question";
    ASSERT_EQ(link.sent.size(), 1u);

    // One payload bit flipped: path 1's gain step.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Bit 2 of byte 12, path 1's gain, is flipped, so the check no longer matches.
    f.seek(12);
    f.write(QByteArray(1, char(saved[12] ^ 0x04)));
    f.close();
    const int gain = model.processors.gain.gain(1);
    link.sent.clear();
    // The question is asked and the answer given by Messages leaves the load refused: nothing is
    // sent and the gain keeps its value.
    EXPECT_FALSE(factory.loadFile(name));
    EXPECT_EQ(messages.said,
        QStringList({"The check byte of " + name
            + " does not match its contents: it may be damaged. Load it "
              "anyway?"}));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(model.processors.gain.gain(1), gain);
}

// A factory paste online overwrites every factory setting of the target, so it goes only with
// settings read from the source cabinet. The second build reads none: it sends nothing and
// says why. The full build refuses while the source's answer is still to come.
TEST_P(FactoryOnRig, OnlineFactoryPasteGoesOnlyWithTheSourcesSettings)
{
    // Every question is answered OK, so only the program's own refusals can stop the paste.
    platform::setMessageHook([this](platform::MessageKind, const QString &t) {
        messages.said << t;
        return true; // OK to every question
    });
    FactoryProcessorSet &source = *rig->installation().find(1, 1)->factory;
    source.gain.setGain(0, 125);
    // Values no control can show, which must not be passed on.
    source.clipLed.setStep(255);
    source.eq.setType(1, 4, 255);
    source.xover.setTypeIndex(0, protocol::CrossoverBank::kLowPass, protocol::crossoverIndex(255));
    rig::Cabinet *target = rig->installation().find(1, 0);
    ASSERT_TRUE(target);
    auto settingsOf = [](rig::Cabinet *c) {
        FPresetParameter s;
        captureFactorySnapshot(s, *c->factory);
        // Holds the first kLength bytes of a snapshot of a cabinet's factory settings, to compare
        // the target before and after.
        return QByteArray(reinterpret_cast<const char *>(s.data()), FPresetParameter::kLength);
    };
    const QByteArray targetBefore = settingsOf(target);
    auto pasteOntoTarget = [&] {
        messages.said.clear();
        // A click on the target's face in the panel pastes onto it.
        QTest::mouseClick(panel.frame(1, 0)->face(), Qt::LeftButton);
        // Polls of the device editor go on; two more mark that anything sent before them
        // has reached the rig.
        const int polls = rig.count(protocol::CmdStatus);
        EXPECT_TRUE(spinUntil([&] { return rig.count(protocol::CmdStatus) >= polls + 2; }, 20000));
    };
    panel.setContext(1, 1);
    panel.copyFactorySetting();
    // Pasted at once, before the source's answer can have arrived: one message and no snapshot
    // frame.
    pasteOntoTarget(); // before the source's answer can have been read
    EXPECT_EQ(messages.said.size(), 1);
    EXPECT_FALSE(messages.said.value(0).startsWith("Are you sure to copy to this Device"));
    EXPECT_EQ(rig.count(FCmdSnapshot), 0);
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    EXPECT_TRUE(messages.said.value(0).contains("does not read a cabinet's factory settings"));
    // The source's answer reaches the program, though not this build's factory editor.
    auto answered = [&] {
        // Flushing first makes the log hold every frame received so far before its rows are
        // searched.
        traffic::TrafficLog *log = window.trafficLog();
        log->flush();
        for (int r = 0; r < log->rowCount(); ++r) {
            const traffic::Record &rec = log->at(r);
            if (rec.direction == traffic::Direction::Received && rec.bytes.size() > 10
                && quint8(rec.bytes[10]) == FCmdRecall)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(spinUntil(answered, 20000));
    pasteOntoTarget();
    EXPECT_EQ(messages.said.size(), 1);
    EXPECT_TRUE(messages.said.value(0).contains("does not read a cabinet's factory settings"));
    EXPECT_EQ(rig.count(FCmdSnapshot), 0);
    EXPECT_EQ(settingsOf(target), targetBefore) << "the target's factory settings are untouched";
    EXPECT_FALSE(messages.said.contains("Copy successfully"));
#else
    EXPECT_TRUE(messages.said.value(0).contains("have not been read"));
    // The factory editor shows the source's 125 only once its answer has been read; the second
    // paste is made after that.
    ASSERT_TRUE(spinUntil([&] { return factory.model().processors.gain.gain(0) == 125; }, 20000));
    pasteOntoTarget();
    EXPECT_EQ(messages.said.value(0),
        "Are you sure to copy to this Device\n\nFactory settings of cabinet 1 on line 1 "
        "overwrite those of cabinet 0 on line 1.");
    // The confirmed paste sends exactly one snapshot, and the target takes the source's gain.
    EXPECT_TRUE(spinUntil([&] { return target->factory->gain.gain(0) == 125; }, 20000));
    ASSERT_EQ(rig.count(FCmdSnapshot), 1);
    const QByteArray sent = rig.with(FCmdSnapshot).front().frame;
    // Byte 143 is the clip LED and is held at kMaxStep. Offset 91 (path 1's EQ start at 67 plus 6
    // × 4) is band 4's type, sent as 3 (High). Byte 115 is path 0's low-pass type, sent as the
    // last crossover type.
    EXPECT_EQ(quint8(sent[143]), ClickLedProcessor::kMaxStep) << "clip LED as shown";
    EXPECT_EQ(quint8(sent[19 + 48 + 6 * 4]), 3) << "EQ type as shown (High)";
    EXPECT_EQ(quint8(sent[115]), protocol::crossoverCode(protocol::kCrossoverTypeCount - 1))
        << "crossover type as shown";
#endif
}
