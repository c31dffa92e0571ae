#include "core/app_update/desktop/desktop_updater.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "support/https_fake.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct UpdaterTest : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    QTemporaryDir work;
    HttpsFake fake{work.path()};
    QNetworkAccessManager network;
    QStringList calls;
    std::optional<int> aptStatus = 0;
    const QByteArray package = "the new package";

    UpdaterTest()
    {
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        fake.bodies["/desktop/latest.json"] =
            QStringLiteral(R"({"version":"1.4.0","build":57,"notes":"Faster","packages":{"linux-deb":{"url":"%1","sha256":"%2","size":%3}}})")
                .arg(fake.url("/pkg/velmora_1.4.0.deb"), sha)
                .arg(package.size())
                .toUtf8();
        fake.bodies["/pkg/velmora_1.4.0.deb"] = package;
    }
    std::unique_ptr<DesktopUpdater> updater(DesktopInstallKind kind, qint64 build, const QString &manifest = "/desktop/latest.json")
    {
        auto u = std::make_unique<DesktopUpdater>(network, kind, build, QUrl(fake.url(manifest)));
        u->setSslConfiguration(fake.trusting());
        u->setDownloadParent(work.path());
        DesktopUpdater::Platform platform;
        platform.startDetached = [this](const QString &program, const QStringList &args) {
            calls << "start " + program + " " + args.join(' ');
            return true;
        };
        platform.run = [this](const QString &program, const QStringList &args, QByteArray *out) -> std::optional<int> {
            calls << "run " + program + " " + args.first();
            if (out)
                *out = "apt said no";
            return aptStatus;
        };
        platform.openInBrowser = [this](const QUrl &url) { calls << "browser " + url.path(); };
        platform.quit = [this] { calls << "quit"; };
        platform.appImagePath = [] { return QString(); };
        platform.processId = [] { return qint64(77); };
        u->setPlatform(platform);
        return u;
    }
};

TEST_F(UpdaterTest, ChecksOverHttpsDownloadsVerifiesAndInstallsTheDebianPackage)
{
    auto u = updater(DesktopInstallKind::linuxDeb, 56);
    const auto manifest = runTask(u->check());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    runTask(u->install());
    EXPECT_EQ(calls.first(), "run pkexec apt-get");
    EXPECT_TRUE(calls.contains("start /bin/sh -c while kill -0 77 2>/dev/null; do sleep 0.3; done; exec \"$0\" /opt/velmora/velmora"));
    EXPECT_EQ(calls.last(), "quit");
    const QFileInfo folder(QFileInfo(u->lastDownload()).path());
    EXPECT_TRUE(folder.fileName().startsWith("velmora-update-"));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    // Dismissed authorisation: offered again; another failure hands the file to the system's installer.
    calls.clear();
    aptStatus = 126;
    auto again = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(again->check());
    runTask(again->install());
    EXPECT_EQ(again->state().phase, DesktopUpdatePhase::available);
    LogCapture log;
    aptStatus = 100;
    runTask(again->install());
    EXPECT_EQ(again->state().phase, DesktopUpdatePhase::handedOff);
    EXPECT_TRUE(log.contains("[DesktopUpdater] apt-get: 100 apt said no"));
    EXPECT_TRUE(calls.last().startsWith("start xdg-open "));
}

TEST_F(UpdaterTest, UpToDateUnsupportedAndFailures)
{
    auto same = updater(DesktopInstallKind::linuxDeb, 57);
    EXPECT_FALSE(runTask(same->check()));
    EXPECT_EQ(same->state().phase, DesktopUpdatePhase::upToDate);
    auto appImage = updater(DesktopInstallKind::linuxAppImage, 1);
    EXPECT_FALSE(runTask(appImage->check())) << "no package for this kind";
    EXPECT_EQ(appImage->state().phase, DesktopUpdatePhase::upToDate);
    auto store = updater(DesktopInstallKind::store, 1);
    EXPECT_FALSE(runTask(store->check()));
    EXPECT_EQ(store->state().phase, DesktopUpdatePhase::idle);
    EXPECT_EQ(fake.requested.size(), 2) << "an unsupported copy asks nothing";

    LogCapture log;
    auto missing = updater(DesktopInstallKind::linuxDeb, 1, "/nothing.json");
    EXPECT_FALSE(runTask(missing->check()));
    EXPECT_EQ(missing->state().phase, DesktopUpdatePhase::failed);
    EXPECT_EQ(missing->state().error, DesktopUpdateError::network);
    EXPECT_TRUE(log.contains("[DesktopUpdater] check failed: "));

    DesktopUpdater plain(network, DesktopInstallKind::linuxDeb, 1, QUrl("http://127.0.0.1:1/desktop/latest.json"));
    EXPECT_FALSE(runTask(plain.check()));
    EXPECT_EQ(plain.state().error, DesktopUpdateError::network) << "https only";
}

TEST_F(UpdaterTest, ADownloadOneByteOffFailsTheChecksumAndIsDeleted)
{
    fake.bodies["/pkg/velmora_1.4.0.deb"] = package + "!";
    auto u = updater(DesktopInstallKind::linuxDeb, 1);
    runTask(u->check());
    runTask(u->install());
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::failed);
    EXPECT_EQ(u->state().error, DesktopUpdateError::checksum);
    EXPECT_FALSE(QFile::exists(u->lastDownload()));
    EXPECT_TRUE(calls.isEmpty()) << "nothing is installed";
}

TEST_F(UpdaterTest, CancellingADownloadOffersTheReleaseAgain)
{
    auto u = updater(DesktopInstallKind::linuxDeb, 1);
    runTask(u->check());
    u->cancel(); // nothing runs: nothing happens
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    auto installing = u->install();
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::downloading);
    EXPECT_EQ(u->state().total, package.size());
    u->cancel();
    runTask(installing);
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    EXPECT_FALSE(u->state().error.has_value());
    EXPECT_TRUE(u->state().manifest.has_value());
    EXPECT_FALSE(QFile::exists(u->lastDownload()));
    EXPECT_TRUE(calls.isEmpty()) << "nothing is installed";
}

} // namespace
