// The "Tune" page of Predict against the rig (0 and 40 ms answer delay): Compute shows a plan;
// Send puts it into the cabinets (read on the rig's side) and says "verified"; the installation
// log records the send; a cabinet that keeps its own gain is named as differing; Undo returns
// every cabinet to what it held before.
#include "app/main_window.h"
#include "centre/control_centre.h"
#include "platform/platform.h"
#include "predict_view/predict_window.h"
#include "predict_view/tune_page.h"
#include "protocol/commands.h"
#include "rig/rig_server.h"
#include "support/find_child.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What one cabinet holds of what a plan may change, read at the rig.
struct Held
{
    int gain = 0;
    std::vector<std::array<int, 3>> eq; // frequency, gain index, Q index per band
    bool operator==(const Held &) const = default;
};

class TunePageOnRig : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        platform::setMessageHook([](platform::MessageKind, const QString &) { return false; });
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        ASSERT_TRUE(rig.start(std::move(in)));
        // Line A louder than the rest: the plan has something to change.
        for (int id = 0; id < 6; ++id)
            cabinet(1, id).user->gain.setGain(0, 61);
        w.resize(1366, 720);
        w.show();
        w.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] {
            return w.link().isConnected()
                && int(w.centre().presentCabinets().size())
                == answeringCabinets(rig->installation());
        }));
        w.centre().layOutAsReported();
        child<QPushButton>(w, "btnPredict")->click();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PredictWindow *>(top); p && p->isVisible())
                predict = p;
        ASSERT_TRUE(predict);
        child<QPushButton>(*predict, "btn_Tune")->click();
        page = predict->tunePage();
        ASSERT_TRUE(page->isVisible());
        ASSERT_TRUE(spinUntil([&] {
            return int(page->model().scene().cabinets.size())
                >= answeringCabinets(rig->installation());
        }));
    }
    void TearDown() override { platform::setMessageHook({}); }

    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    Held held(int line, int id)
    {
        Held h;
        const rig::Cabinet &c = cabinet(line, id);
        h.gain = c.user->gain.gain(0);
        for (int b = 0; b < 8; ++b) {
            const auto &band = c.user->eq.band(0, b);
            h.eq.push_back({band.frequency, band.gainIndex, band.qIndex});
        }
        return h;
    }
    std::map<std::pair<int, int>, Held> everyCabinet()
    {
        std::map<std::pair<int, int>, Held> out;
        for (const auto &c : rig->installation().cabinets())
            out[{c->line, c->id}] = held(c->line, c->id);
        return out;
    }
    // A picture for the manual, when asked for: the page alone at each size.
    void shoot(const QString &name, std::initializer_list<QSize> sizes)
    {
        const QString folder = qEnvironmentVariable("COLONNADE_SHOT_DIR");
        if (folder.isEmpty())
            return;
        for (QSize size : sizes) {
            page->resize(size);
            QApplication::processEvents();
            page->grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size.width()));
        }
    }
    QString text(const char *name) { return child<QLabel>(*page, name)->text(); }
    // Clicks `button` and waits until the page no longer says `busy`.
    void clickAndWait(const char *button, const QString &busy)
    {
        QTest::mouseClick(child<QPushButton>(*page, button), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !text("lbl_TuneSent").startsWith(busy); }, 60000));
    }

    LoopbackRig rig;
    TLineArrayEditor w;
    PredictWindow *predict = nullptr;
    TunePage *page = nullptr;
};

} // namespace

TEST_P(TunePageOnRig, ComputeSendVerifyUndo)
{
    const auto before = everyCabinet();
    QTest::mouseClick(child<QPushButton>(*page, "btn_TuneCompute"), Qt::LeftButton);
    EXPECT_TRUE(child<QPushButton>(*page, "btn_TuneCancel")->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return text("lbl_TuneState").startsWith("Plan ready"); }, 60000))
        << text("lbl_TuneState").toStdString();
    const QString shownPlan = child<QPlainTextEdit>(*page, "txt_TunePlan")->toPlainText();
    EXPECT_TRUE(shownPlan.contains(" -> ")) << shownPlan.toStdString();
    EXPECT_FALSE(child<QPlainTextEdit>(*page, "txt_TuneFigures")->toPlainText().isEmpty());
    const zone_tuning::TunePlan plan = *page->model().plan();
    shoot("tune-page-plan", {QSize(1366, 768)});

    clickAndWait("btn_TuneSend", "Sending");
    EXPECT_EQ(text("lbl_TuneSent"), "verified");
    shoot("tune-page-sent", {QSize(1366, 768), QSize(1600, 1200)});
    int changed = 0;
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        if (!z.changed())
            continue;
        ++changed;
        EXPECT_TRUE(shownPlan.contains(QString::fromStdString(z.name))) << z.name;
        for (int id : z.ids) {
            const Held h = held(z.key.line, id);
            EXPECT_EQ(h.gain, z.after.gainStep) << z.name << " " << id;
            for (int b = 0; b < 8; ++b) {
                const protocol::EqBand &band = z.after.bands[std::size_t(b)];
                EXPECT_EQ(h.eq[std::size_t(b)],
                    (std::array<int, 3> {band.frequency, band.gainIndex, band.qIndex}))
                    << z.name << " " << id << " EQ " << b + 1;
            }
        }
    }
    EXPECT_GT(changed, 0);
    const auto &events = w.eventLog().events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
        [](const events::Event &e) { return e.words.contains("Tune zones sent"); }));
    EXPECT_EQ(w.centre().history().stack().undoText(), "Tune zones");

    clickAndWait("btn_TuneUndo", "Undoing");
    EXPECT_EQ(text("lbl_TuneSent"), "Undone: verified");
    EXPECT_EQ(everyCabinet(), before);

    // Sent again to a cabinet that keeps a gain of its own: named as differing.
    const auto victim = std::find_if(plan.zones.begin(), plan.zones.end(),
        [](const zone_tuning::ZonePlan &z) { return z.changed(); });
    ASSERT_NE(victim, plan.zones.end());
    const int line = victim->key.line, id = victim->ids.front();
    const int own
        = victim->after.gainStep > 40 ? victim->after.gainStep - 10 : victim->after.gainStep + 10;
    cabinet(line, id).user->gain.setGain(0, own);
    cabinet(line, id).keepsGain = true;
    clickAndWait("btn_TuneSend", "Sending");
    const QString sent = text("lbl_TuneSent");
    EXPECT_TRUE(sent.contains(QStringLiteral("%1/%2: differs").arg(line).arg(id)))
        << sent.toStdString();
    EXPECT_EQ(held(line, id).gain, own);
}

INSTANTIATE_TEST_SUITE_P(AnswerDelay, TunePageOnRig, ::testing::Values(0, 40));
