#pragma once

#include "features/comments/presentation/comments_list.h"
#include "features/comments/presentation/community_views.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QQmlEngine>

// "just now", then "5m ago", "3h ago", "2d ago", "1w ago", "4mo ago", "1y ago" (fixed English, as every
// community tile shows it).
QString communityTimeLabel(const QDateTime &then, const QDateTime &now);

// A date as the community feed's masthead prints it: the abbreviated month, the day and the year in the
// language given (a two-letter code), in capitals.
QString communityMastheadDate(const QDate &date, const QString &language);

// One comment list for the views: the comments of a chapter (`novelKey` and `chapterIndex`), of a novel
// (`novelKey` alone) or of every novel (neither), without blocked authors, live while `live` is set.
class CommentsFeedModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY scopeChanged)
    Q_PROPERTY(int chapterIndex READ chapterIndex WRITE setChapterIndex NOTIFY scopeChanged)
    Q_PROPERTY(bool global READ isGlobal WRITE setGlobal NOTIFY scopeChanged)
    Q_PROPERTY(bool live READ isLive WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY stateChanged)
    // "idle" (no scope yet), "loading", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    // Shown comments before `limit` cuts them.
    Q_PROPERTY(int total READ total NOTIFY stateChanged)
    // Comments the list holds, blocked authors' included; while it loads again or after a failure, the count of
    // the last page held.
    Q_PROPERTY(int held READ held NOTIFY stateChanged)
    // The signed-in account may remove anybody's comment.
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY adminChanged)
    // A pull to refresh is waiting for the first page; the shown comments stay until it comes.
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        BodyRole,
        RatingRole,
        NicknameRole,
        AvatarRole,
        NovelKeyRole,
        NovelTitleRole,
        ChapterIndexRole,
        TimeRole,
        MineRole,
        ReplyCountRole,
        // False for a comment that came without its reply count: it shows no thread section.
        ThreadRole,
        UserIdRole,
        // [{emoji, count, mine}] of the counts above 0, in the service's order.
        ReactionsRole,
        CanDeleteRole,
        AuthorRole,
        CoverRole,
    };
    explicit CommentsFeedModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    int chapterIndex() const { return m_chapterIndex; }
    void setChapterIndex(int index);
    bool isGlobal() const { return m_global; }
    void setGlobal(bool global);
    bool isLive() const { return m_liveWanted; }
    void setLive(bool live);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    QString status() const;
    bool hasMore() const;
    bool loadingMore() const;
    int total() const { return int(m_rows.size()); }
    int held() const;

    bool isAdmin() const;
    bool isRefreshing() const { return m_refreshing; }
    Q_INVOKABLE void retry();
    // Pull to refresh: the first page again, drawn in place of the shown one when it comes; a failure shows the
    // error view like a failed first load. Ends in refreshed().
    Q_INVOKABLE void refresh();
    // Takes the comment away at once and asks the service to delete it; a refusal reloads the list, another
    // failure puts it back at the top. Both say so through `notice`.
    Q_INVOKABLE void deleteComment(int row);
    // The comment with that id, wherever live changes have moved it since it was asked for; gone: nothing.
    Q_INVOKABLE void deleteCommentById(const QString &id);
    // The id of the comment in that row ("" outside the rows).
    Q_INVOKABLE QString commentIdAt(int row) const;
    Q_INVOKABLE void toggleReaction(int row, const QString &emoji);
    Q_INVOKABLE void loadMore();
    // The reader of the comment's chapter: "/novel/<key>/reader/<index>".
    Q_INVOKABLE QString readerPath(int row) const;
    // Today's date as the feed's masthead prints it, in the language in force ("DEC 31, 2026").
    Q_INVOKABLE QString mastheadDate() const;

    // Tests: "now" for the time labels.
    void setNowForTests(const QDateTime &now) { m_now = now; }

signals:
    void scopeChanged();
    void liveChanged();
    void stateChanged();
    void adminChanged();
    void refreshingChanged();
    // A pull's refresh ended (at once when there is no list to refresh).
    void refreshed();
    // A short text for the snack bar.
    void notice(const QString &text);

private:
    void rebind();
    // Draws the rows again from the list.
    void redraw();
    QList<Comment> shown() const;

    QString m_novelKey;
    int m_chapterIndex = -1;
    bool m_global = false;
    bool m_liveWanted = false;
    int m_limit = 0;
    CommentsList::Handle m_list;
    CommentsList::LiveHandle m_live;
    QList<Comment> m_rows;
    QDateTime m_now;
    bool m_refreshing = false;
    int m_lastHeld = 0;
};
QList<QPair<QString, QUrl>> commentsScreens();
