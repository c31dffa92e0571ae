#include "channel_hub.h"
#include "method_codec.h"
#include "single_instance.h"
#include "support/wait_until.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(ChannelHub, CallsCrossAsynchronouslyAndUnknownChannelsAreNotImplemented)
{
    ChannelHub hub;
    bool handled = false;
    hub.hostEnd()->setHandler("velmora/test", [&](const QByteArray &bytes, velmora::Messenger::Reply reply) {
        handled = true;
        const auto call = velmora::codec::decodeCall(bytes);
        reply(velmora::codec::encodeSuccess(call.method + QStringLiteral(":") + call.args.toString()));
    });
    QList<velmora::codec::Reply> replies;
    hub.appEnd()->send("velmora/test", velmora::codec::encodeCall("echo", QStringLiteral("hi")),
                       [&](const QByteArray &b) { replies.append(velmora::codec::decodeReply(b)); });
    hub.appEnd()->send("velmora/none", velmora::codec::encodeCall("x"),
                       [&](const QByteArray &b) { replies.append(velmora::codec::decodeReply(b)); });
    EXPECT_FALSE(handled) << "never delivered re-entrantly";
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[0].status, velmora::codec::Status::Ok);
    EXPECT_EQ(replies[0].result.toString(), "echo:hi");
    EXPECT_EQ(replies[1].status, velmora::codec::Status::NotImplemented);
}

// A later start hands its links to the first, several files opened at once together and in order, also while a
// peer that never finishes its message hangs on; that peer is dropped after a short while. The later start is
// answered only once the first has taken the links in, and learns what it made of them.
TEST(SingleInstance, SecondStartHandsItsLinksToTheFirst)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(first.listen());
    QList<QStringList> activated;
    SingleInstance::Answer answer;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList &links, const SingleInstance::Answer &a) {
        activated << links;
        answer = a;
    });
    QLocalSocket stalled;
    stalled.connectToServer(first.socketPath());
    ASSERT_TRUE(stalled.waitForConnected(kPatienceMs));
    stalled.write(QByteArray("\0\0", 2)); // half a length, then nothing
    stalled.flush();

    // The second start blocks on its socket, as the real one does, so it runs on its own thread.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path(), "velmora-test");
        if (other.claim() != SingleInstance::Role::Secondary)
            return SingleInstance::HandOver{};
        return other.handOver({QStringLiteral("file:///b/one.epub"), QStringLiteral("file:///b/two.pdf"),
                               QStringLiteral("file:///b/three.png"), QStringLiteral("file:///b/pipe.epub")},
                              kPatienceMs);
    });
    ASSERT_TRUE(waitUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated[0], QStringList({"file:///b/one.epub", "file:///b/two.pdf", "file:///b/three.png", "file:///b/pipe.epub"}));
    // Taking them in takes a while (the application is busy): the sender waits for it.
    QTest::qWait(1200);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    answer(2, 1, {}, {QStringLiteral("pipe.epub (a pipe)")});
    ASSERT_TRUE(waitUntil([&] { return bool(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready); }));
    const SingleInstance::HandOver handed = second.get();
    EXPECT_EQ(handed.outcome, SingleInstance::HandOver::Outcome::Confirmed);
    EXPECT_EQ(handed.summary(), "handed over to the running copy: 2 books queued, 1 not a book file and skipped, "
                                "refused: pipe.epub (a pipe)");
    EXPECT_TRUE(waitUntil([&] { return stalled.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activated.size(), 1);
}

TEST(SingleInstance, LockOfACrashedProcessIsTakenOver)
{
    QTemporaryDir dir;
    // A process id that no longer runs.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    SingleInstance probe(dir.path(), "velmora-test");
    QFile stale(probe.lockPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + "\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QFile staleSocket(probe.socketPath());
    ASSERT_TRUE(staleSocket.open(QIODevice::WriteOnly));
    staleSocket.close();

    SingleInstance next(dir.path(), "velmora-test");
    EXPECT_EQ(next.claim(), SingleInstance::Role::Primary);
    EXPECT_TRUE(next.listen()) << "a socket file left behind does not block listening";
}

// What the sender prints is what happened: a copy that takes the message but never answers has it (and may
// still act on it), while one that never listens got nothing, and the sender says so and fails.
TEST(SingleInstance, TheSenderIsToldWhatBecameOfItsHandOver)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary); // holds the lock but does not listen yet
    SingleInstance second(dir.path(), "velmora-test");
    ASSERT_EQ(second.claim(), SingleInstance::Role::Secondary);
    const SingleInstance::HandOver nobody = second.handOver({QStringLiteral("quillnest://novel/x")}, 1000);
    EXPECT_EQ(nobody.outcome, SingleInstance::HandOver::Outcome::NotHandedOver);
    EXPECT_EQ(nobody.summary(), "the running copy neither took the links in nor closed within 1 s; nothing handed over");

    ASSERT_TRUE(first.listen());
    QObject::connect(&first, &SingleInstance::activated, [](const QStringList &, const SingleInstance::Answer &) {});
    auto unanswered = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path(), "velmora-test");
        other.claim();
        return other.handOver({QStringLiteral("quillnest://novel/x")}, 300);
    });
    ASSERT_TRUE(waitUntil([&] { return bool(unanswered.wait_for(std::chrono::seconds(0)) == std::future_status::ready); }));
    const SingleInstance::HandOver sent = unanswered.get();
    EXPECT_EQ(sent.outcome, SingleInstance::HandOver::Outcome::Unconfirmed);
    EXPECT_EQ(sent.summary(), "sent to the running copy, which did not confirm in time; it may still take it in");
}

