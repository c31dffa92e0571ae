#pragma once

#include "features/community/domain/channels_list.h"
#include "features/community/domain/post_states.h"

#include <QObject>
#include <memory>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>

class AppScope;

// The community's channel, post and reply views over the list states: the records as plain maps for QML, the
// administrators' actions with their messages, and the composers' checks. Every text other readers wrote is
// handed over as it came; the views draw it as plain text.

namespace SocialViews {
// The eight reactions the pickers offer, in their order.
QStringList reactionEmojis();
// The chips of a reaction map: counts above 0, known emoji in the picker's order, others first (by text, so the
// order holds from one draw to the next). [{emoji, count, selected}]
QVariantList reactionChips(const QHash<QString, qint64> &reactions, const QStringList &mine);
QVariantMap channelMap(const SocialChannel &channel, bool hasNew);
QVariantMap postMap(const SocialPost &post, const QDateTime &now);
QVariantMap replyMap(const SocialReply &reply, const QDateTime &now);
// Whether a user may write a post in the channel: never in a locked one, administrators only in announcement
// and read-only ones.
bool canPost(const SocialChannel &channel, bool isAdmin);
// Whether the channel takes replies: not locked and not read-only (administrators included).
bool canReply(const SocialChannel &channel);
// A channel type's name: in capitals for tags and the channel header ("READ-ONLY"), in small letters for the
// editor's choice ("read-only"). An unknown type reads as a text channel, as the records read it.
QString channelTypeLabel(const QString &type);
QString channelTypeOptionLabel(const QString &type);
// The text of a failure for the toasts that end with the error's own words.
QString errorText(std::exception_ptr error);
bool isAdmin();
// The composers' length test: UTF-16 units of the trimmed text.
bool tooLong(const QString &trimmed, int limit);
} // namespace SocialViews

// Shared by every channel view: the channel lists (archived hidden and shown) of the scope, built when a
// screen first shows them.
class SocialChannels
{
public:
    static std::unique_ptr<SocialChannels> create(AppScope &scope);
    static ChannelsList &list(bool includeArchived);
    static ChannelLastVisitedStore &visits();
    // The channels screens showing each list; the last one to go lets its list go (`ChannelsList::dispose`).
    static void watch(bool includeArchived);
    static void unwatch(bool includeArchived);

private:
    SocialChannels() = default;
    std::unique_ptr<ChannelsList> m_lists[2];
    int m_watchers[2] = {0, 0};
};

// The channels screen: the list of the show-archived flag, the new-activity marks, and the administrators' lock,
// archive and delete actions.
class ChannelsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showArchived READ showArchived WRITE setShowArchived NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    // "loading", "error", "notFound" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)
    // The screen is on view (not covered by a page pushed over it, not on a hidden tab): only then does the
    // application's return to the foreground ask the service for the list again.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit ChannelsScreenModel(QObject *parent = nullptr);
    ~ChannelsScreenModel() override;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    bool showArchived() const { return m_showArchived; }
    void setShowArchived(bool on);
    bool isAdmin() const;
    QString status() const;
    QVariantList channels() const;

    // The id the detail pane shows for `selected`: kept when it is "__feed__" or a listed channel, else the
    // first channel ("__feed__" without channels).
    Q_INVOKABLE QString resolveSelected(const QString &selected) const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void revalidate();
    Q_INVOKABLE void toggleLock(const QString &channelId);
    Q_INVOKABLE void toggleArchive(const QString &channelId);
    Q_INVOKABLE void deleteChannel(const QString &channelId);
    Q_INVOKABLE QVariantMap channel(const QString &channelId) const;

signals:
    void changed();
    void toast(const QString &text);
    // The pull-down refresh has the service's answer (or kept the shown list after a failure).
    void refreshed();
    void shownChanged();

private:
    std::optional<SocialChannel> find(const QString &channelId) const;
    void ensureBuilt(bool includeArchived);
    bool m_showArchived = false;
    bool m_shown = false;
};

// The administrators' channel form: create (no `channelId`) or edit.
class ChannelEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The channel has its own signal: the form's fields start from it, and a signal shared with the busy flag and
    // the error line would put the channel's values back over what the user typed each time a save is refused.
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY existingChanged)
    Q_PROPERTY(bool isEdit READ isEdit NOTIFY existingChanged)
    Q_PROPERTY(QVariantMap existing READ existing NOTIFY existingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit ChannelEditorModel(QObject *parent = nullptr);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    bool isEdit() const { return m_existing.has_value(); }
    QVariantMap existing() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // Checks the form and sends it; `saved` once the channel is in the list.
    Q_INVOKABLE void submit(const QString &name, const QString &slug, const QString &description,
                            const QString &position, const QString &novelKey, const QString &type);
    // "0" and digits only: 0 when empty or out of range.
    static qint64 parsePosition(const QString &text);

signals:
    void changed();
    void existingChanged();
    void saved();

private:
    void setError(const QString &text);
    QString m_channelId;
    std::optional<SocialChannel> m_existing;
    bool m_busy = false;
    QString m_error;
};

