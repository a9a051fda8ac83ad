// The web page's server at its socket against slow clients: clients that trickle their
// request hold no capacity, a request must be whole by its deadline however it trickles, and
// the "Remote control" window's Apply closes them at once.
#include "page_window.h"

#include <gtest/gtest.h>

using namespace remote;

namespace {

constexpr int kTricklers = 32;

// A remote server with the page served, on free ports of 127.0.0.1; the page's clock is the
// test's.
class PageServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setPageHost(&pages);
        RemoteSettings s;
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        s.pagePort = 0;
        QString why;
        ASSERT_TRUE(server.start(s, &why)) << why.toStdString();
    }
    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/?token=%2")
            .arg(pages.port())
            .arg(QString::fromLatin1(token.text()));
    }
    // Clients from 127.0.0.2 that each wrote the start of a request and wait.
    std::vector<std::unique_ptr<RawClient>> trickle(int count)
    {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            EXPECT_TRUE(clients.back()->connectTo(pages.port())) << i;
            clients.back()->write("GET / HTTP/1.1\r\nHo");
        }
        return clients;
    }

    std::int64_t now = 1000;
    RemoteToken token = RemoteToken::generate();
    webpage::PageServer pages {[this] { return now; }};
    RemoteServer server {token};
};

} // namespace

TEST_F(PageServerTest, TricklingClientsHoldNoCapacityAndAreClosedAtTheirDeadline)
{
    const auto tricklers = trickle(kTricklers);
    const Reply page = get(address());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("data-socket-port")) << page.body.toStdString();

    // A byte now and then does not put the deadline off: the whole request is late.
    now += webpage::PageServer::kRequestMs - 1;
    for (auto &t : tricklers)
        t->write("s");
    spinUntil([] { return false; }, 50);
    for (const auto &t : tricklers)
        EXPECT_FALSE(t->closed());
    now += 1;
    for (std::size_t i = 0; i < tricklers.size(); ++i)
        EXPECT_TRUE(tricklers[i]->waitClosed()) << i;
    EXPECT_TRUE(tricklers.front()->read().startsWith("HTTP/1.1 408"))
        << tricklers.front()->read().toStdString();
    EXPECT_EQ(get(address()).status, 200);
}

TEST_F(PageServerTest, ThePagesFilesAndIconAreServedAndOnlyTheyAre)
{
    const QString root = QStringLiteral("http://127.0.0.1:%1").arg(pages.port());
    const Reply script = get(root + QStringLiteral("/page.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_TRUE(script.body.contains("new WebSocket"));
    EXPECT_EQ(get(root + QStringLiteral("/page.css")).status, 200);
    const Reply icon = get(root + QStringLiteral("/favicon.svg"));
    EXPECT_EQ(icon.status, 200);
    EXPECT_TRUE(icon.body.startsWith("<svg"));
    EXPECT_EQ(get(root + QStringLiteral("/")).status, 401);
    EXPECT_EQ(get(root + QStringLiteral("/../etc/passwd")).status, 404);
}

TEST_F(PageServerTest, ConnectionsBeyondTheTableCloseTheOldestAndTheNewestIsAnswered)
{
    const auto tricklers = trickle(webpage::PageServer::kMaxConnections);
    EXPECT_EQ(get(address()).status, 200);
    EXPECT_TRUE(tricklers.front()->waitClosed());
    EXPECT_FALSE(tricklers.back()->closed());
}

// Apply in the window stops the page's server with clients trickling: it returns with every
// one of them closed and the port shut, having waited for none (nothing of the page runs on
// another thread).
TEST(PageServerWindow, ApplyWithTricklingClientsClosesThemAtOnce)
{
    PageWindow window;
    const webpage::PageServer &pages = window.pages;
    const quint16 pagePort = window.pagePort;
    window.apply(true);
    ASSERT_EQ(pages.port(), pagePort);
    std::vector<std::unique_ptr<RawClient>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(tricklers.back()->connectTo(pagePort));
        tricklers.back()->write("GET / HT");
    }
    ASSERT_TRUE(spinUntil([&] { return pages.connectionCount() == kTricklers; }));

    window.apply(false);
    // Done when Apply returns, before the event loop ran again.
    EXPECT_EQ(pages.connectionCount(), 0);
    EXPECT_EQ(pages.port(), 0);
    for (auto &t : tricklers)
        EXPECT_TRUE(t->waitClosed());

    // On again: the page answers at once.
    window.apply(true);
    ASSERT_EQ(pages.port(), pagePort);
    EXPECT_EQ(get(QStringLiteral("http://127.0.0.1:%1/?token=%2")
                      .arg(pagePort)
                      .arg(QString::fromLatin1(window.server.token().text())))
                  .status,
        200);
}