// A copy that could not keep some of the files (its database refused their rows as it ends) says which: the
// sender is told "queued" only for the others and hands the rest over again, to whichever copy then listens.
TEST(SingleInstance, FilesTheCopyCouldNotKeepAreHandedOverAgain)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(first.listen());
    QList<QStringList> activated;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList &links, const SingleInstance::Answer &answer) {
        activated << links;
        if (activated.size() == 1)
            answer(1, 1, {QStringLiteral("file:///b/two.epub")}, {});
        else
            answer(1, 0, {}, {});
    });
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path(), "velmora-test");
        other.claim();
        return other.handOver({QStringLiteral("file:///b/one.epub"), QStringLiteral("file:///b/two.epub"),
                               QStringLiteral("file:///b/three.png")},
                              kPatienceMs);
    });
    ASSERT_TRUE(waitUntil([&] { return bool(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready); }));
    const SingleInstance::HandOver handed = second.get();
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[1], QStringList({"file:///b/two.epub"}));
    EXPECT_EQ(handed.outcome, SingleInstance::HandOver::Outcome::Confirmed);
    EXPECT_EQ(handed.summary(), "handed over to the running copy: 2 books queued, 1 not a book file and skipped");
}

// A selection of thousands of files opened at once is more than one message holds: all of it is handed over, in
// order, in as many messages as it takes.
TEST(SingleInstance, LinksTooManyForOneMessageGoInSeveral)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(first.listen());
    QList<QStringList> activated;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList &links, const SingleInstance::Answer &answer) {
        activated << links;
        answer(int(links.size()), 0, {}, {});
    });
    QStringList links;
    for (int i = 0; i < 3000; ++i)
        links << QStringLiteral("file:///home/reader/Books/a%1 with a longer name.epub").arg(i);
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path(), "velmora-test");
        other.claim();
        return other.handOver(links, kPatienceMs);
    });
    ASSERT_TRUE(waitUntil([&] { return bool(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready); }));
    const SingleInstance::HandOver handed = second.get();
    EXPECT_EQ(handed.outcome, SingleInstance::HandOver::Outcome::Confirmed);
    EXPECT_EQ(handed.queued, 3000);
    EXPECT_GE(activated.size(), 3);
    QStringList received;
    for (const QStringList &part : std::as_const(activated))
        received << part;
    EXPECT_EQ(received, links);
}

