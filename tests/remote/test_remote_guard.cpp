// The door: hosts and origins, the rate limit, the OSC allow-list and the token.
#include "remote/remote_guard.h"
#include "remote/remote_token.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace remote;

TEST(Handshake, TakesThisMachineByAddressAndRefusesForeignPagesAndRebinding)
{
    const QList<QHostAddress> own {QHostAddress(QStringLiteral("192.168.1.5"))};
    const struct
    {
        const char *host, *origin;
        bool taken;
    } cases[] = {
        {"127.0.0.1:8765", "", true}, // a script sends no Origin
        {"localhost:8765", "", true},
        {"[::1]:8765", "", true},
        {"192.168.1.5:8765", "", true},
        {"127.0.0.1:8765", "http://127.0.0.1:8765", true}, // our own page
        {"192.168.1.5:8765", "https://192.168.1.5:8765", true},
        {"127.0.0.1:8765", "http://evil.example", false}, // a foreign page
        {"127.0.0.1:8765", "http://localhost:8765", false},
        {"127.0.0.1:8765", "null", false}, // a local file
        {"evil.example:8765", "http://evil.example:8765", false}, // DNS rebinding
        {"evil.example:8765", "", false},
        {"192.168.1.6:8765", "", false}, // not this machine
        {"127.0.0.1:8766", "", false}, // not this port
        {"127.0.0.1", "", false},
        {"", "", false},
        {"user@127.0.0.1:8765", "", false},
    };
    // The streamed host and origin name the failing case, since one test holds them all.
    for (const auto &c : cases)
        EXPECT_EQ(handshakeFault(c.host, c.origin, 8765, own).isEmpty(), c.taken)
            << c.host << " / " << c.origin;
}

TEST(RateLimit, AllowsTheBurstThenTheRate)
{
    std::int64_t now = 1000;
    // Built with a rate per second, a burst and a millisecond clock; the lambda reads now by
    // reference, so changing now is the only way time passes here.
    RateLimit limit(100, 10, [&] { return now; });
    int taken = 0;
    // Twenty tries at one instant: the burst of 10 is taken and the other 10 refused.
    for (int i = 0; i < 20; ++i)
        taken += limit.take();
    EXPECT_EQ(taken, 10);
    // 50 ms at 100 a second earns 100 × 0.05 = 5 shares.
    now += 50; // 5 more at 100 a second
    taken = 0;
    for (int i = 0; i < 20; ++i)
        taken += limit.take();
    EXPECT_EQ(taken, 5);
    // 60 s would earn 6000 shares, but the store is capped at the burst of 10.
    now += 60000; // a long rest refills the burst only
    taken = 0;
    for (int i = 0; i < 20; ++i)
        taken += limit.take();
    EXPECT_EQ(taken, 10);
}

TEST(AllowList, HearsLoopbackAlwaysAndTheListedSenders)
{
    AllowList list;
    // setText returns one fault per bad line; blank lines and spaces around an entry are skipped,
    // and prefixes such as /24 and IPv6 entries are accepted.
    EXPECT_TRUE(list.setText(QStringLiteral("192.168.1.20\n\n 10.0.0.0/24 \nfe80::1")).isEmpty());
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("127.0.0.9"))));
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("::1"))));
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("192.168.1.20"))));
    // An IPv4-mapped IPv6 sender matches its IPv4 entry.
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("::ffff:192.168.1.20"))));
    EXPECT_TRUE(list.allows(QHostAddress(QStringLiteral("10.0.0.200"))));
    EXPECT_FALSE(list.allows(QHostAddress(QStringLiteral("10.0.1.1"))));
    EXPECT_FALSE(list.allows(QHostAddress(QStringLiteral("192.168.1.21"))));

    const QStringList faults = list.setText(QStringLiteral("10.0.0.1\nnot-an-address"));
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].startsWith(QLatin1String("line 2")));
}

TEST(Token, IsRandomHexComparedWhole)
{
    const RemoteToken a = RemoteToken::generate(), b = RemoteToken::generate();
    // 32 hex characters, the text of 16 bytes.
    EXPECT_EQ(a.text().size(), 32);
    EXPECT_FALSE(RemoteToken::fromText(a.text()).isEmpty());
    EXPECT_NE(a.text(), b.text());
    EXPECT_TRUE(a.matches(a.text()));
    EXPECT_FALSE(a.matches(b.text()));
    // matches compares the whole text: a 31-character prefix and a 33-character extension of the
    // right token both fail.
    EXPECT_FALSE(a.matches(a.text().left(31)));
    EXPECT_FALSE(a.matches(a.text() + "0"));
    EXPECT_FALSE(a.matches({}));
    EXPECT_FALSE(RemoteToken().matches({})); // no token: nobody gets in
    // Uppercase hex digits are refused even at the right length, and so is a short text.
    EXPECT_TRUE(RemoteToken::fromText("0123456789ABCDEF0123456789abcdef").isEmpty());
    EXPECT_TRUE(RemoteToken::fromText("0123").isEmpty());
}

TEST(Token, IsKeptInAFileOnlyItsOwnerMayRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remote-token"));
    const RemoteToken token = RemoteToken::generate();
    ASSERT_TRUE(token.save(path));
    // Zeroed before stat fills it.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RemoteToken::load(path).text(), token.text());

    // A file that others may read is not trusted.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // load gives its reason through the optional out-parameter.
    QString why;
    EXPECT_TRUE(RemoteToken::load(path, &why).isEmpty());
    EXPECT_TRUE(why.contains(QLatin1String("others may read it"))) << why.toStdString();
    // Saving again puts a 0600 file in its place.
    ASSERT_TRUE(token.save(path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    // A path that is a symbolic link is refused, even when it points at a good 0600 token file.
    EXPECT_TRUE(RemoteToken::load(link).isEmpty());
    EXPECT_TRUE(RemoteToken::load(dir.filePath(QStringLiteral("missing"))).isEmpty());

    // Saved where a symbolic link is, the token takes the link's place in a file of its own;
    // the file the link pointed at keeps what it held.
    const QString other = dir.filePath(QStringLiteral("other"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    const QString linkToOther = dir.filePath(QStringLiteral("link-to-other"));
    ASSERT_TRUE(QFile::link(other, linkToOther));
    ASSERT_TRUE(token.save(linkToOther));
    EXPECT_FALSE(QFileInfo(linkToOther).isSymLink());
    EXPECT_EQ(RemoteToken::load(linkToOther).text(), token.text());
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept\n");
    // Four entries are expected: remote-token, link, other and link-to-other; a fifth would be a
    // temporary file that save left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 4)
        << "no temporary file left beside the token";
}
