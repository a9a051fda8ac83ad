// The two update forms as the operator uses them, against the rig on loopback.
#include "app/main_window.h"
#include "centre/control_centre.h"
#include "editor/line_array_editor.h"
#include "events/event_log.h"
#include "firmware/firmware_form.h"
#include "panel/line_array_panel.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Looks a child widget up by object name; a missing one is reported with its name, the test
// carries on, and the null pointer is returned.
template<class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Each 1024-byte segment of this pattern differs: 13 × 1024 = 13312 is a multiple of 256, so 13·i
// alone would repeat every segment, and the i / 1024 term shifts each segment's bytes by one.
QByteArray pattern(int size)
{
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + i / 1024) & 0xFF);
    return b;
}

// Writes the bytes to a file in the temporary directory and returns its full path; the QFile
// closes when it goes out of scope.
QString writeFile(QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// Replaces the file dialog with a chooser that returns path, then clicks the form's open button;
// an empty path acts as a cancelled dialog.
void choose(FirmwareForm &form, const QString &path)
{
    form.setFileChooser([path](QWidget *, const QString &) { return path; });
    // The control centre form names its open button differently from the cabinet form.
    QTest::mouseClick(form.findChild<QPushButton *>(
                          form.objectName() == "TCenterForm" ? "btnOpenBtn" : "firmwareOpenBtn"),
        Qt::LeftButton);
}

void click(QWidget &w, const char *name)
{
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

QString memoText(QWidget &w, const char *name)
{
    return child<QPlainTextEdit>(w, name)->toPlainText();
}

// The dialogue's waits, shortened so a 101-segment transfer takes a moment.
constexpr firmware::FirmwareDialogue::Timing kFast {
    .blockRequestMs = 50, .segmentSpacingMs = 10, .reenumerateDelayMs = 50};

struct FirmwareOnRig : ::testing::Test
{
    LoopbackRig rig;
    Messages messages;
    QTemporaryDir dir;
    std::unique_ptr<TLineArrayEditor> w;

    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        // Keeps the rig's restart delay at 200 ms so the steps after a transfer come within the
        // waits below.
        rig->peer().setRestartDelayMs(200);
        w = std::make_unique<TLineArrayEditor>();
        // Both forms get the fast timing before anything opens, so whichever one a test uses paces
        // segments 10 ms apart.
        for (FirmwareForm *form : {static_cast<FirmwareForm *>(w->panel()->firmwareForm()),
                 static_cast<FirmwareForm *>(w->centreForm())})
            form->dialogue().setTiming(kFast);
        w->show();
        w->connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return w->lastDeviceId(1) == 5; }, 20000));
    }
    TMainForm &cabinetForm() { return *w->panel()->firmwareForm(); }
    // "Fireware Updata" from the device menu of (line, device).
    void openCabinetForm(int line, int device)
    {
        // The context decides which (line, device) the menu actions act on; every action with the
        // menu text is triggered.
        w->panel()->setContext(line, device);
        QMenu *menu = w->panel()->findChild<QMenu *>("DeviceMenu");
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text() == "Fireware Updata")
                a->trigger();
        ASSERT_TRUE(cabinetForm().isVisible());
        // Segment times are measured from here on.
        watchSegments(cabinetForm());
    }
    // Where each segment was handed to the system (written and flushed on the socket), for
    // every form: the rig reads on the same loaded machine, so its arrival times jitter.
    std::vector<qint64> segmentsOut;
    QElapsedTimer clock;
    void watchSegments(FirmwareForm &form)
    {
        clock.start();
        QObject::connect(&form.dialogue(), &firmware::FirmwareDialogue::segmentSent,
            [this](int) { segmentsOut.push_back(clock.nsecsElapsed()); });
    }
    // Each segment left at least the spacing after the one before, and the rig got them all.
    void expectPacedSegments(std::size_t count)
    {
        // Both sides must agree on the count: segments the dialogue reported sent and frames with
        // command 240 the rig received.
        ASSERT_EQ(segmentsOut.size(), count);
        EXPECT_EQ(rig.with(240).size(), count);
        // 10 ms in nanoseconds: 10 × 1,000,000 = 10,000,000.
        constexpr qint64 spacingNs = qint64(kFast.segmentSpacingMs) * 1'000'000;
        for (std::size_t i = 1; i < segmentsOut.size(); ++i)
            EXPECT_GE(segmentsOut[i] - segmentsOut[i - 1], spacingNs) << "segment " << i;
    }
    void expectImage(int line, int id, const QByteArray &file)
    {
        const rig::FirmwareSession *fw = rig->peer().firmware(line, id);
        ASSERT_TRUE(fw && fw->complete);
        // One segment per started 1024 bytes plus one, so an exact multiple still gets a segment
        // of zeros: 102400 bytes give 101, 102417 give 101, 5000 give 5.
        const int count = int(file.size() / 1024 + 1);
        ASSERT_EQ(fw->image.size(), std::size_t(count) * 1024);
        QByteArray padded = file;
        // The file is padded with zeros to the whole segments the rig holds before comparing byte
        // for byte.
        padded.append(QByteArray(count * 1024 - file.size(), 0));
        // Bytes are compared as unsigned so values above 127 match.
        EXPECT_TRUE(std::equal(padded.begin(), padded.end(), fw->image.begin(),
            [](char a, unsigned char b) { return (unsigned char)a == b; }));
    }
    // Used as a wait condition: true once the rig holds a complete image for that (line, id).
    bool transferDone(int line, int id)
    {
        const rig::FirmwareSession *fw = rig->peer().firmware(line, id);
        return fw && fw->complete;
    }
};

} // namespace

