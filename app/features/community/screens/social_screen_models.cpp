/*
 * Turns channels, posts and replies into the maps QML reads, and holds the shared rules for who
 * may write, how long a text may be and how an error reads. The two channel lists belong to the
 * AppScope; watch() and unwatch() must be paired, since the last unwatch() disposes a list.
 * webLinks() finds the addresses, and the lookup by position, the markup and the highlighter all
 * work from its spans, so they agree on where a link ends. Sharing a rule pack first looks up its
 * channel and then opens the post composer over the window the export began in.
 */
#include "features/community/screens/social_screen_models.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/community/screens/social_screen_shared.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "l10n/gen/keys/rule.h"
#include "l10n/gen/keys/social.h"
#include "shared/components/app_notices.h"
#include "shared/components/qml_opener.h"

#include "shared/navigation/navigation_requests.h"
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace {

QDateTime nowOr(const QDateTime &now)
{
    // An invalid time stands for the present. The composer passes QDateTime() for this reason when
    // it maps a new post or reply.
    return now.isValid() ? now : QDateTime::currentDateTimeUtc();
}

QVariantMap authorMap(const SocialAuthorLook &a)
{
    return authorLookMap(a.rank, a.level, a.title, a.effect, a.frame, a.avatar);
}

} // namespace

// ---- SocialViews

QStringList SocialViews::reactionEmojis()
{
    // The leading :: is needed. Without it the name would mean this method, which would then call
    // itself without end.
    return ::reactionEmojis();
}

QVariantList SocialViews::reactionChips(const QHash<QString, qint64> &reactions, const QStringList &mine)
{
    // The map has no order: emoji outside the eight go by their text, so the order holds from one draw to the next.
    ReactionCounts counts;
    // Keys in the hash are unique, so comparing by emoji text alone settles the order completely.
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it)
        counts.append({it.key(), it.value()});
    std::sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return ::reactionChips(counts, mine);
}

QVariantMap SocialViews::channelMap(const SocialChannel &c, bool hasNew)
{
    // Absent optional values become empty strings, so QML tests for an empty text and never meets
    // an undefined one. hasNew is the caller's finding, as the channel record does not hold it.
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("slug"), c.slug},
            {QStringLiteral("description"), c.description.value_or(QString())},
            {QStringLiteral("type"), c.type},
            {QStringLiteral("archived"), c.archived},
            {QStringLiteral("locked"), c.isLocked},
            {QStringLiteral("novelKey"), c.novelKey.value_or(QString())},
            {QStringLiteral("position"), c.position},
            {QStringLiteral("hasNew"), hasNew}};
}

QVariantMap SocialViews::postMap(const SocialPost &p, const QDateTime &now)
{
    // ChannelPostsModel::afterCreated() reads id, createdAt and replyCount back by these names, so
    // a renamed key must change there too. timeLabel is fixed when the map is made and ages until
    // the map is built again.
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("channelId"), p.channelId},
            {QStringLiteral("title"), p.title.value_or(QString())},
            {QStringLiteral("body"), p.body},
            {QStringLiteral("replyCount"), p.replyCount},
            {QStringLiteral("timeLabel"), communityTimeLabel(p.createdAt, nowOr(now))},
            {QStringLiteral("createdAt"), p.createdAt},
            {QStringLiteral("mine"), p.mine},
            {QStringLiteral("userId"), p.userId},
            {QStringLiteral("nickname"), p.nickname},
            {QStringLiteral("avatarEmoji"), avatarOf(p.avatarEmoji)},
            {QStringLiteral("isAdminPost"), p.isAdminPost},
            {QStringLiteral("isPinned"), p.isPinned},
            {QStringLiteral("reactions"), reactionChips(p.reactions, p.myReactions)},
            {QStringLiteral("author"), authorMap(p.author)}};
}

QVariantMap SocialViews::replyMap(const SocialReply &r, const QDateTime &now)
{
    // An empty parentReplyId means a reply straight to the post. PostDetailModel::afterReplied()
    // reads channelId and createdAt from this map.
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("postId"), r.postId},
            {QStringLiteral("channelId"), r.channelId},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("timeLabel"), communityTimeLabel(r.createdAt, nowOr(now))},
            {QStringLiteral("createdAt"), r.createdAt},
            {QStringLiteral("mine"), r.mine},
            {QStringLiteral("userId"), r.userId},
            {QStringLiteral("nickname"), r.nickname},
            {QStringLiteral("avatarEmoji"), avatarOf(r.avatarEmoji)},
            {QStringLiteral("isAdminPost"), r.isAdminPost},
            {QStringLiteral("parentReplyId"), r.parentReplyId.value_or(QString())},
            {QStringLiteral("reactions"), reactionChips(r.reactions, r.myReactions)},
            {QStringLiteral("author"), authorMap(r.author)}};
}

