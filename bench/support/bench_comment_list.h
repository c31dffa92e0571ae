#pragma once

// The comment list as the comment screens show it, for frame-time measures: an 800 × 820 window with a ListView
// (cache buffer 400) of `CommentTile`s over `comments`, maps of id, nickname, avatarEmoji, timeLabel, body,
// rating, replyCount, hasThread, mine, userId, reactions and author (the missing ones take the tile's
// defaults). The caller registers the QML modules first.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_run.h"

// The window goes before its engine.
struct CommentListWindow {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QQuickItem *list = nullptr;
};

// The window shown, once its list is taller than `filledPx`; a null `root` when it cannot be made or never
// fills, with the benchmark failed.
inline CommentListWindow showCommentList(benchmark::State &state, const QVariantList &comments, double filledPx)
{
    CommentListWindow w;
    w.engine = std::make_unique<QQmlEngine>();
    w.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(w.engine.get());
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Velmora.Theme
        import Velmora.Comments
        ApplicationWindow { width: 800; height: 820; visible: true; color: AppColors.background
            property alias list: list
            property var comments: []
            ListView { id: list; anchors.fill: parent; model: comments; cacheBuffer: 400
                delegate: CommentTile {
                    required property var modelData
                    required property int index
                    width: list.width
                    divider: index > 0
                    commentId: modelData.id
                    nickname: modelData.nickname
                    avatarEmoji: modelData.avatarEmoji
                    timeLabel: modelData.timeLabel
                    body: modelData.body
                    rating: modelData.rating || 0
                    replyCount: modelData.replyCount || 0
                    hasThread: !!modelData.hasThread
                    mine: !!modelData.mine
                    authorId: modelData.userId
                    reactions: modelData.reactions || []
                    author: modelData.author || ({})
                } } })",
                      QUrl(QStringLiteral("qrc:/bench/Comments.qml")));
    w.root.reset(component.create());
    if (!w.root) {
        state.SkipWithError(qPrintable(component.errorString()));
        return w;
    }
    w.root->setProperty("comments", comments);
    w.window = qobject_cast<QQuickWindow *>(w.root.get());
    w.list = w.root->property("list").value<QQuickItem *>();
    QQuickItem *list = w.list;
    if (!waitForReady(state, [list, filledPx] { return list->property("contentHeight").toDouble() > filledPx; }, 10000,
                      "the comment list never filled"))
        w.root.reset();
    return w;
}
