#pragma once

#include "features/comments/domain/comment_models.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantMap>
#include <chrono>

// The state of a comment or reply being written: the text, the chosen stars, one post in flight, the error
// line and the pause after the service's rate limit. `kind` says what is written:
//  - "chapter": a comment on `chapterIndex`, shown at once at the top of that chapter's open list;
//  - "novel": a comment on the picked chapter of a novel of `chapterCount` chapters, shown at the top of the
//    novel's and that chapter's lists where they are open;
//  - "reply": a reply to `commentId` (answering the reply `replyToId` when set), counted in every open list
//    holding the comment and added to its held thread.
// Whatever happens on screen, a post that went through updates the lists; `posted` then tells the view.
class CommentComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY inputsChanged)
    Q_PROPERTY(QString novelKey MEMBER m_novelKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIndex READ chapterIndex WRITE setChapterIndex NOTIFY inputsChanged)
    Q_PROPERTY(int chapterCount READ chapterCount WRITE setChapterCount NOTIFY inputsChanged)
    Q_PROPERTY(QString commentId MEMBER m_commentId NOTIFY inputsChanged)
    Q_PROPERTY(QString replyToId MEMBER m_replyToId NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY stateChanged)
    // 1 to 5; 0 for none.
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY stateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(bool coolingDown READ coolingDown NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    // The user's own avatar emoji from the community profile; empty while there is none.
    Q_PROPERTY(QString avatarEmoji READ avatarEmoji NOTIFY avatarChanged)
public:
    static constexpr int kMaxLength = 2000; // UTF-16 units of the trimmed text
    static constexpr std::chrono::milliseconds kCooldown{10'000};

    explicit CommentComposerModel(QObject *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    int chapterIndex() const { return m_chapterIndex; }
    void setChapterIndex(int index);
    int chapterCount() const { return m_chapterCount; }
    void setChapterCount(int count);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int rating() const { return m_rating; }
    void setRating(int rating);
    bool sending() const { return m_sending; }
    bool coolingDown() const { return m_cooldown.isActive(); }
    QString error() const { return m_error; }
    bool canSubmit() const;
    QString avatarEmoji() const;

    // Star `n` sets the rating, or clears it when it is already `n`.
    Q_INVOKABLE void tapStar(int n);
    Q_INVOKABLE void submit();
    // How much of a typed or pasted text the field keeps: the first kMaxLength characters as the user sees them
    // (grapheme clusters), given as a length in UTF-16 units. Sending still counts units, so a text of many
    // emoji that the field keeps can be refused at sending.
    Q_INVOKABLE int keptLength(const QString &text) const;

    // Tests: the pause after a rate limit.
    void setCooldownForTests(std::chrono::milliseconds pause) { m_cooldownLength = pause; }

signals:
    void inputsChanged();
    void stateChanged();
    void avatarChanged();
    // The post went through: the comment's or reply's fields (id, body, nickname, chapterIndex).
    void posted(const QVariantMap &result);

private:
    QCoro::Task<> postComment(QString text);
    QCoro::Task<> postReply(QString text);
    void fail(std::exception_ptr error);
    void setError(const QString &error);

    QString m_kind = QStringLiteral("chapter");
    QString m_novelKey;
    int m_chapterIndex = 0;
    int m_chapterCount = -1;
    QString m_commentId;
    QString m_replyToId;
    QString m_text;
    int m_rating = 0;
    bool m_sending = false;
    QString m_error;
    QTimer m_cooldown;
    std::chrono::milliseconds m_cooldownLength = kCooldown;
};