bool SocialViews::canPost(const SocialChannel &c, bool isAdmin)
{
    // The lock comes first and holds for admins as well. After it, "announcement" and "read-only"
    // channels take posts from admins alone, and any other type, even an unknown one, is open.
    if (c.isLocked)
        return false;
    if (c.type == QLatin1String("announcement") || c.type == QLatin1String("read-only"))
        return isAdmin;
    return true;
}

bool SocialViews::canReply(const SocialChannel &c)
{
    // Differs from canPost(): everyone may reply in an "announcement" channel, while a "read-only"
    // one takes no replies, not even from admins.
    return !c.isLocked && c.type != QLatin1String("read-only");
}

QString SocialViews::channelTypeLabel(const QString &type)
{
    if (type == QLatin1String("announcement"))
        return L10n::socialChannelTypeAnnouncement();
    if (type == QLatin1String("novel-tagged"))
        return L10n::socialChannelTypeNovelTagged();
    if (type == QLatin1String("read-only"))
        return L10n::socialChannelTypeReadOnly();
    // A type this code does not know is labelled as a text channel, which matches canPost()
    // treating it as open.
    return L10n::socialChannelTypeText();
}

QString SocialViews::channelTypeOptionLabel(const QString &type)
{
    if (type == QLatin1String("announcement"))
        return L10n::socialChannelTypeOptionAnnouncement();
    if (type == QLatin1String("novel-tagged"))
        return L10n::socialChannelTypeOptionNovelTagged();
    if (type == QLatin1String("read-only"))
        return L10n::socialChannelTypeOptionReadOnly();
    return L10n::socialChannelTypeOptionText();
}

QString SocialViews::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialException &e) {
        // The exception's own message is preferred, and what() fills in when that is empty. The
        // result is meant for display, so even a thrown object of an unknown type yields some
        // text.
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool SocialViews::isAdmin()
{
    const AppAuthState state = AccountStateSource::instance().current();
    // Until the account has loaded nobody counts as admin, so admin actions appear late rather
    // than too early.
    return state.loaded && state.isAdmin;
}

bool SocialViews::tooLong(const QString &trimmed, int limit)
{
    // A text of exactly the limit still passes. An emoji outside the basic plane takes two units,
    // so with a limit of 100, fifty of them fit and fifty-one, at 102 units, do not. The caller
    // trims first.
    return trimmed.size() > limit; // QString counts UTF-16 units
}

// ---- SocialChannels

std::unique_ptr<SocialChannels> SocialChannels::create(AppScope &scope)
{
    auto channels = std::unique_ptr<SocialChannels>(new SocialChannels());
    // Slot 0 holds the list without archived channels and slot 1 the one with them. m_watchers
    // uses the same numbering, so the two arrays must stay in step.
    for (bool archived : {false, true})
        channels->m_lists[archived ? 1 : 0] = std::make_unique<ChannelsList>(
            scope.get<ChannelsRepository>(), scope.get<PostsRepository>(), scope.get<SocialCacheStore>(), archived);
    return channels;
}

ChannelsList &SocialChannels::list(bool includeArchived)
{
    return *AppScope::instance().get<SocialChannels>().m_lists[includeArchived ? 1 : 0];
}

void SocialChannels::watch(bool includeArchived)
{
    ++AppScope::instance().get<SocialChannels>().m_watchers[includeArchived ? 1 : 0];
}

void SocialChannels::unwatch(bool includeArchived)
{
    // A screen outliving the scope (at the end of the run) has nothing left to let go.
    SocialChannels *channels = AppScope::instance().find<SocialChannels>();
    if (!channels)
        return;
    int &watchers = channels->m_watchers[includeArchived ? 1 : 0];
    // With two screens watching, the first to leave takes the count from 2 to 1 and nothing
    // happens; the second reaches 0 and disposes the list. The check for > 0 keeps an unpaired
    // call from going negative. The list object itself stays, so list() remains usable.
    if (watchers > 0 && --watchers == 0)
        channels->m_lists[includeArchived ? 1 : 0]->dispose();
}

ChannelLastVisitedStore &SocialChannels::visits()
{
    return AppScope::instance().get<ChannelLastVisitedStore>();
}

// ---- SocialText

QVariantMap SocialText::rulePackBody(const QString &text) const
{
    const std::optional<QString> link = RulePackLink::firstIn(text);
    // An empty link tells the caller that the text holds no rule pack and comes back unchanged.
    // Otherwise the link is taken out of the text, so it is not shown twice.
    if (!link)
        return {{QStringLiteral("text"), text}, {QStringLiteral("link"), QString()}};
    return {{QStringLiteral("text"), RulePackLink::stripFrom(text)}, {QStringLiteral("link"), *link}};
}

QString SocialText::rulePackImportPath(const QString &link) const
{
    const std::optional<QString> payload = RulePackLink::payloadOf(QUrl(link));
    if (!payload)
        return {};
    QUrlQuery query;
    // The payload travels as one query value. QUrlQuery takes care of the encoding, so a separator
    // such as & inside it cannot split the query.
    query.addQueryItem(QStringLiteral("d"), *payload);
    return QStringLiteral("/rules/import?") + query.toString(QUrl::FullyEncoded);
}

QVariantList SocialText::webLinks(const QString &text) const
{
    // The pattern is compiled once and shared by later calls. A match ends at white space, an
    // angle bracket or a double quote, and the scheme may be in capitals.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    QVariantList out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The match is copied because its end may be cut: one ending in ")." loses both
        // characters, one per turn of the loop.
        QString link = m.captured();
        // Closing punctuation after an address belongs to the sentence.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(link.back()))
            link.chop(1);
        if (link.size() <= 8)
            continue;
        out.append(QVariantMap{{QStringLiteral("start"), int(m.capturedStart())},
                               {QStringLiteral("end"), int(m.capturedStart() + link.size())},
                               {QStringLiteral("url"), link}});
    }
    return out;
}