// Forms built on their own, with no link, to check names, texts and sizes.
TEST(FirmwareForms, LayoutAndTexts)
{
    TMainForm cab;
    TCenterForm centre;
    cab.setTarget(0x20, 3);
    cab.show();
    centre.show();
    EXPECT_EQ(cab.windowTitle(), "Firmware");
    EXPECT_EQ(centre.windowTitle(), "ControlCenterUpdate  Ver 1.0.0");
    // Both forms must have these children; child reports any that is missing.
    for (const char *name : {"xled", "progres", "programBTN", "rdpaneL", "fileMemo"}) {
        child<QWidget>(cab, name);
        child<QWidget>(centre, name);
    }
    EXPECT_EQ(child<QPushButton>(cab, "firmwareOpenBtn")->text(), "Fimware Browser");
    for (QPushButton *b : {child<QPushButton>(centre, "btnOpenBtn"),
             child<QPushButton>(cab, "firmwareOpenBtn"), child<QPushButton>(cab, "programBTN")}) {
        // A button at least as wide as its size hint shows its whole text.
        EXPECT_GE(b->width(), b->sizeHint().width()) << "the whole text shows";
        EXPECT_GE(b->width(), 115);
    }
    EXPECT_EQ(child<QPushButton>(centre, "btnOpenBtn")->height(), 40);
    // Only the centre form lets the operator pick the mode, and it starts in bad-ROM mode.
    EXPECT_FALSE(child<QRadioButton>(cab, "rbNormal")->isVisible());
    EXPECT_TRUE(child<QRadioButton>(centre, "rbNormal")->isVisible());
    EXPECT_TRUE(child<QRadioButton>(centre, "rbBadRom")->isChecked());
    EXPECT_FALSE(child<QWidget>(cab, "memReceive")->isVisible());
    EXPECT_NE(cab.findChild<QWidget *>("recever"), nullptr);
    EXPECT_EQ(centre.findChild<QWidget *>("recever"), nullptr);
    EXPECT_EQ(memoText(cab, "fileMemo"), "onLineUpdate id is : 3  line ID : 32");
    EXPECT_TRUE(memoText(centre, "fileMemo").isEmpty());

    // Choosing normal mode sets mode 0 and writes both click lines to the receive memo.
    QTest::mouseClick(child<QRadioButton>(centre, "rbNormal"), Qt::LeftButton);
    EXPECT_EQ(centre.dialogue().mode(), 0);
    EXPECT_TRUE(
        memoText(centre, "memReceive").contains("Clicked tag is :0\nagain Clicked tag is :0"));
}