// A file manager opening many files starts one copy a file, all at once, while the running copy is too busy to
// accept them: every one of them waits its turn and is answered, none is taken for a copy that does not listen.
TEST(SingleInstance, ABurstOfLaterStartsWhileTheCopyIsBusyIsAnsweredInFull)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(first.listen());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList &, const SingleInstance::Answer &answer) {
        ++activations;
        answer(1, 0, {}, {});
    });
    constexpr int kStarts = 80;
    std::vector<std::future<SingleInstance::HandOver>> starts;
    std::atomic<int> connecting{0};
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(std::async(std::launch::async, [&, i] {
            SingleInstance other(dir.path(), "velmora-test");
            other.claim();
            ++connecting;
            return other.handOver({QStringLiteral("file:///b/%1.epub").arg(i)}, 4 * kPatienceMs);
        }));
    }
    // The copy is busy (an import on its thread) while they all start and connect.
    while (connecting < kStarts)
        QThread::msleep(10);
    QThread::sleep(3);
    const auto allDone = [&] {
        return std::all_of(starts.begin(), starts.end(), [](const auto &start) {
            return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    ASSERT_TRUE(waitUntil(allDone, 4 * kPatienceMs));
    int confirmed = 0;
    for (auto &start : starts)
        confirmed += start.get().outcome == SingleInstance::HandOver::Outcome::Confirmed;
    EXPECT_EQ(confirmed, kStarts);
    EXPECT_EQ(activations, kStarts);
}

// The first copy keeps its lock to the end of its process, through a shut-down that outlasts its event loop, so a
// later start never runs beside it on the same data; once it no longer listens, a later start waits for the lock
// and takes it when the process is gone.
TEST(SingleInstance, TheLockIsHeldUntilTheProcessEnds)
{
    QTemporaryDir dir;
    // A child copy that takes the lock, stops listening as its quit begins, and lingers in its shut-down.
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_TEST_LOCK_DIR", dir.path());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=SingleInstanceHolder.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(holder.waitForStarted());
    SingleInstance probe(dir.path(), "velmora-test");
    // The child says when it has stopped listening: between its claim and its listening the socket is absent too,
    // and a loaded machine can stretch that moment long enough to be taken for the end.
    const QString stopped = QDir(dir.path()).filePath("stopped-listening");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(stopped); }, 20000));
    ASSERT_TRUE(QFile::exists(probe.lockPath()));
    ASSERT_FALSE(QFile::exists(probe.socketPath()));
    ASSERT_EQ(holder.state(), QProcess::Running);

    SingleInstance later(dir.path(), "velmora-test");
    ASSERT_EQ(later.claim(), SingleInstance::Role::Secondary) << "the ending copy still holds the lock";
    EXPECT_EQ(later.handOver({QStringLiteral("file:///b/x.epub")}, 300).outcome,
              SingleInstance::HandOver::Outcome::NotHandedOver)
        << "not while its process lingers";
    const SingleInstance::HandOver next = later.handOver({QStringLiteral("file:///b/x.epub")}, kPatienceMs);
    EXPECT_EQ(next.outcome, SingleInstance::HandOver::Outcome::BecameFirst) << "taken once the process is gone";
    EXPECT_EQ(next.left, QStringList({"file:///b/x.epub"})) << "its own to open";
    EXPECT_EQ(next.summary(), "the earlier copy has closed; starting");
    EXPECT_TRUE(holder.waitForFinished(kPatienceMs));
    // A clean end: under the leak check too, the lock kept to the end is not a lost block.
    EXPECT_EQ(holder.exitCode(), 0);
}

// Run by the test above as a child process, never on its own.
TEST(SingleInstanceHolder, DISABLED_HoldsTheLockThroughAShutDown)
{
    const QByteArray dir = qgetenv("VELMORA_TEST_LOCK_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "only as the child of TheLockIsHeldUntilTheProcessEnds";
    auto *instance = new SingleInstance(QString::fromUtf8(dir), "velmora-test");
    ASSERT_EQ(instance->claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(instance->listen());
    instance->holdUntilProcessEnds();
    delete instance; // the object goes; the lock stays with the process
    QFile stopped(QDir(QString::fromUtf8(dir)).filePath("stopped-listening"));
    ASSERT_TRUE(stopped.open(QIODevice::WriteOnly));
    stopped.close();
    QTest::qSleep(5000); // a shut-down that outlasts the event loop
}

// The lock and socket folder is trusted only when it is the user's own and private; a folder someone else could
// reach (or a link to one) is never used, and the start goes on alone with one line saying why.
TEST(SingleInstance, OnlyAPrivateFolderIsUsed)
{
    QTemporaryDir root;
    const QString open = root.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                 | QFileDevice::ExeOther));
    const QString privateDir = root.filePath("private");
    ASSERT_TRUE(QDir().mkpath(privateDir));
    ASSERT_TRUE(QFile::setPermissions(privateDir,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString link = root.filePath("link");
    ASSERT_TRUE(QFile::link(privateDir, link));

    const std::pair<QString, std::string> refused[] = {{open, "mode 0707, not 0700"}, {link, "a symbolic link"}};
    for (const auto &[dir, why] : refused) {
        testing::internal::CaptureStderr();
        SingleInstance instance(dir, "velmora-test");
        EXPECT_EQ(instance.claim(), SingleInstance::Role::Primary);
        EXPECT_FALSE(instance.listen());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("is not private to this user (" + why + "); starting without it"), std::string::npos)
            << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(QFile::exists(instance.lockPath()));
        EXPECT_FALSE(QFile::exists(instance.socketPath()));
    }

    // A missing folder is made private; an existing private one is used as it is.
    const QString made = root.filePath("made");
    SingleInstance first(made, "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(first.listen());
    SingleInstance second(privateDir, "velmora-test");
    EXPECT_EQ(second.claim(), SingleInstance::Role::Primary);
    EXPECT_TRUE(QFile::exists(second.lockPath()));
}