// One channel's screen: the channel, its posts without blocked authors, paging, reactions, pins and deletions.
class ChannelPostsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY changed)
    Q_PROPERTY(QVariantMap channel READ channel NOTIFY changed)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool canPost READ canPost NOTIFY changed)
    // "loading", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList posts READ posts NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
public:
    explicit ChannelPostsModel(QObject *parent = nullptr);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QVariantMap channel() const;
    bool hasChannel() const { return m_channel.has_value(); }
    bool isAdmin() const;
    bool canPost() const;
    QString status() const;
    QVariantList posts() const;
    bool hasMore() const;
    bool loadingMore() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void react(const QString &postId, const QString &emoji);
    Q_INVOKABLE void togglePin(const QString &postId);
    // Removes the post at once and asks the service; a refusal puts it back first.
    Q_INVOKABLE void deletePost(const QString &postId);
    // Hands the post to the post screen it is about to open.
    Q_INVOKABLE void seed(const QString &postId);
    // After the composer created `postId`: the visit and the watch of its replies.
    Q_INVOKABLE void afterCreated(const QVariantMap &post);

    void setNowForTests(const QDateTime &now) { m_now = now; }

signals:
    void changed();
    void toast(const QString &text);
    // The pull-down refresh has its newest posts (or kept the shown ones after a failure).
    void refreshed();

private:
    QCoro::Task<> loadChannel();
    std::optional<SocialPost> post(const QString &postId) const;
    void markVisited(bool fromService);

    QString m_channelId;
    PostsList::Handle m_list;
    std::optional<SocialChannel> m_channel;
    bool m_confirmed = false; // the service gave this screen the channel
    int m_generation = 0;
    QDateTime m_now;
};

// The post screen: the post, its channel, the threaded replies without blocked authors, reactions and deletions.
class PostDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString postId READ postId WRITE setPostId NOTIFY changed)
    // "loading", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantMap post READ post NOTIFY changed)
    Q_PROPERTY(QString channelSlug READ channelSlug NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool canReply READ canReply NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    // "loading", "error" or "ready".
    Q_PROPERTY(QString repliesStatus READ repliesStatus NOTIFY changed)
    // [{reply, nested, mention, separated}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
public:
    explicit PostDetailModel(QObject *parent = nullptr);
    QString postId() const { return m_postId; }
    void setPostId(const QString &id);
    QString status() const;
    QVariantMap post() const;
    QString channelSlug() const { return m_channel ? m_channel->slug : QString(); }
    bool isAdmin() const;
    bool canReply() const { return m_channel && SocialViews::canReply(*m_channel); }
    bool canDelete() const;
    QString repliesStatus() const;
    QVariantList rows() const;
    bool hasMore() const;
    bool loadingMore() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void reactPost(const QString &emoji);
    Q_INVOKABLE void reactReply(const QString &replyId, const QString &emoji);
    // Asks the service; `deleted` once it confirmed.
    Q_INVOKABLE void deletePost();
    // The reply and, for a top-level one, its loaded nested replies leave at once; the count follows.
    Q_INVOKABLE void deleteReply(const QString &replyId);
    // After the composer created a reply: the visit of its channel and the watch of this post.
    Q_INVOKABLE void afterReplied(const QVariantMap &reply);

    void setNowForTests(const QDateTime &now) { m_now = now; }

signals:
    void changed();
    void toast(const QString &text);
    void deleted();
    // The pull-down refresh has the post's answer.
    void refreshed();

private:
    QCoro::Task<> loadChannel(QString channelId);
    void onPostChanged();

    QString m_postId;
    PostDetail::Handle m_post;
    RepliesList::Handle m_replies;
    std::optional<SocialChannel> m_channel;
    QString m_channelFor;
    bool m_seen = false;
    QDateTime m_now;
};