// Every frame of the link is logged, shown or not; the diagnostic memos never grow past 300
// lines.
TEST(FirmwareForms, DiagnosticMemosStayBounded)
{
    // Frames go straight into the dialogue, so no link is needed; Parameter(20, 31) is a 20-byte
    // frame with command 31, hence the length byte 14 (0x14 = 20) in the expected text.
    TMainForm form;
    protocol::Parameter status(20, 31);
    status.seal();
    for (int i = 0; i < 1000; ++i)
        form.dialogue().receiveFrame(status.bytes());
    auto *memo = form.findChild<QPlainTextEdit *>("memReceive");
    EXPECT_GT(memo->blockCount(), 1);
    // A thousand frames would far outgrow the memo if nothing were trimmed.
    EXPECT_LE(memo->blockCount(), FirmwareForm::kMemoLines + 1);
    // All lines are alike, so this checks the format of a logged frame, not which lines were
    // dropped.
    EXPECT_TRUE(memo->toPlainText().startsWith(" receive---- :01 20 03 00 14 00 02"));
}

// Each refused path must show exactly one message and leave nothing loaded; then a good file loads
// and a cancel unloads it again.
TEST(FirmwareForms, RefusedAndCancelledFilesLeaveNothingLoaded)
{
    Messages messages;
    QTemporaryDir dir;
    TMainForm form;
    form.show();
    struct Case
    {
        QString path;
        QString says;
    };
    const Case cases[] = {
        {writeFile(dir, "empty.LMCU", {}), "The firmware file is empty."},
        {writeFile(dir, "big.LMCU", QByteArray(255 * 1024, 'x')),
            "The firmware file is too large: at most 261119 bytes can be sent."},
        {dir.path(), "This is not a firmware file."},
        {dir.filePath("gone.LMCU"), "The firmware file cannot be read."},
    };
    for (const Case &c : cases) {
        messages.said.clear();
        choose(form, c.path);
        EXPECT_EQ(messages.said, QStringList {c.says});
        EXPECT_FALSE(form.dialogue().loaded());
    }
    choose(form, writeFile(dir, "good.LMCU", pattern(2048)));
    EXPECT_TRUE(form.dialogue().loaded());
    // 2048 bytes give 2048 / 1024 + 1 = 3 segments, which also becomes the gauge maximum.
    EXPECT_TRUE(memoText(form, "memReceive").contains("file data len is :2048\nclen is :3"));
    EXPECT_EQ(form.findChild<QProgressBar *>("progres")->maximum(), 3);
    choose(form, {}); // cancelled
    // A cancel unloads the earlier good file rather than keeping it.
    EXPECT_FALSE(form.dialogue().loaded());
    EXPECT_FALSE(form.findChild<QProgressBar *>("progres")->isTextVisible());
    messages.said.clear();
    click(form, "programBTN");
    // Program without a file only asks for one, and the mode panel stays disabled.
    EXPECT_EQ(messages.said, QStringList {"Please Input File!!"});
    EXPECT_FALSE(child<QWidget>(form, "rdpaneL")->isEnabled());
}

