#include "features/book_servers/domain/server_address.h"

#include <gtest/gtest.h>

namespace {

QUrl url(const char *text) { return QUrl(QString::fromUtf8(text)); }

TEST(ServerAddressRules, ParseTypedText)
{
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("  nas  ")), url("http://nas"));
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("books.local:8080")), url("http://books.local:8080"));
    EXPECT_EQ(ServerAddress::parse(QStringLiteral("HTTPS://example.org/opds"))->scheme(), QStringLiteral("https"));
    for (const char *bad : {"", "   ", "ftp://nas/books", "http://", "file:///tmp/x"})
        EXPECT_FALSE(ServerAddress::parse(QString::fromUtf8(bad))) << bad;
}

TEST(ServerAddressRules, LocalAndInsecureRemote)
{
    for (const char *local : {"http://localhost", "http://nas", "http://books.local:8080", "http://10.1.2.3",
                              "http://172.16.0.1", "http://172.31.255.1", "http://192.168.0.9", "http://100.64.0.1",
                              "http://100.127.0.1", "http://169.254.1.1", "http://127.0.0.1", "http://[::1]",
                              "http://[fe80::1]", "http://[fd12::1]", "http://[::ffff:192.168.1.2]"})
        EXPECT_TRUE(ServerAddress::isLocal(url(local))) << local;
    for (const char *remote : {"http://172.15.0.1", "http://172.32.0.1", "http://100.63.0.1", "http://8.8.8.8",
                               "http://example.org", "http://[2001:db8::1]", "http://[::ffff:8.8.8.8]"})
        EXPECT_FALSE(ServerAddress::isLocal(url(remote))) << remote;
    EXPECT_TRUE(ServerAddress::isInsecureRemote(*ServerAddress::parse(QStringLiteral("example.org"))));
    EXPECT_FALSE(ServerAddress::isInsecureRemote(url("https://example.org")));
}

TEST(ServerAddressRules, CandidatesAndLabels)
{
    const QList<QUrl> c = ServerAddress::probeCandidates(url("http://10.0.0.4:25600/opds"));
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[1], url("http://10.0.0.4:25600/opds/v1.2/catalog"));
    EXPECT_EQ(c[3], url("http://10.0.0.4:25600/opds-books/"));
    EXPECT_EQ(ServerAddress::probeCandidates(url("http://nas/x?k=1"))[1], url("http://nas/opds?k=1"));
    EXPECT_EQ(ServerAddress::shortLabel(url("https://books.example:443/opds")), QStringLiteral("books.example"));
    EXPECT_EQ(ServerAddress::shortLabel(url("http://10.0.0.4:25600")), QStringLiteral("10.0.0.4:25600"));
}

}  // namespace
