/*
 * Gives each test its own HTTP and realtime servers and points the static entry points of the
 * lists and reply threads at them. The constructor makes that switch and the destructor takes it
 * back, so a test only adds routes and watches lists. The JSON builders produce rows as the
 * service sends them, with chapters counted from one.
 */
#pragma once

#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/notifications/domain/comment_reply_watcher.h"
#include "core/network/realtime_client.h"
#include "features/comments/data/comments_repository.h"
#include "features/comments/presentation/comment_replies.h"
#include "features/comments/presentation/comments_list.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_realtime_server.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

// A comment service and a realtime socket on loopback, and the lists made on them.
class CommentsFixture : public ::testing::Test
{
protected:
    // The client needs the running server's origin, which works because server is declared before
    // http, and http before repository.
    CommentsFixture() : http(BaseOptions{server.origin()}), repository(http)
    {
        RealtimeOptions options;
        options.endpoint = QUrl(realtimeServer.endpoint());
        options.apiKey = "k";
        realtime = std::make_unique<RealtimeClient>(options);
        // The callbacks read the members when called, so a test can flip backendUp halfway
        // through.
        CommentsList::useForTests(&repository, CommentsBackend{[this] { return backendUp; },
                                                               [this]() -> RealtimeClient & { return *realtime; },
                                                               [this] { return userId; }});
        // A thread lingers 200 ms after its last watcher; tests that wait it out depend on this
        // figure.
        CommentReplies::useForTests(&repository, std::chrono::milliseconds(200));
    }
    ~CommentsFixture() override
    {
        // This runs while the members still exist, so the lists let go of the repository before it
        // is destroyed.
        CommentsList::useForTests(nullptr, std::nullopt);
        CommentReplies::useForTests(nullptr);
        // Objects released with deleteLater() are destroyed here, while the servers are still up,
        // and not during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

public:
    // Chapter 5 here is chapter 4 to CommentsList::watch.
    static QJsonObject comment(const QString &id, const QString &key = "k", int wireChapter = 5,
                               const QJsonObject &extra = {})
    {
        QJsonObject o{{"id", id}, {"novel_key", key}, {"chapter_index", wireChapter},
                      {"created_at", "2024-05-01T10:00:00Z"}, {"comment", "text " + id}};
        // Inserting replaces a key already present, so extra can override a default as well as add
        // fields.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    }
    static QJsonObject page(const QStringList &ids, const QJsonValue &nextBefore = QJsonValue::Null)
    {
        QJsonArray items;
        for (const QString &id : ids)
            items.append(comment(id));
        return QJsonObject{{"items", items}, {"next_before", nextBefore}};
    }
protected:
    // A list with no state yet and a loaded empty one both give no ids; check state() where that
    // matters.
    static QStringList ids(const CommentsList &list)
    {
        QStringList out;
        if (list.state())
            for (const Comment &c : list.state()->items)
                out.append(c.id);
        return out;
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    TempDataDir data;
    ScopedAppScope scope; // the participation flag is a preference
    FakeHttpServer server;
    FakeRealtimeServer realtimeServer;
    HttpClient http;
    CommentsRepository repository;
    std::unique_ptr<RealtimeClient> realtime;
    bool backendUp = true;
    QString userId = "me";
};
