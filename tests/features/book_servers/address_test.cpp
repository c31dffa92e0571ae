/*
 * Checks the rules for server addresses as plain functions, with no network involved. Typed text
 * becomes a URL, the URL is judged local or remote, and further catalogue addresses to try are
 * derived from it. A separate choice picks which of the device's own addresses to use on the local
 * network, and it is stricter than the test for a local server.
 */
#include "features/book_servers/domain/lan_address.h"
#include "features/book_servers/domain/server_address.h"

#include <gtest/gtest.h>

namespace {

QUrl url(const char *text) { return QUrl(QString::fromUtf8(text)); }

TEST(ServerAddressRules, ParseTypedText)
{
    // parse() trims the text and puts http in front when no scheme is typed. The result is empty
    // for text it refuses, such as another scheme or a missing host, so it must be checked before
    // use.
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("  nas  ")), url("http://nas"));
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("books.local:8080")), url("http://books.local:8080"));
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("HTTPS://example.org/opds"))->scheme(), QStringLiteral("https"));
    for (const char *bad : {"", "   ", "ftp://nas/books", "http://", "file:///tmp/x"})
        EXPECT_FALSE(ServerAddress::parse(QString::fromUtf8(bad))) << bad;
}

TEST(ServerAddressRules, LocalAndInsecureRemote)
{
    // The numbers sit on the range edges: 172.16 to 172.31 and 100.64 to 100.127 are local, while
    // 172.15, 172.32 and 100.63 are not. Names without a dot and names in .local count as local
    // too. An IPv4 address mapped into IPv6 is judged by the IPv4 part.
    for (const char *local : {"http://localhost", "http://nas", "http://books.local:8080", "http://10.1.2.3",
                              "http://172.16.0.1", "http://172.31.255.1", "http://192.168.0.9", "http://100.64.0.1",
                              "http://100.127.0.1", "http://169.254.1.1", "http://127.0.0.1", "http://[::1]",
                              "http://[fe80::1]", "http://[fd12::1]", "http://[::ffff:192.168.1.2]"})
        EXPECT_TRUE(ServerAddress::isLocal(url(local))) << local;
    for (const char *remote : {"http://172.15.0.1", "http://172.32.0.1", "http://100.63.0.1", "http://8.8.8.8",
                               "http://example.org", "http://[2001:db8::1]", "http://[::ffff:8.8.8.8]"})
        EXPECT_FALSE(ServerAddress::isLocal(url(remote))) << remote;
    // Typed without a scheme, example.org becomes http and so is flagged; the same host over https
    // is not.
    EXPECT_TRUE(ServerAddress::isInsecureRemote(*ServerAddress::parse(QStringLiteral("example.org"))));
    EXPECT_FALSE(ServerAddress::isInsecureRemote(url("https://example.org")));
}

TEST(ServerAddressRules, CandidatesAndLabels)
{
    const QList<QUrl> c = ServerAddress::probeCandidates(url("http://10.0.0.4:25600/opds"));
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[1], url("http://10.0.0.4:25600/opds/v1.2/catalog"));
    EXPECT_EQ(c[3], url("http://10.0.0.4:25600/opds-books/"));
    // The typed path /x is replaced by /opds rather than extended, while the query k=1 is carried
    // over.
    EXPECT_EQ(ServerAddress::probeCandidates(url("http://nas/x?k=1"))[1], url("http://nas/opds?k=1"));
    // 443 is the default port for https and is left out of the label; 25600 is not a default and
    // stays.
    EXPECT_EQ(ServerAddress::shortLabel(url("https://books.example:443/opds")), QStringLiteral("books.example"));
    EXPECT_EQ(ServerAddress::shortLabel(url("http://10.0.0.4:25600")), QStringLiteral("10.0.0.4:25600"));
}

TEST(LanAddressChoice, RankedInterfacesAndPrivateV4Only)
{
    const auto iface = [](const char *name, std::initializer_list<const char *> addresses) {
        LanInterface i{QString::fromUtf8(name), {}};
        for (const char *a : addresses)
            i.addresses.append(QHostAddress(QString::fromUtf8(a)));
        return i;
    };
    struct Case {
        QList<LanInterface> interfaces;
        const char *expected;  // "" for none
    };
    const QList<Case> cases{
        {{iface("en1", {"192.168.1.5"}), iface("wlan0", {"10.0.0.2"})}, "10.0.0.2"},
        {{iface("rmnet_data0", {"10.20.30.40"}), iface("tun0", {"10.8.0.1"})}, ""},
        {{iface("eth0", {"172.15.0.1", "172.32.0.1"})}, ""},
        {{iface("eth0", {"172.31.255.254"}), iface("eth1", {"172.16.0.1"})}, "172.31.255.254"},
        {{iface("wlan0", {"100.64.0.1", "8.8.8.8", "fd12::1", "169.254.1.1", "127.0.0.1"}), iface("Ethernet", {"192.168.0.9"})},
         "192.168.0.9"},
        {{iface("Wi-Fi", {"10.1.1.1"}), iface("Ethernet", {"10.2.2.2"})}, "10.1.1.1"},
        {{iface("ap0", {"192.168.43.1"}), iface("wlan1", {"192.168.1.7"})}, "192.168.1.7"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        const std::optional<QHostAddress> picked = pickLanAddress(c.interfaces);
        EXPECT_EQ(picked ? picked->toString() : QString(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

}  // namespace