// A 100 KB file in normal mode, from the device menu through the transfer, restart and
// re-enumeration, until the polls return when the form closes.
TEST_F(FirmwareOnRig, CabinetNormalModeEndToEnd)
{
    const QByteArray file = pattern(100 * 1024);
    openCabinetForm(1, 2);
    TMainForm &form = cabinetForm();
    EXPECT_FALSE(w->panel()->pollingEnabled()) << "the online check rests during the update";
    EXPECT_FALSE(w->centre().statusPolling());
    EXPECT_TRUE(form.linkLampLit());
    EXPECT_EQ(form.dialogue().mode(), 0);
    choose(form, writeFile(dir, "cab.LMCU", file));
    click(form, "programBTN");
    // A start frame (command 238) reaching the rig once shows Program took effect.
    EXPECT_TRUE(spinUntil([&] { return rig.count(238) == 1; }));

    // The label names the segment the gauge shows, whenever one looks.
    auto *label = form.findChild<QLabel *>("lblTransfer");
    auto *gauge = form.findChild<QProgressBar *>("progres");
    QStringList disagreements;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Whenever the gauge has moved, the label must name the same segment; mismatches are
            // gathered instead of failing at once, and the wait ends after 20 segments have
            // arrived.
            const QString expected = QStringLiteral("Segment %1 of 101,").arg(gauge->value());
            if (gauge->value() > 0 && !label->text().startsWith(expected))
                disagreements << label->text() + " / gauge " + QString::number(gauge->value());
            return rig.count(240) >= 20;
        },
        20000));
    EXPECT_EQ(disagreements.join("; ").toStdString(), "");
    EXPECT_TRUE(label->text().contains("s left"));
    EXPECT_GT(gauge->value(), 0);

    // 101 segments 10 ms apart plus the rig's replies; the long limit allows for a loaded machine.
    ASSERT_TRUE(spinUntil([&] { return transferDone(1, 2); }, 120000));
    expectImage(1, 2, file);
    expectPacedSegments(101);
    ASSERT_TRUE(spinUntil([&] { return form.loadwait()->isVisible(); }));
    EXPECT_EQ(form.loadwait()->windowTitle(), "Loadwait");
    // The gauge ends on the segment count.
    EXPECT_EQ(form.findChild<QProgressBar *>("progres")->value(), 101);

    // The cabinet restarts, reports, and asks to be enumerated again.
    ASSERT_TRUE(spinUntil(
        [&] {
            return memoText(form, "fileMemo").contains("has finished to update firmware sucessly");
        },
        20000));
    // Enumeration frames (command 12) are counted before waiting, so only one sent after the
    // finish makes the count rise.
    const int enumerations = rig.count(12);
    ASSERT_TRUE(spinUntil([&] { return rig.count(12) > enumerations; }, 20000));

    const int onlineChecks = rig.count(36);
    w->panel()->setOnlineCheckInterval(100); // so the first check after the update comes soon
    form.close();
    // Closing sends one frame with command 224, unloads the file and turns both polls back on.
    ASSERT_TRUE(spinUntil([&] { return rig.count(224) == 1; }));
    EXPECT_FALSE(form.dialogue().loaded());
    EXPECT_TRUE(w->panel()->pollingEnabled());
    EXPECT_TRUE(w->centre().statusPolling());
    EXPECT_TRUE(spinUntil([&] { return rig.count(36) > onlineChecks; }, 20000))
        << "the panel polls again";
}

