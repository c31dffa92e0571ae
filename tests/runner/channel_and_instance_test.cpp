#include "channel_hub.h"
#include "method_codec.h"
#include "single_instance.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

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
    QTRY_COMPARE(replies.size(), 2);
    EXPECT_EQ(replies[0].status, velmora::codec::Status::Ok);
    EXPECT_EQ(replies[0].result.toString(), "echo:hi");
    EXPECT_EQ(replies[1].status, velmora::codec::Status::NotImplemented);
}

TEST(SingleInstance, SecondStartHandsItsLinkToTheFirst)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    ASSERT_TRUE(first.listen());
    QSignalSpy activated(&first, &SingleInstance::activated);

    // The second start blocks on its socket, as the real one does, so it runs on its own thread.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path(), "velmora-test");
        if (other.claim() != SingleInstance::Role::Secondary)
            return false;
        return other.handOver(QStringLiteral("quillnest://novel/abc"), 3000);
    });
    QTRY_COMPARE(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toString(), "quillnest://novel/abc");
    QTRY_VERIFY(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    EXPECT_TRUE(second.get());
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

TEST(SingleInstance, NoAnswerFromTheHolderIsNotAHandOver)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path(), "velmora-test");
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary); // holds the lock but never listens
    SingleInstance second(dir.path(), "velmora-test");
    ASSERT_EQ(second.claim(), SingleInstance::Role::Secondary);
    EXPECT_FALSE(second.handOver("quillnest://novel/x", 200));
}
