// The WebSocket API's command reader on a message: a command it takes has every value in its
// range; a refusal always says why.
#include "remote/remote_command.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborting turns a broken rule into a crash the fuzzer records along with its input.
void check(bool holds)
{
    if (!holds)
        std::abort();
}

// One overload for each action that carries numbers or a name, checking the range the command
// reader promises; std::visit picks the one matching the held action.
struct InRange
{
    void operator()(const remote::Mute &m) const
    {
        check(m.line >= 1 && m.line <= remote::kLines);
        check(!m.cabinet || (*m.cabinet >= 0 && *m.cabinet < remote::kCabinetsPerLine));
    }
    void operator()(const remote::GroupGain &g) const
    {
        // Gain steps run from 1 to 61, so a step of 0 or 62 aborts.
        check(g.group >= 1 && g.group <= remote::kGroups && g.gainStep >= 1 && g.gainStep <= 61);
    }
    void operator()(const remote::GroupDelay &d) const
    {
        check(d.delaySteps >= 0 && d.delaySteps <= 15000);
    }
    void operator()(const remote::GroupEqBand &e) const
    {
        // The optional fields are checked only when present; an absent gain, Q or frequency leaves
        // that setting as it was.
        check(e.band >= 0 && e.band < 8);
        check(!e.gainIndex || (*e.gainIndex >= 0 && *e.gainIndex <= 48));
        check(!e.qIndex || (*e.qIndex >= 0 && *e.qIndex < 72));
        check(!e.frequency || (*e.frequency >= 20 && *e.frequency <= 20000));
    }
    void operator()(const remote::SendShow &s) const
    {
        check(remote::showNameFault(s.name).isEmpty());
    }
    // Actions with nothing to range-check match this catch-all and pass.
    template<class Other> void operator()(const Other &) const { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const remote::ReadResult r = remote::readJsonCommand(bytes);
    // Exactly one of command and error is set: a taken command has no error and a refusal always
    // has a reason.
    check(r.command.has_value() != !r.error.isEmpty());
    if (r.command)
        std::visit(InRange {}, r.command->action);
    return 0;
}
