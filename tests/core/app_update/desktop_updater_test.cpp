/*
 * Drives the desktop updater from check to install against a local HTTPS fake and judges it by its
 * phase, its error, the log, the recorded platform calls and what is left on disk. The fixture
 * serves a manifest and package, and puts a privilege runner and an apt-get made of shell scripts
 * in a temporary folder. These scripts run in other processes, so tests steer and read them
 * through small files in that folder. A check has to come before an install, which works on the
 * release that the check found. Starting a program, opening a file and quitting are only written
 * to a shared list, so an empty list proves that none of them was asked for.
 */
#include "core/app_update/desktop/desktop_updater.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/https_fake.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Lower-case hex, the form used both in the manifest's sha256 fields and as the last argument of
// the privileged script.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Truncates and rewrites a file in place, so an existing file keeps its identity and only its
// content changes. With the default empty permissions the mode is left alone. A failed ASSERT_TRUE
// returns from this helper only; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A missing file and an empty one both give empty bytes, so comparing with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folders an install left behind in `folder` ("velmora-update-..." and root's "velmora-update-root...").
QStringList leftovers(const QString &folder)
{
    // Lists directories only: a partial AppImage, which is a hidden file, does not show up here
    // and is checked by its own path. The hand-over folder has another prefix and is not matched
    // either, as it is meant to stay.
    return QDir(folder).entryList({QStringLiteral("velmora-update*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Member order matters here: the fake, the runner path and the temporary folder for root are all
// initialised from work.path(), so work has to be declared before them.
struct UpdaterTest : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    QTemporaryDir work;
    HttpsFake fake{work.path()};
    QNetworkAccessManager network;
    // Platform actions in the order they were asked for, as "start ...", "open ..." or "quit".
    QStringList calls;
    // Read through a lambda each time the updater asks, so a test may set it at any point before
    // the install.
    QString appImage;
    // 15 bytes long; this number is the size the manifest declares, and it appears in the log when
    // a body is too long.
    const QByteArray package = "the new package";
    // The privilege runner runs the real privileged script as this user, with a fake apt-get and its
    // temporary folder in the test's folder.
    const QString runner = work.path() + "/fake-pkexec";
    // Handed to the script as TMPDIR, which keeps root's folders apart from the user's download
    // folder so that each can be checked for leftovers on its own.
    const QString rootTmp = work.path() + "/root-tmp";
    // Copied into the platform when updater() runs, so a change affects only updaters created
    // afterwards.
    QString runnerInUse = runner;

    // Publishes build 57 for both package kinds with the same bytes behind two addresses, so one
    // digest and one size fit both entries.
    UpdaterTest()
    {
        const QString sha = sha256Of(package);
        // The first arg call fills %1 and %2 together; the size then takes %3, the lowest marker
        // left, and the last call fills %4. %2 and %3 occur twice and are replaced in both
        // packages, so changing the order of the calls would mix up the fields.
        fake.bodies["/desktop/latest.json"] =
            QStringLiteral(R"({"version":"1.4.0","build":57,"notes":"Faster","packages":{)"
                           R"("linux-deb":{"url":"%1","sha256":"%2","size":%3},)"
                           R"("linux-appimage":{"url":"%4","sha256":"%2","size":%3}}})")
                .arg(fake.url("/pkg/velmora_1.4.0.deb"), sha)
                .arg(package.size())
                .arg(fake.url("/pkg/Velmora-1.4.0.AppImage"))
                .toUtf8();
        fake.bodies["/pkg/velmora_1.4.0.deb"] = package;
        fake.bodies["/pkg/Velmora-1.4.0.AppImage"] = package;
        // The runner puts this folder first in PATH, so a program placed here hides the system's
        // program of the same name from the privileged script.
        QDir(work.path()).mkpath("bin");
        QDir(work.path()).mkpath("root-tmp");
        const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Sleeps first if a test left a runner-sleep file, which stands for the time a password
        // prompt is open. It then uses exec, so the script takes over the runner's process and its
        // exit status reaches the updater unchanged.
        writeFile(runner,
                  QStringLiteral("#!/bin/sh\n"
                                 "[ -f '%1/runner-sleep' ] && sleep \"$(cat '%1/runner-sleep')\"\n"
                                 "PATH='%1/bin':\"$PATH\" TMPDIR='%2' exec \"$@\"\n")
                      .arg(work.path(), rootTmp)
                      .toUtf8(),
                  executable);
        // Writes its arguments one per line and copies the content of the fourth, the package
        // path, because root's folder is gone by the time the test looks. The exit status comes
        // from apt-status, or is 0 when that file does not exist. QString's arg leaves '%s' alone,
        // as it is not a numbered marker.
        writeFile(work.path() + "/bin/apt-get",
                  QStringLiteral("#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > '%1/apt-args'\n"
                                 "cat \"$4\" > '%1/apt-installed'\n"
                                 "echo 'apt said no'\n"
                                 "exit \"$(cat '%1/apt-status' 2>/dev/null || echo 0)\"\n")
                      .arg(work.path())
                      .toUtf8(),
                  executable);
    }
    // The status holds for every later apt-get run of the same test until it is set again.
    void setAptStatus(int status) { writeFile(work.path() + "/apt-status", QByteArray::number(status)); }
    // Given as text because it goes straight to the sleep command, which lets a test ask for half
    // a second.
    void setRunnerSleep(const char *seconds) { writeFile(work.path() + "/runner-sleep", seconds); }

    // Builds an updater whose downloads and platform actions stay inside the fixture. The lambdas
    // capture the fixture, so the updater must not outlive it. The build is that of the installed
    // copy, and a value below 57 makes the default manifest an update.
    std::unique_ptr<DesktopUpdater> updater(DesktopInstallKind kind, qint64 build, const QString &manifest = "/desktop/latest.json")
    {
        auto u = std::make_unique<DesktopUpdater>(network, kind, build, QUrl(fake.url(manifest)));
        u->setSslConfiguration(fake.trusting());
        u->setDownloadParent(work.path());
        DesktopUpdater::Platform platform;
        // Returning true tells the updater that the program was started, although nothing runs.
        platform.startDetached = [this](const QString &program, const QStringList &args) {
            calls << "start " + program + " " + args.join(' ');
            return true;
        };
        platform.privilegeRunner = runnerInUse;
        // Keeps just the path of the file address, so a test can cut off "open " and read the file
        // that was handed over.
        platform.openOutside = [this](const QUrl &url) { calls << "open " + url.path(); };
        platform.quit = [this] { calls << "quit"; };
        platform.appImagePath = [this] { return appImage; };
        // A fixed process id makes the text of the restart command predictable.
        platform.processId = [] { return qint64(77); };
        // The script runs as the current user here, so what it creates belongs to this user id and
        // not to 0.
        platform.installerOwner = uint(::getuid());
        u->setPlatform(platform);
        return u;
    }
};

TEST_F(UpdaterTest, ChecksOverHttpsDownloadsVerifiesAndInstallsTheDebianPackageAsRootChecksIt)
{
    auto u = updater(DesktopInstallKind::linuxDeb, 56);
    const auto manifest = runTask(u->check());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    QString folderDuringInstall;
    // The download folder exists only while the install runs, so its name and mode have to be read
    // inside the signal. The isEmpty test keeps the first reading if the installing phase is
    // signalled more than once.
    QObject::connect(u.get(), &DesktopUpdater::stateChanged, [&] {
        if (u->state().phase == DesktopUpdatePhase::installing && folderDuringInstall.isEmpty()) {
            const QFileInfo folder(QFileInfo(u->lastDownload()).path());
            folderDuringInstall = folder.fileName();
            EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        }
    });
    runTask(u->install());
    EXPECT_TRUE(folderDuringInstall.startsWith("velmora-update-"));
    // apt-get got root's own copy, by a path of root's folder, and nothing of the manifest but the digest.
    const QStringList aptArgs = QString::fromUtf8(readFile(work.path() + "/apt-args")).split('\n', Qt::SkipEmptyParts);
    // An ASSERT, because aptArgs[3] below would be out of range with fewer arguments.
    ASSERT_EQ(aptArgs.size(), 4);
    EXPECT_EQ(aptArgs.mid(0, 3), QStringList({"install", "-y", "--allow-downgrades"}));
    EXPECT_TRUE(aptArgs[3].startsWith(rootTmp + "/velmora-update-root.")) << aptArgs[3].toStdString();
    EXPECT_TRUE(aptArgs[3].endsWith("/velmora.deb"));
    EXPECT_EQ(readFile(work.path() + "/apt-installed"), package);
    // The digest is the only thing from the manifest that goes into these arguments, and it comes
    // last.
    const QStringList privileged = DesktopUpdateSafety::privilegedInstallArguments(manifest->packages["linux-deb"].sha256);
    EXPECT_EQ(privileged.last(), sha256Of(package));
    EXPECT_FALSE(privileged.join(' ').contains("velmora_1.4.0")) << "the package's name never reaches root";
    // "kill -0" sends no signal and merely tests whether process 77 still exists. The loop
    // therefore waits until the updater's process has ended, then replaces the shell with "$0",
    // the path that follows the script text.
    EXPECT_TRUE(calls.contains("start /bin/sh -c while kill -0 77 2>/dev/null; do sleep 0.3; done; exec \"$0\" /opt/velmora/velmora"));
    // Quitting has to come last: the command that restarts the program must already be running by
    // then.
    EXPECT_EQ(calls.last(), "quit");
    EXPECT_TRUE(leftovers(work.path()).isEmpty()) << leftovers(work.path()).join(' ').toStdString();
    EXPECT_TRUE(leftovers(rootTmp).isEmpty());

    // Dismissed authorisation: offered again, the download gone; another failure hands root's checked copy
    // to the system's installer, where it stays.
    calls.clear();
    // 126 is the status pkexec gives when the user dismisses the dialog. Here apt-get returns it,
    // and the script passes it on.
    setAptStatus(126);
    auto again = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(again->check());
    runTask(again->install());
    EXPECT_EQ(again->state().phase, DesktopUpdatePhase::available);
    EXPECT_TRUE(leftovers(work.path()).isEmpty());
    LogCapture log;
    setAptStatus(100);
    // No second check is needed, since the updater still holds the release after the dismissal.
    // Status 100 is an ordinary apt-get failure and takes the hand-over path.
    runTask(again->install());
    EXPECT_EQ(again->state().phase, DesktopUpdatePhase::handedOff);
    EXPECT_TRUE(log.contains("[DesktopUpdater] apt-get: 100 apt said no"));
    // Guards the calls.last() below, which must not be used on an empty list.
    ASSERT_FALSE(calls.isEmpty());
    const QString handed = calls.last().mid(QStringLiteral("open ").size());
    EXPECT_TRUE(calls.last().startsWith("open " + rootTmp + "/velmora-handover.")) << calls.last().toStdString();
    EXPECT_EQ(readFile(handed), package);
    // Write permission on the folder would let another user replace the file between root's check
    // and the moment the installer reads it.
    EXPECT_EQ(QFileInfo(QFileInfo(handed).path()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_FALSE(log.contains("velmora-handover:")) << "the naming line is not apt-get's output";
    EXPECT_FALSE(QFile::exists(again->lastDownload())) << "the user's own copy is never handed over";
}

// What goes to the system's installer is checked where it lies after root copied it; without such a copy
// nothing is handed over.
TEST_F(UpdaterTest, TheHandOverCopyIsCheckedAgainAndNothingUncheckedIsHandedOver)
{
    // A failing apt-get is what leads to a hand-over at all.
    setAptStatus(100);
    // The cp written below is found before the system's one and puts its text into its third
    // argument, the target. "the bad package" is 15 bytes long like the real one, so a comparison
    // of sizes would not notice it and the digest has to.
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // A copy step that spoils the copy it makes.
    writeFile(work.path() + "/bin/cp", "#!/bin/sh\nprintf 'the bad package' > \"$3\"\n", executable);
    auto spoiled = updater(DesktopInstallKind::linuxDeb, 56);
    ASSERT_TRUE(runTask(spoiled->check()));
    LogCapture log;
    runTask(spoiled->install());
    EXPECT_EQ(spoiled->state().phase, DesktopUpdatePhase::failed);
    EXPECT_EQ(spoiled->state().error, DesktopUpdateError::install);
    EXPECT_TRUE(log.contains("[DesktopUpdater] hand-over refused: the copy does not match the release"));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(spoiled->lastDownload()));
    // From here on the system's cp is found again.
    QFile::remove(work.path() + "/bin/cp");

    // The privilege runner cannot be started: there is no copy of root's, and the download is not handed over.
    runnerInUse = work.path() + "/no-such-runner";
    auto unstarted = updater(DesktopInstallKind::linuxDeb, 56);
    ASSERT_TRUE(runTask(unstarted->check()));
    runTask(unstarted->install());
    EXPECT_EQ(unstarted->state().phase, DesktopUpdatePhase::failed);
    EXPECT_TRUE(log.contains("[DesktopUpdater] hand-over refused: there is no copy that root checked"));
    // The list was not cleared in between, so this covers both halves of the test.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
}

// The package is changed in place after the user's side checked it: root's own check refuses it and apt-get
// never runs.
TEST_F(UpdaterTest, APackageSwappedAfterTheCheckIsRefusedByTheRootSideCheck)
{
    auto u = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(u->check());
    // The lambda runs directly inside the signal, so the file is already changed when the updater
    // continues. The existence test keeps writeFile from creating the file anew once it has been
    // deleted. The new content has the same length, which leaves the digest as the only
    // difference.
    QObject::connect(u.get(), &DesktopUpdater::stateChanged, [&] {
        if (u->state().phase == DesktopUpdatePhase::installing && QFile::exists(u->lastDownload()))
            writeFile(u->lastDownload(), "the bad package");
    });
    LogCapture log;
    runTask(u->install());
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::failed);
    // A refusal by root's check is reported as a checksum error, distinct from the install error
    // of a failed hand-over.
    EXPECT_EQ(u->state().error, DesktopUpdateError::checksum);
    // Writing apt-args is the first thing the fake apt-get does, so a missing file shows that it
    // was not started.
    EXPECT_FALSE(QFile::exists(work.path() + "/apt-args")) << "apt-get ran";
    EXPECT_TRUE(log.contains("[DesktopUpdater] install refused: "));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_TRUE(leftovers(work.path()).isEmpty());
    EXPECT_TRUE(leftovers(rootTmp).isEmpty());
}

// The privileged step runs as a process of its own: the event loop keeps turning while it waits for the
// password, and "Cancel" ends it while the prompt is up.
TEST_F(UpdaterTest, ThePrivilegedStepNeverHoldsUpTheEventLoopAndCancelEndsIt)
{
    setRunnerSleep("0.5");
    auto u = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(u->check());
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // The ticker starts with the installing phase, so turns of the event loop during the download
    // do not count.
    QObject::connect(u.get(), &DesktopUpdater::stateChanged, [&] {
        if (u->state().phase == DesktopUpdatePhase::installing)
            ticker.start();
    });
    runTask(u->install());
    ticker.stop();
    EXPECT_EQ(calls.last(), "quit");
    // Half a second at one tick every 10 ms allows about 50 turns; asking for 10 leaves room for a
    // busy machine.
    EXPECT_GE(turns, 10) << "the event loop stood still during the install";

    calls.clear();
    setRunnerSleep("30");
    auto cancelled = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(cancelled->check());
    // The task is kept instead of awaited, so the test can act while the runner sleeps. The sleep
    // of 30 seconds is long enough that the install cannot finish by itself first.
    auto installing = cancelled->install();
    ASSERT_TRUE(waitUntil([&] { return cancelled->cancellable() && cancelled->state().phase == DesktopUpdatePhase::installing; }));
    // A check asked while busy answers with the release it knows and keeps it for the offer after a cancel.
    const auto known = runTask(cancelled->check());
    ASSERT_TRUE(known);
    EXPECT_EQ(known->version, "1.4.0");
    ASSERT_TRUE(cancelled->state().manifest);
    EXPECT_EQ(cancelled->state().manifest->version, "1.4.0");
    cancelled->cancel();
    // Waiting for the task lets the clean-up finish before the phase and the folders are looked
    // at.
    runTask(std::move(installing));
    EXPECT_EQ(cancelled->state().phase, DesktopUpdatePhase::available);
    EXPECT_FALSE(cancelled->cancellable());
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_TRUE(leftovers(work.path()).isEmpty());
}

// Downloading into the AppImage's own folder keeps both files on one file system, where a rename
// can replace the old one in a single step. The hidden name carries the build number of the
// release, here 57.
TEST_F(UpdaterTest, TheAppImageDownloadsBesideItselfAndTheVerifiedFileReplacesIt)
{
    QDir(work.path()).mkpath("apps");
    appImage = work.path() + "/apps/Velmora.AppImage";
    writeFile(appImage, "the old image");
    // Occupies exactly the name the new download will use, so the install has to cope with the old
    // file.
    writeFile(work.path() + "/apps/.Velmora-update-57.AppImage", "left by an interrupted update");
    auto u = updater(DesktopInstallKind::linuxAppImage, 56);
    ASSERT_TRUE(runTask(u->check()));
    bool presentWhileDownloading = false;
    QObject::connect(u.get(), &DesktopUpdater::stateChanged, [&] {
        if (u->state().phase == DesktopUpdatePhase::downloading)
            presentWhileDownloading = QFile::exists(work.path() + "/apps/.Velmora-update-57.AppImage");
    });
    runTask(u->install());
    EXPECT_EQ(u->lastDownload(), work.path() + "/apps/.Velmora-update-57.AppImage");
    EXPECT_TRUE(presentWhileDownloading);
    EXPECT_EQ(readFile(appImage), package);
    // The old image was written without execute permission, so these bits have to come from the
    // update. Others may run the file but not write to it.
    EXPECT_EQ(QFileInfo(appImage).permissions() & (QFile::ExeOwner | QFile::ExeOther | QFile::WriteOther),
              QFile::ExeOwner | QFile::ExeOther);
    EXPECT_FALSE(QFile::exists(u->lastDownload()));
    // Comparing the whole list also shows that there was one start, followed by one quit, and
    // nothing else.
    EXPECT_EQ(calls, QStringList({"start /bin/sh -c while kill -0 77 2>/dev/null; do sleep 0.3; done; exec \"$0\" " + appImage, "quit"}));
    EXPECT_TRUE(leftovers(work.path()).isEmpty());

    // Another file put at the download's name after the check is never installed.
    calls.clear();
    writeFile(appImage, "the old image");
    auto swapped = updater(DesktopInstallKind::linuxAppImage, 56);
    ASSERT_TRUE(runTask(swapped->check()));
    // Unlike the overwrite in the Debian test, this puts a different file at the same name. The
    // remove comes first because QFile::rename does not replace an existing target.
    QObject::connect(swapped.get(), &DesktopUpdater::stateChanged, [&] {
        if (swapped->state().phase == DesktopUpdatePhase::installing) {
            writeFile(work.path() + "/apps/other", "not the release");
            QFile::remove(swapped->lastDownload());
            QFile::rename(work.path() + "/apps/other", swapped->lastDownload());
        }
    });
    runTask(swapped->install());
    EXPECT_EQ(swapped->state().error, DesktopUpdateError::install);
    EXPECT_EQ(readFile(appImage), "the old image");
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(UpdaterTest, AnAppImageInAFolderItCannotWriteFailsBeforeAnyByteIsFetched)
{
    QStringList places = {"/sys/Velmora.AppImage"}; // not even root writes there
    // Root ignores mode bits and could write to the locked folder, so that case is added for
    // ordinary users only.
    if (::geteuid() != 0) {
        QDir(work.path()).mkpath("locked");
        QFile::setPermissions(work.path() + "/locked", QFile::ReadOwner | QFile::ExeOwner);
        places << work.path() + "/locked/Velmora.AppImage";
    }
    for (const QString &place : places) {
        appImage = place;
        auto u = updater(DesktopInstallKind::linuxAppImage, 56);
        ASSERT_TRUE(runTask(u->check()));
        LogCapture log;
        runTask(u->install());
        EXPECT_EQ(u->state().phase, DesktopUpdatePhase::failed) << place.toStdString();
        EXPECT_EQ(u->state().error, DesktopUpdateError::install);
        EXPECT_TRUE(log.contains("[DesktopUpdater] no place to download to: "));
        // The manifest was requested, but the writable place is looked for before the package is.
        // The request list grows over both rounds, so neither of them may have fetched it.
        EXPECT_FALSE(fake.requested.contains("/pkg/Velmora-1.4.0.AppImage"));
    }
}

// A server that sends 1 KB and then nothing: after 120 s on the scope's clock, and not before, the download
// ends and nothing of it stays.
TEST_F(UpdaterTest, AStalledDownloadEndsAfterTheTimeOutAndLeavesNoFile)
{
    // Ownership moves to the scope, so a plain pointer is kept to advance the clock; it is valid
    // as long as the scope holds that clock.
    auto owned = std::make_unique<FakeClock>();
    FakeClock *clock = owned.get();
    scope.scope().set<Clock>(std::move(owned));
    // 64 KiB against the 1024 bytes that are sent keeps the download from completing. Size and
    // digest in the manifest match the full body, which leaves the stall as the only reason to
    // fail.
    const QByteArray big(64 * 1024, 'p');
    fake.bodies["/desktop/latest.json"] =
        QStringLiteral(R"({"version":"1.4.0","build":57,"packages":{"linux-deb":{"url":"%1","sha256":"%2","size":%3}}})")
            .arg(fake.url("/pkg/velmora_1.4.0.deb"), sha256Of(big))
            .arg(big.size())
            .toUtf8();
    fake.bodies["/pkg/velmora_1.4.0.deb"] = big;
    fake.stallAfter["/pkg/velmora_1.4.0.deb"] = 1024;
    auto u = updater(DesktopInstallKind::linuxDeb, 56);
    runTask(u->check());
    LogCapture log;
    auto installing = u->install();
    // The progress signal may be held back; what reached the disk is what arrived.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(u->lastDownload()).size() >= 1024; }));
    // One second short of the limit.
    clock->advance(std::chrono::seconds(119));
    // Gives the event loop real time to turn, so that a time-out that came too early would show in
    // the phase below.
    QTest::qWait(20);
    settleUntil([&] { return u->state().phase == DesktopUpdatePhase::downloading; });
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::downloading);
    // 119 + 1 = 120 seconds without a new byte, which reaches the limit exactly.
    clock->advance(std::chrono::seconds(1));
    runTask(std::move(installing));
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::failed);
    EXPECT_EQ(u->state().error, DesktopUpdateError::network);
    EXPECT_TRUE(log.contains("[DesktopUpdater] download failed: nothing received for 120 s"));
    EXPECT_FALSE(QFile::exists(u->lastDownload()));
    EXPECT_TRUE(leftovers(work.path()).isEmpty());
}

TEST_F(UpdaterTest, UpToDateUnsupportedAndFailures)
{
    // Build 57 against a manifest of build 57: an equal build is not an update.
    auto same = updater(DesktopInstallKind::linuxDeb, 57);
    EXPECT_FALSE(runTask(same->check()));
    EXPECT_EQ(same->state().phase, DesktopUpdatePhase::upToDate);
    fake.bodies["/desktop/deb-only.json"] = QStringLiteral(R"({"version":"1.4.0","build":57,"packages":{"linux-deb":{"url":"%1","sha256":"%2","size":3}}})")
                                                 .arg(fake.url("/pkg/x.deb"), QString(64, 'a'))
                                                 .toUtf8();
    // Build 1 is older than 57, so the missing AppImage entry is the only reason for having
    // nothing to offer.
    auto appImageCopy = updater(DesktopInstallKind::linuxAppImage, 1, "/desktop/deb-only.json");
    EXPECT_FALSE(runTask(appImageCopy->check())) << "no package for this kind";
    EXPECT_EQ(appImageCopy->state().phase, DesktopUpdatePhase::upToDate);
    auto store = updater(DesktopInstallKind::store, 1);
    EXPECT_FALSE(runTask(store->check()));
    EXPECT_EQ(store->state().phase, DesktopUpdatePhase::idle);
    // The two requests are those of the first two checks above; the store copy added none.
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

// A body longer than the release declares is cut off as it streams and refused; one shorter fails the check.
TEST_F(UpdaterTest, ADownloadOfTheWrongLengthIsRefusedAndDeleted)
{
    // One body has 15 + 1048576 bytes, the other 14, while the manifest goes on declaring 15.
    for (const QByteArray &body : {package + QByteArray(1 << 20, '!'), package.chopped(1)}) {
        calls.clear();
        fake.bodies["/pkg/velmora_1.4.0.deb"] = body;
        auto u = updater(DesktopInstallKind::linuxDeb, 1);
        runTask(u->check());
        LogCapture log;
        runTask(u->install());
        EXPECT_EQ(u->state().phase, DesktopUpdatePhase::failed);
        EXPECT_EQ(u->state().error, DesktopUpdateError::checksum);
        // Compares two truth values: the message has to appear for the long body and must be
        // absent for the short one.
        EXPECT_EQ(log.contains("[DesktopUpdater] download failed: more than the 15 bytes"), body.size() > package.size());
        EXPECT_FALSE(QFile::exists(u->lastDownload()));
        EXPECT_TRUE(leftovers(work.path()).isEmpty());
        EXPECT_TRUE(calls.isEmpty()) << "nothing is installed";
    }
}

TEST_F(UpdaterTest, CancellingADownloadOffersTheReleaseAgain)
{
    auto u = updater(DesktopInstallKind::linuxDeb, 1);
    runTask(u->check());
    u->cancel(); // nothing runs: nothing happens
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    // The install runs up to its first wait before it returns, so the phase and the total can be
    // checked without turning the event loop.
    auto installing = u->install();
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::downloading);
    EXPECT_EQ(u->state().total, package.size());
    EXPECT_TRUE(u->cancellable());
    u->cancel();
    runTask(installing);
    EXPECT_EQ(u->state().phase, DesktopUpdatePhase::available);
    // A cancel is not a failure: it leaves no error, and the manifest stays for the next offer.
    EXPECT_FALSE(u->state().error.has_value());
    EXPECT_TRUE(u->state().manifest.has_value());
    EXPECT_FALSE(QFile::exists(u->lastDownload()));
    EXPECT_TRUE(leftovers(work.path()).isEmpty());
    EXPECT_TRUE(calls.isEmpty()) << "nothing is installed";
}

} // namespace