QString SocialText::webLinkAt(const QString &text, int position) const
{
    for (const QVariant &v : webLinks(text)) {
        const QVariantMap m = v.toMap();
        // The end is exclusive: for a link from 4 to 20, position 19 hits it and position 20 does
        // not.
        if (position >= m.value(QStringLiteral("start")).toInt() && position < m.value(QStringLiteral("end")).toInt())
            return m.value(QStringLiteral("url")).toString();
    }
    return {};
}

QString SocialText::linkedMarkup(const QString &text) const
{
    // Styled text folds line breaks and runs of spaces: both are spelt out after escaping.
    const auto escaped = [](QStringView part) {
        // Escaping has to come first. Done after the replacements, it would turn the inserted
        // &nbsp; and <br> into visible text.
        QString out = part.toString().toHtmlEscaped();
        out.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
        out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        return out;
    };
    QString out;
    // Marks how far the text has been copied. The links come in order and do not overlap, so start
    // - at is never negative, and the text after the last link is added below the loop.
    int at = 0;
    for (const QVariant &v : webLinks(text)) {
        const QVariantMap m = v.toMap();
        const int start = m.value(QStringLiteral("start")).toInt();
        const int end = m.value(QStringLiteral("end")).toInt();
        // The address is escaped before it enters the markup, both as attribute and as visible
        // text, so an & in a query does not break either.
        const QString url = m.value(QStringLiteral("url")).toString().toHtmlEscaped();
        out += escaped(QStringView(text).mid(at, start - at));
        // One arg() call fills both places. The inserted address is not searched for markers
        // again, so percent signs in it stay as they are.
        out += QStringLiteral("<a href=\"%1\"><u>%1</u></a>").arg(url);
        at = end;
    }
    out += escaped(QStringView(text).mid(at));
    return out;
}

QString SocialText::hostOf(const QString &url) const
{
    return QUrl(url, QUrl::StrictMode).host();
}

bool SocialText::openWebLink(const QString &url) const
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Only a valid http or https address with a host is passed on. Anything else, such as a file
    // path or another scheme, returns false without being opened.
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return openOutside(u);
}

// ---- SocialLinkMarks

namespace {
// Marks links in an editable document without changing its text. Qt calls highlightBlock() per
// paragraph, and positions count from the paragraph's start both in webLinks() and in setFormat().
// A link cannot run into the next paragraph, as white space ends it.
class LinkHighlighter : public QSyntaxHighlighter
{
public:
    LinkHighlighter(QTextDocument *document, QColor color) : QSyntaxHighlighter(document), m_color(std::move(color)) {}
    void setColor(const QColor &color)
    {
        m_color = color;
        // Paragraphs already drawn keep the old colour in their formats until they are highlighted
        // again.
        rehighlight();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setForeground(m_color);
        format.setFontUnderline(true);
        SocialText links;
        for (const QVariant &v : links.webLinks(text)) {
            const QVariantMap m = v.toMap();
            const int start = m.value(QStringLiteral("start")).toInt();
            setFormat(start, m.value(QStringLiteral("end")).toInt() - start, format);
        }
    }

private:
    QColor m_color;
};
} // namespace