// While the form is open nothing polls: not during the transfer, and not after the cabinet
// has restarted and been enumerated again; both polls come back when the form closes.
TEST_F(FirmwareOnRig, NoPollsWhileTheFormIsOpenAcrossAnUpdate)
{
    // With a 200 ms check period, the one-second wait below spans about five checks.
    w->panel()->setOnlineCheckInterval(200);
    int enumerationReplies = 0;
    QObject counting; // ends the counting with the test
    // Counts incoming frames longer than 10 bytes whose byte 10 is 12; the bool adds 0 or 1.
    QObject::connect(&w->link(), &ControlCentreLink::frameReceived, &counting,
        [&](const QByteArray &f) { enumerationReplies += f.size() > 10 && f[10] == 12; });
    openCabinetForm(1, 2);
    TMainForm &form = cabinetForm();
    choose(form, writeFile(dir, "cab.LMCU", pattern(3 * 1024)));
    click(form, "programBTN");
    // Everything written before the start frame has reached the rig once the start has.
    ASSERT_TRUE(spinUntil([&] { return rig.count(238) == 1; }));
    // Poll (31) and check (36) counts are fixed from here; any later rise means one went out while
    // the form was open.
    const int polls = rig.count(31), checks = rig.count(36);
    ASSERT_TRUE(spinUntil([&] { return transferDone(1, 2); }, 60000));
    ASSERT_TRUE(spinUntil(
        [&] {
            return memoText(form, "fileMemo").contains("has finished to update firmware sucessly");
        },
        20000));
    const int replies = enumerationReplies;
    ASSERT_TRUE(spinUntil([&] { return enumerationReplies > replies; }, 20000))
        << "the cabinet asked to be enumerated again";
    spinFor(1000); // several online-check and status-poll periods
    EXPECT_EQ(rig.count(31), polls);
    EXPECT_EQ(rig.count(36), checks);

    form.close();
    // Both kinds rise again once the form has closed.
    EXPECT_TRUE(spinUntil([&] { return rig.count(36) > checks && rig.count(31) > polls; }))
        << "both polls come back";
}

// A target that stops asking is told in words once no request has come for 12 s; the form
// keeps waiting.
TEST_F(FirmwareOnRig, AStalledTargetIsToldInWords)
{
    // The rig stops asking for segments after the third.
    rig->installation().faults.firmwareStallAfter = 3;
    openCabinetForm(1, 2);
    TMainForm &form = cabinetForm();
    qint64 now = 0;
    // A hand-driven clock, so the 12-second stall is reached by moving now instead of waiting.
    form.dialogue().setClock([&now] { return now; });
    choose(form, writeFile(dir, "cab.LMCU", pattern(20 * 1024)));
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil([&] { return rig.count(240) == 3; }, 20000));
    auto *label = form.findChild<QLabel *>("lblTransfer");
    ASSERT_TRUE(spinUntil([&] { return label->text().startsWith("Segment 3 of 21,"); }));
    // One millisecond short of the stall time, and after more than one stall check, the label must
    // still show the segment.
    now += firmware::FirmwareDialogue::kStallMs - 1;
    spinFor(firmware::FirmwareDialogue::kStallCheckMs + 300);
    EXPECT_TRUE(label->text().startsWith("Segment 3 of 21,")) << label->text().toStdString();
    // Reaching kStallMs exactly is enough for the stall words.
    now += 1;
    EXPECT_TRUE(spinUntil([&] {
        return label->text() == "Waiting for the cabinet: no request for 12 s";
    })) << label->text().toStdString();
    EXPECT_GE(label->width(), label->sizeHint().width()) << "the whole text shows";
    EXPECT_TRUE(form.isVisible());
    // Waiting sends nothing more.
    EXPECT_EQ(rig.count(240), 3);
    form.close();
    EXPECT_TRUE(spinUntil([&] { return rig.count(224) == 1; }));
}

// A cabinet that reports finished after its first segment: the process log keeps the
// cabinet's words, the line under the gauge says what was sent.
TEST_F(FirmwareOnRig, AFinishBeforeEverySegmentIsShownIncomplete)
{
    // The rig reports finished after the first segment.
    rig->installation().faults.firmwareFinishEarly = true;
    openCabinetForm(1, 2);
    TMainForm &form = cabinetForm();
    // 4100 / 1024 = 4, plus one, gives five segments.
    choose(form, writeFile(dir, "cab.LMCU", pattern(4 * 1024 + 4))); // five segments
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil(
        [&] {
            return memoText(form, "fileMemo").contains("has finished to update firmware sucessly");
        },
        20000));
    EXPECT_EQ(form.findChild<QLabel *>("lblTransfer")->text(),
        "The update is incomplete: 1 of 5 segments were sent.");
    EXPECT_EQ(rig.count(240), 1);
    QStringList told;
    // Only firmware events are collected from the editor's event log.
    for (const events::Event &e : w->eventLog().events())
        if (e.kind == events::Kind::Firmware)
            told << e.words;
    EXPECT_EQ(told.join(" | "),
        "cabinet firmware update started | cabinet firmware update incomplete: 1 of 5 segments");
    form.close();
}