// The post and reply composers' sending: trimmed text within its limit, one request at a time, ten seconds of
// rest after a rate-limit answer. A post needs `channelId`; a reply `postId` (and `parentReplyId` for a reply to
// a reply).
class SocialComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId MEMBER m_channelId NOTIFY changed)
    Q_PROPERTY(QString postId MEMBER m_postId NOTIFY changed)
    Q_PROPERTY(QString parentReplyId MEMBER m_parentReplyId NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool coolingDown READ coolingDown NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The user's own avatar emoji from the community profile, "🐵" while there is none.
    Q_PROPERTY(QString ownAvatar READ ownAvatar NOTIFY changed)
public:
    static constexpr int kTitleLimit = 200;
    static constexpr int kPostLimit = 8000;
    static constexpr int kReplyLimit = 4000;
    static constexpr int kCooldownMs = 10000;

    explicit SocialComposerModel(QObject *parent = nullptr);
    bool busy() const { return m_busy; }
    bool coolingDown() const { return m_cooldown.isActive(); }
    QString error() const { return m_error; }
    QString ownAvatar() const;

    Q_INVOKABLE bool canSubmit(const QString &body) const;
    // The fields count characters as the user sees them (grapheme clusters); sending counts UTF-16 units of the
    // trimmed text, so a text of many emoji that a field keeps can still be refused as too long.
    // How much of a typed or pasted text a field of `limit` characters keeps, in UTF-16 units.
    Q_INVOKABLE int keptLength(const QString &text, int limit) const;
    // The characters of a field's text as its counter shows them.
    Q_INVOKABLE int characterCount(const QString &text) const;
    Q_INVOKABLE void submitPost(const QString &title, const QString &body);
    Q_INVOKABLE void submitReply(const QString &body);

signals:
    void changed();
    void posted(const QVariantMap &post);
    void replied(const QVariantMap &reply);

private:
    void fail(std::exception_ptr error, bool reply);

    QString m_channelId;
    QString m_postId;
    QString m_parentReplyId;
    bool m_busy = false;
    QString m_error;
    QTimer m_cooldown;
};

// Rule-pack links in bodies and the safe opening of web addresses in other readers' text.
class SocialText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList reactionEmojis READ reactionEmojis CONSTANT)
public:
    explicit SocialText(QObject *parent = nullptr) : QObject(parent) {}
    QStringList reactionEmojis() const { return SocialViews::reactionEmojis(); }
    // {text, link}: the body's text without rule-pack links and the first link ("" for none).
    Q_INVOKABLE QVariantMap rulePackBody(const QString &text) const;
    // "/rules/import?d=<payload>" for a rule-pack link, "" when it holds no payload.
    Q_INVOKABLE QString rulePackImportPath(const QString &link) const;
    // The http(s) addresses of a text as [{start, end, url}] in UTF-16 positions.
    Q_INVOKABLE QVariantList webLinks(const QString &text) const;
    // The address at a position of the text, "" when there is none.
    Q_INVOKABLE QString webLinkAt(const QString &text, int position) const;
    Q_INVOKABLE QString hostOf(const QString &url) const;
    // The text as escaped styled markup whose addresses are underlined links to themselves, line breaks kept:
    // for the one-line-limited body view, which can neither colour parts of a plain text nor map a point to it.
    Q_INVOKABLE QString linkedMarkup(const QString &text) const;
    // Opens an http(s) address in the system's browser; anything else is refused.
    Q_INVOKABLE bool openWebLink(const QString &url) const;
    Q_INVOKABLE QString channelTypeLabel(const QString &type) const { return SocialViews::channelTypeLabel(type); }
    Q_INVOKABLE QString channelTypeOptionLabel(const QString &type) const
    {
        return SocialViews::channelTypeOptionLabel(type);
    }
};

QList<QPair<QString, QUrl>> socialScreens();
// The rule-pack sharing: the "tts-rules" channel when it takes posts (text or novel-tagged), else none.
QCoro::Task<std::optional<QString>> rulePackChannelId();

// Opens the "tts-rules" channel's post composer with the link as its body, over the window `origin` is shown
// in (else the application's window), and says "Shared to the community" once the post is made; or says the
// channel is not available.
void shareRulePackToCommunity(const QString &link, QObject *origin = nullptr);

// Colours the web addresses of a plain-text document (a read-only text edit of other readers' text): only the
// look of the characters changes, nothing of the text is read as markup.
class SocialLinkMarks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit SocialLinkMarks(QObject *parent = nullptr);
    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void changed();

private:
    QQuickTextDocument *m_document = nullptr;
    QColor m_color;
    QSyntaxHighlighter *m_highlighter = nullptr;
};