SocialLinkMarks::SocialLinkMarks(QObject *parent) : QObject(parent) {}

void SocialLinkMarks::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // The old highlighter goes first, so the document being left is no longer marked and no two
    // highlighters are at work for this object.
    delete m_highlighter;
    m_highlighter = nullptr;
    m_document = document;
    // A null document, or one without a text document behind it, leaves no highlighter. The new
    // one starts with m_color, so a colour set before the document is not lost.
    if (document && document->textDocument())
        m_highlighter = new LinkHighlighter(document->textDocument(), m_color);
    emit changed();
}

void SocialLinkMarks::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The cast relies on setDocument() creating nothing but a LinkHighlighter for this pointer.
    if (m_highlighter)
        static_cast<LinkHighlighter *>(m_highlighter)->setColor(color);
    emit changed();
}

// ---- wiring

QList<QPair<QString, QUrl>> socialScreens()
{
    const QString base = QStringLiteral("qrc:/qt/qml/Velmora/Community/Screens/");
    return {{QStringLiteral("ChannelsScreen"), QUrl(base + QStringLiteral("ChannelsScreen.qml"))},
            {QStringLiteral("ChannelDetailScreen"), QUrl(base + QStringLiteral("ChannelDetailScreen.qml"))},
            {QStringLiteral("PostDetailScreen"), QUrl(base + QStringLiteral("PostDetailScreen.qml"))}};
}

QCoro::Task<std::optional<QString>> rulePackChannelId()
{
    try {
        auto pending = AppScope::instance().get<ChannelsRepository>().bySlug(QStringLiteral("tts-rules"));
        const SocialChannel c = co_await pending;
        // Only types in which canPost() lets ordinary users post are accepted. A channel with the
        // right slug but the type "announcement" gives nullopt, the same result as a missing
        // channel or a failed lookup.
        if (c.type == QLatin1String("text") || c.type == QLatin1String("novel-tagged"))
            co_return c.id;
    } catch (const SocialNotFoundException &) {
        // The community has no rules channel yet: only the notice tells.
    } catch (const std::exception &e) {
        logRaw(QStringLiteral("[RulePack] channel lookup failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

namespace {
// The item of a window that the window's views were made in, for a sheet to open over it.
QQuickItem *viewItemOf(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (QQuickItem *child : window->contentItem()->childItems())
        if (qmlEngine(child))
            return child;
    return nullptr;
}
} // namespace

void shareRulePackToCommunity(const QString &link, QObject *origin)
{
    // The window the export was made in; the sheets it came from are closing meanwhile.
    QPointer<QQuickWindow> window;
    // Climbs from origin through its parents to the nearest item that is in a window. An item
    // already taken out of its window yields null, and the climb goes on.
    for (QObject *o = origin; o && !window; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            window = item->window();
    // hadWindow is noted now because a null QPointer later could mean two things: there never was
    // a window, or it was destroyed during the lookup. Only the second ends the sharing quietly.
    [](QString link, QPointer<QQuickWindow> window, bool hadWindow) -> QCoro::Task<> {
        auto looking = rulePackChannelId();
        const std::optional<QString> channelId = co_await looking;
        if (!channelId) {
            AppNotices::instance().showText(L10n::rulePackCommunityUnavailable());
            co_return;
        }
        // The window went away while the channel was looked up: nothing is left to write in.
        if (hadWindow && !window)
            co_return;
        // The script below reads these values as c.channelId and c.body, so the key names must
        // match it.
        QVariantMap context{{QStringLiteral("channelId"), *channelId}, {QStringLiteral("body"), link}};
        if (QQuickItem *host = viewItemOf(window))
            context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(host));
        // The notice hangs on the sheet's finished signal and appears only if that carries a post,
        // so closing the sheet without sending says nothing. If the opener itself fails, only the
        // log records it.
        if (!callQmlOpener(context, "velmoraSharedPostOpener",
                           QByteArrayLiteral(
                               "import QtQml\nimport Velmora.Components\nimport Velmora.L10n\n"
                               "import Velmora.Community.Screens\nQtObject {\n"
                               "  function open(host, c) {\n"
                               "    PostComposer.showPostComposerSheet(host, c.channelId, c.body).finished.connect(post => {\n"
                               "      if (post) AppNotices.showText(AppLocalizations.of.tr(\"rulePackCommunityPosted\")) })\n"
                               "  }\n}\n"),
                           "open", QStringLiteral("RulePack")))
            logLine(QStringLiteral("RulePack"), QStringLiteral("no window to open the post composer over"));
    }(link, window, !window.isNull());
}