TEST_F(FirmwareOnRig, CabinetBadRomModeEndToEnd)
{
    const QByteArray file = pattern(100 * 1024 + 17);
    openCabinetForm(1, 5); // the demo's bad-ROM cabinet
    TMainForm &form = cabinetForm();
    // This cabinet's form opens in bad-ROM mode (1) without the operator choosing it.
    EXPECT_EQ(form.dialogue().mode(), 1);
    choose(form, writeFile(dir, "bad.LMCU", file));
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil([&] { return transferDone(1, 5); }, 120000));
    EXPECT_EQ(rig.count(238), 0) << "bad-ROM mode sends no start frame";
    expectImage(1, 5, file);
    expectPacedSegments(101);
    EXPECT_TRUE(spinUntil([&] { return form.loadwait()->isVisible(); }));
    form.close();
    EXPECT_TRUE(spinUntil([&] { return rig.count(224) == 1; }));
}

TEST_F(FirmwareOnRig, ControlCentreUpdateEndToEnd)
{
    const QByteArray file = pattern(5000);
    // The control centre update starts from the editor's own button, not a device menu.
    QPushButton *button = child<QPushButton>(*w, "btnCenter");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    TCenterForm &form = *w->centreForm();
    ASSERT_TRUE(form.isVisible());
    watchSegments(form);
    EXPECT_FALSE(w->panel()->pollingEnabled());
    choose(form, writeFile(dir, "centre.bin", file));
    // Normal mode is chosen after the file, so the start frame below is sent.
    QTest::mouseClick(child<QRadioButton>(form, "rbNormal"), Qt::LeftButton);
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil([&] { return transferDone(0, 0); }, 60000));
    ASSERT_FALSE(rig.with(236).empty());
    // The first frame with command 236 is the centre's start frame, byte for byte.
    EXPECT_EQ(rig.with(236)[0].frame, QByteArray::fromHex("01200300 0D000200 0000EC81 40"));
    expectImage(0, 0, file);
    // 5000 / 1024 = 4, plus one: five segments.
    expectPacedSegments(5);
    EXPECT_TRUE(spinUntil([&] { return form.loadwait()->isVisible(); }));
    form.close();
    EXPECT_TRUE(spinUntil([&] { return rig.count(224) == 1; }));
    EXPECT_TRUE(w->panel()->pollingEnabled());
}

TEST_F(FirmwareOnRig, LinkLossMidTransferStopsAndProgramStartsAgain)
{
    openCabinetForm(1, 2);
    TMainForm &form = cabinetForm();
    choose(form, writeFile(dir, "cab.LMCU", pattern(20 * 1024)));
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil([&] { return rig.count(240) >= 2; }, 20000));
    // The link drops after at least two segments have gone out.
    w->link().disconnectLink();
    ASSERT_TRUE(spinUntil([&] { return !form.linkLampLit(); }));
    // The rig drops its client once it has read the stream to its end, so every segment
    // written before the link went down has arrived by then.
    ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
    // Taken after the rig has read everything, so any later rise would be a new send.
    const int sent = rig.count(240);
    spinFor(400);
    EXPECT_EQ(rig.count(240), sent) << "nothing more goes out";
    EXPECT_TRUE(memoText(form, "fileMemo").contains("The link is down: the update stopped."));

    w->connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return form.linkLampLit(); }));
    // Program after reconnecting starts the transfer again and it runs to completion.
    click(form, "programBTN");
    ASSERT_TRUE(spinUntil([&] { return transferDone(1, 2); }, 60000));
}
