#pragma once

#include "command.h"
#include "installation.h"
#include "show/show_comparison.h"
#include "show/show_engine.h"

#include <functional>
#include <vector>

// The show engine on a command's link: what backup, diff, restore, export and report share.
namespace cli {

// The command's link as the engine's port: every frame that arrives goes to the engine, which
// takes only the answers it waits for.
class CliPort : public show::ShowPort
{
public:
    explicit CliPort(Link &link)
        : m_link(link)
    {
    }
    bool ask(protocol::ByteView request, protocol::FrameReceiver *asker) override
    {
        m_link.onFrame = [asker](protocol::ByteView f) { asker->receiveFrame(f); };
        return m_link.send(request);
    }
    void release(protocol::FrameReceiver *) override { m_link.onFrame = nullptr; }
    void watch(int, int, protocol::FrameReceiver *asker) override
    {
        m_link.onFrame = [asker](protocol::ByteView f) { asker->receiveFrame(f); };
    }
    bool up() const override { return m_link.isConnected(); }

private:
    Link &m_link;
};

struct Options
{
    int timeoutMs = 2000, quietMs = 500, parallel = 4;
};
// --timeout-ms, --quiet-ms and --parallel.
void addLinkOptions(Context &c);
bool readLinkOptions(Context &c, Options &o);

// Opens the link, enumerates, and points an engine at it; -1 when ready, else the exit code.
struct Session
{
    Link link;
    CliPort port {link};
    show::ShowEngine engine {port};
    Cabinets present;
    Endpoint endpoint;

    int open(Context &c, const Options &o, bool withFactory)
    {
        if (const int r = c.openLink(link, &endpoint); r >= 0)
            return r;
        present = enumerate(link, o.quietMs);
        engine.setTimeoutMs(o.timeoutMs);
        engine.setParallel(o.parallel);
        engine.setFactory(withFactory);
        return -1;
    }
    // ExitLink with the reason when the link went down, else -1.
    int lost(Context &c)
    {
        if (link.isConnected())
            return -1;
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
};

// Runs the event loop until the engine has finished what `start` began.
void runToEnd(show::ShowEngine &engine, const std::function<void()> &start);
// The cabinets that answered the enumeration, as the engine and a comparison take them.
std::vector<show::CabinetRef> refsOf(const Cabinets &cabinets);
std::vector<show::PresentCabinet> presentOf(const Cabinets &cabinets);
// Reads a show file; false with the fault printed.
bool readShow(Context &c, const QString &path, show::ShowDocument &doc);
// Reads the installation into a show and closes the link; ExitOk, or the exit code with the
// reason printed.
int readInstallation(Context &c, Session &s, const Cabinets &expected, show::ShowDocument &doc);

} // namespace cli
