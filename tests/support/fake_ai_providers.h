/*
 * Plays scripted answers to AI calls over loopback HTTP. A test builds replies with the static
 * helpers, which touch no state, and stores them under a path with answer(). The handler set in
 * the constructor then takes them from the same map as requests arrive, so a path must be given
 * its replies before the code under test calls it.
 */
#pragma once

#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQueue>

// A loopback AI provider: answers each path from its queue of replies (the last one repeats), and builds the
// answers of the Gemini, chat-completions and hosted wire formats.
class FakeAiProvider
{
public:
    FakeAiProvider()
    {
        server.setFallback([this](const FakeHttpRequest &r) {
            // Looking up an unknown path adds an empty queue for it, which leads to the 404 below.
            QQueue<FakeHttpReply> &queue = replies[r.path];
            if (queue.isEmpty())
                return FakeHttpReply::json(QJsonObject{{"detail", "no reply queued"}}, 404);
            // The last reply stays in the queue: with A and B queued, three requests get A, B, B.
            return queue.size() > 1 ? queue.dequeue() : queue.head();
        });
    }

    // "http://127.0.0.1:<port>" without the trailing slash.
    QString base() const { return server.origin().chopped(1); }
    // Replaces what was left of the path's earlier queue; an empty list brings the 404 back.
    void answer(const QString &path, QList<FakeHttpReply> queue) { replies[path] = QQueue<FakeHttpReply>(queue); }

    static FakeHttpReply geminiText(const QStringList &parts, const QString &finish = "STOP")
    {
        QJsonArray list;
        for (const QString &p : parts)
            list.append(QJsonObject{{"text", p}});
        return FakeHttpReply::json(QJsonObject{
            {"candidates", QJsonArray{QJsonObject{{"content", QJsonObject{{"parts", list}}}, {"finishReason", finish}}}}});
    }
    static FakeHttpReply chatText(const QString &content, const QString &finish = "stop")
    {
        return FakeHttpReply::json(QJsonObject{{"choices", QJsonArray{QJsonObject{
                                                                {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                                                                {"finish_reason", finish}}}}});
    }
    // The status goes out twice, as the HTTP status and as "code" in the body.
    static FakeHttpReply providerError(int status, const QString &message, const QString &statusName = QString())
    {
        QJsonObject error{{"code", status}, {"message", message}};
        if (!statusName.isEmpty())
            error.insert("status", statusName);
        return FakeHttpReply::json(QJsonObject{{"error", error}}, status);
    }
    static FakeHttpReply hostedText(const QString &text, const QString &stop = "end")
    {
        return FakeHttpReply::json(QJsonObject{{"text", text}, {"stop", stop}});
    }
    static FakeHttpReply hostedError(int status, const QString &code)
    {
        return FakeHttpReply::json(QJsonObject{{"detail", QJsonObject{{"code", code}}}}, status);
    }

    FakeHttpServer server;
    QHash<QString, QQueue<FakeHttpReply>> replies;
};
