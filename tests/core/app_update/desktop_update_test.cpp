#include "core/app_update/desktop/desktop_update.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kSha = QString(64, QLatin1Char('a'));

QByteArray manifestWith(const QString &packages, const QString &head = R"("version":" 1.4.0 ","build":57)")
{
    return ("{" + head + R"(,"notes":"  one\ntwo  ","packages":{)" + packages + "}}").toUtf8();
}

TEST(DesktopManifestTest, ManifestsAndPackagesOfAnyShape)
{
    const QString good = R"("linux-deb":{"url":"https://cdn.example.test/v/velmora_1.4.0.deb","sha256":")" + kSha.toUpper() + R"(","size":10})";
    const auto manifest = DesktopUpdateManifest::tryParseText(manifestWith(good));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.4.0");
    EXPECT_EQ(manifest->notes, "one\ntwo");
    EXPECT_EQ(manifest->skipKey(), "1.4.0+57");
    ASSERT_TRUE(manifest->packages.contains("linux-deb"));
    EXPECT_EQ(manifest->packages["linux-deb"].sha256, kSha) << "upper case accepted, kept in lower case";

    for (const char *head : {R"("version":"1","build":0)", R"("version":"1","build":-3)", R"("version":"1","build":12.5)",
                             R"("version":"1","build":"57")", R"("version":"  ","build":5)", R"("version":"","build":5)"})
        EXPECT_FALSE(DesktopUpdateManifest::tryParseText(manifestWith(good, QString::fromLatin1(head)))) << head;
    EXPECT_FALSE(DesktopUpdateManifest::tryParseText(R"({"version":"1","build":2})"));
    EXPECT_FALSE(DesktopUpdateManifest::tryParseText(R"({"version":"1","build":2,"packages":[]})"));
    EXPECT_FALSE(DesktopUpdateManifest::tryParseText("[1]"));
    EXPECT_EQ(DesktopUpdateManifest::tryParseText(R"({"version":" 2.0 ","build":9,"packages":{},"notes":["x"]})")->skipKey(), "2.0+9");
    EXPECT_EQ(DesktopUpdateManifest::tryParseText(R"({"version":"2","build":9,"packages":{},"notes":"   "})")->notes, QString());

    const struct {
        const char *name;
        QString entry;
    } bad[] = {
        {"http", R"({"url":"http://cdn.example.test/a.deb","sha256":")" + kSha + R"(","size":10})"},
        {"no host", R"({"url":"https:///a.deb","sha256":")" + kSha + R"(","size":10})"},
        {"63 digits", R"({"url":"https://cdn.example.test/a.deb","sha256":")" + kSha.left(63) + R"(","size":10})"},
        {"65 digits", R"({"url":"https://cdn.example.test/a.deb","sha256":")" + kSha + R"(a","size":10})"},
        {"not hex", R"({"url":"https://cdn.example.test/a.deb","sha256":")" + kSha.left(63) + R"(g","size":10})"},
        {"size 0", R"({"url":"https://cdn.example.test/a.deb","sha256":")" + kSha + R"(","size":0})"},
        {"size fraction", R"({"url":"https://cdn.example.test/a.deb","sha256":")" + kSha + R"(","size":1.5})"},
        {"url not text", R"({"url":5,"sha256":")" + kSha + R"(","size":1})"},
    };
    for (const auto &b : bad) {
        const auto parsed = DesktopUpdateManifest::tryParseText(manifestWith(good + R"(,"linux-tar":)" + b.entry));
        ASSERT_TRUE(parsed) << b.name;
        EXPECT_FALSE(parsed->packages.contains("linux-tar")) << b.name;
        EXPECT_TRUE(parsed->packages.contains("linux-deb")) << b.name;
    }
}

TEST(DesktopManifestTest, InstallKinds)
{
    const auto none = [](const QString &) { return false; };
    const auto uninstaller = [](const QString &path) { return path == QLatin1String("C:\\Apps\\Velmora\\unins000.exe"); };
    DesktopInstall::Platform linux{true, false, false}, windows{false, false, true}, other{};
    using K = DesktopInstallKind;
    EXPECT_EQ(DesktopInstall::detect({{"APPIMAGE", ""}}, "/opt/velmora/velmora", none, linux), K::linuxDeb);
    EXPECT_EQ(DesktopInstall::detect({{"APPIMAGE", "/home/a/V.AppImage"}}, "/tmp/.mount/velmora", none, linux), K::linuxAppImage);
    EXPECT_EQ(DesktopInstall::detect({}, "/home/a/velmora/velmora", none, linux), K::linuxTar);
    EXPECT_EQ(DesktopInstall::detect({}, "C:\\Program Files\\WindowsApps\\V\\velmora.exe", none, windows), K::store);
    EXPECT_EQ(DesktopInstall::detect({}, "C:\\Apps\\Velmora\\velmora.exe", uninstaller, windows), K::windowsSetup);
    EXPECT_EQ(DesktopInstall::detect({}, "C:\\Zip\\velmora.exe", uninstaller, windows), K::windowsZip);
    EXPECT_EQ(DesktopInstall::detect({}, "/x", none, other), K::none);
    EXPECT_EQ(DesktopInstall::packageOf(K::store), std::nullopt);
    EXPECT_EQ(DesktopInstall::key(*DesktopInstall::packageOf(K::linuxAppImage)), "linux-appimage");
    EXPECT_EQ(DesktopInstall::name(DesktopPackage::linuxDeb), "DesktopPackage.linuxDeb");
}

TEST(DesktopUpdateSafetyTest, FileNamesFoldersVerificationAndProcesses)
{
    using namespace DesktopUpdateSafety;
    EXPECT_EQ(downloadFileName(QUrl("https://cdn.example.test/v/Velmora%201.4.AppImage")), "Velmora 1.4.AppImage");
    for (const char *url : {"https://cdn.example.test/", "https://cdn.example.test/v/..", "https://cdn.example.test/v/%2E%2E",
                            "https://cdn.example.test/v/a%2Fb.deb", "https://cdn.example.test/v/a%5Cb.deb",
                            "https://cdn.example.test/v/a%00.deb"})
        EXPECT_EQ(downloadFileName(QUrl(url)), std::nullopt) << url;

    QTemporaryDir parent;
    const auto folder = makePrivateFolder(parent.path());
    const auto second = makePrivateFolder(parent.path());
    ASSERT_TRUE(folder && second);
    EXPECT_NE(*folder, *second);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QByteArray bytes = "package bytes";
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString path = *folder + "/velmora.deb";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_TRUE(matches(path, bytes.size(), sha));
    EXPECT_FALSE(lengthMatches(path, bytes.size() + 1));
    EXPECT_FALSE(matches(path, bytes.size() - 1, sha));
    EXPECT_FALSE(matches(path, bytes.size(), QString(64, 'b')));
    const QString link = *folder + "/link.deb";
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(matches(link, bytes.size(), sha)) << "a link is never followed";

    const QStringList args = relaunchArguments(4242, "/opt/velmora/velmora; rm -rf ~");
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[1], "while kill -0 4242 2>/dev/null; do sleep 0.3; done; exec \"$0\"");
    EXPECT_EQ(args[2], "/opt/velmora/velmora; rm -rf ~") << "the path is $0, never part of the script";

    EXPECT_EQ(debOutcome(0), DebOutcome::relaunch);
    EXPECT_EQ(debOutcome(126), DebOutcome::askAgain);
    EXPECT_EQ(debOutcome(100), DebOutcome::handOver);
    EXPECT_EQ(debOutcome(std::nullopt), DebOutcome::handOver);
}

} // namespace

#include "core/app_update/presentation/desktop_update_dialog.h"

namespace {

TEST(DesktopUpdateDialogTest, NotesBecomeListLines)
{
    EXPECT_EQ(DesktopUpdateDialogModel::noteLines("- Faster start\n\n  • Fixed sync  \r\nNew - themes\n-\n"),
              (QStringList{"Faster start", "Fixed sync", "New - themes"}));
    EXPECT_TRUE(DesktopUpdateDialogModel::noteLines("   ").isEmpty());
}

} // namespace
