/*
 * Keeps the reader's own sources, stored as JSON in the preferences and mirrored in memory, and
 * adds sources for the sites the library's novels come from. Addresses are reduced to a bare host,
 * the host is compared with the sources already there, and a catalogue entry for it supplies
 * address and name when there is one. Both automatic paths, for one novel and for the whole
 * library, end in cover() and then add(). Sources added by hand are marked in a separate
 * preference list, by address.
 */
#include "features/discover/data/custom_sources.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "features/discover/data/discover_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QString withoutWww(QString host)
{
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// Three states for the log: visible, hidden, or "null" for no catalogue entry at all.
QString boolOrNull(const std::optional<SourceModel> &match)
{
    return match ? (match->isVisible ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

} // namespace

// Falls back to the whole text when no host can be read. "example.org" without a scheme parses as
// a path, so it comes back unchanged instead of as an empty host.
QString CustomSource::host() const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    return withoutWww(parsed.host());
}

// A name of nothing but spaces counts as no name and gives way to the host. A real name is
// returned as stored, untrimmed.
QString CustomSource::effectiveName() const
{
    return displayName && !displayName->trimmed().isEmpty() ? *displayName : host();
}

QList<CustomSource> CustomSources::read(PreferenceStore &prefs)
{
    const QString text = prefs.getString(kPrefKey).value_or(QString());
    if (text.isEmpty())
        return {};
    // Text that is not valid JSON gives a null document, which is no array either, so it ends in
    // the same empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return {};
    // The list is read whole or not at all: one element that is not a custom source makes it the empty list
    // (the stored text stays as it is until the next add or remove writes a new list over it).
    QList<CustomSource> out;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue url = object.value(QStringLiteral("url"));
        const QJsonValue name = object.value(QStringLiteral("displayName"));
        // A name may be absent or null, both meaning none, but a number or an object in its place
        // is rejected.
        if (!value.isObject() || !url.isString() || !(name.isString() || name.isNull() || name.isUndefined()))
            return {};
        out << CustomSource{url.toString(), name.isString() ? std::optional<QString>(name.toString()) : std::nullopt};
    }
    return out;
}

void CustomSources::write(PreferenceStore &prefs, const QList<CustomSource> &sources)
{
    QJsonArray array;
    for (const CustomSource &source : sources) {
        QJsonObject object{{QStringLiteral("url"), source.url}};
        // A missing name is left out rather than written as null; read() turns the absent key back
        // into no name.
        if (source.displayName)
            object.insert(QStringLiteral("displayName"), *source.displayName);
        array.append(object);
    }
    // "url" before "displayName", as each source is written.
    static const QStringList order{QStringLiteral("url"), QStringLiteral("displayName")};
    prefs.setString(kPrefKey, QString::fromUtf8(OrderedJson::write(array, order)));
}

std::optional<QString> CustomSources::novelHost(const QString &address)
{
    if (address.isEmpty())
        return std::nullopt;
    const QUrl parsed(address, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return withoutWww(parsed.host().toLower());
}

CustomSource CustomSources::forHost(const QString &host, const std::optional<SourceModel> &match)
{
    QString url = match && !match->baseUrl.isEmpty() ? match->baseUrl : QStringLiteral("https://") + host;
    // The closing slash keeps one spelling per site, which matters because remove() and the
    // by-hand marks compare addresses as exact text.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return CustomSource{url, match ? match->displayName : std::nullopt};
}

// True only when a source is both marked and still stored, so a mark left alone does not count. It
// reads the preferences, not a notifier's list, and returns early without parsing the sources when
// there are no marks.
bool CustomSources::addedByHand(PreferenceStore &prefs, const QString &host)
{
    const QStringList byHand = prefs.getStringList(kByHandKey).value_or(QStringList());
    if (byHand.isEmpty())
        return false;
    const QString bare = withoutWww(host.toLower());
    for (const CustomSource &source : read(prefs))
        if (byHand.contains(source.url) && source.host().compare(bare, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The list in memory is read once, here. Afterwards add() and remove() keep it in step, and
// changes made to the preference elsewhere do not show up in it.
CustomSourcesNotifier::CustomSourcesNotifier(PreferenceStore &prefs, Deps deps, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_deps(std::move(deps)), m_sources(CustomSources::read(prefs))
{
}

QCoro::Task<> CustomSourcesNotifier::add(CustomSource source, bool byHand)
{
    // Comes before the duplicate test, so a source that was first added automatically still gets
    // its mark when the reader adds it by hand.
    if (byHand) {
        QStringList marked = m_prefs.getStringList(CustomSources::kByHandKey).value_or(QStringList());
        if (!marked.contains(source.url)) {
            marked << source.url;
            m_prefs.setStringList(CustomSources::kByHandKey, marked);
        }
    }
    if (m_sources.contains(source))
        co_return;
    // The stored list is read afresh and extended, not replaced by the one in memory, so entries
    // that only the preference holds are kept. Each list has its own duplicate test for that
    // reason.
    QList<CustomSource> stored = CustomSources::read(m_prefs);
    if (!stored.contains(source)) {
        stored << source;
        CustomSources::write(m_prefs, stored);
    }
    m_sources << source;
    emit changed();
}

// Removes each entry whose address is the same text, whatever its name; the same address without
// its closing slash would not match. The signal goes out even when nothing matched.
QCoro::Task<> CustomSourcesNotifier::remove(QString url)
{
    QList<CustomSource> stored = CustomSources::read(m_prefs);
    stored.removeIf([&](const CustomSource &s) { return s.url == url; });
    CustomSources::write(m_prefs, stored);
    // The mark has to go too, or a later automatic add of the same address would count as added by
    // hand.
    QStringList marked = m_prefs.getStringList(CustomSources::kByHandKey).value_or(QStringList());
    if (marked.removeAll(url) > 0)
        m_prefs.setStringList(CustomSources::kByHandKey, marked);
    m_sources.removeIf([&](const CustomSource &s) { return s.url == url; });
    emit changed();
    // The body awaits nothing, so this statement is what makes the function a coroutine and
    // supplies its task.
    co_return;
}

// A catalogue source that is hidden is revealed first, and the add waits for that. If revealing
// throws, the source is not added.
QCoro::Task<> CustomSourcesNotifier::cover(QString host, std::optional<SourceModel> match)
{
    if (match && !match->isVisible && m_deps.reveal) {
        auto reveal = m_deps.reveal(match->host);
        co_await reveal;
    }
    auto adding = add(CustomSources::forHost(host, match));
    co_await adding;
}

QCoro::Task<> CustomSourcesNotifier::ensureForNovelUrl(QString address)
{
    if (m_deps.underReview && m_deps.underReview())
        co_return;
    // An address without a usable host ends here with a log line, and nothing is stored.
    const std::optional<QString> host = CustomSources::novelHost(address);
    if (!host) {
        logLine("CustomSources", QStringLiteral("ensure: no usable host in \"") + address + QLatin1Char('"'));
        co_return;
    }
    for (const CustomSource &source : m_sources)
        if (source.host() == *host) {
            logLine("CustomSources", QStringLiteral("ensure: ") + *host + QStringLiteral(" already covered"));
            co_return;
        }
    // Stays empty when the catalogue cannot be had or does not know the host. The source is then
    // added all the same, with the plain https address and no name.
    std::optional<SourceModel> match;
    if (m_deps.catalogue) {
        auto fetch = m_deps.catalogue();
        const std::optional<QList<SourceModel>> catalogue = co_await fetch;
        if (catalogue)
            for (const SourceModel &source : *catalogue)
                if (source.host == *host) {
                    match = source;
                    break;
                }
    }
    logLine("CustomSources", QStringLiteral("ensure: adding ") + *host + QStringLiteral(" (catalogue match: ")
                                 + (match ? match->host : QStringLiteral("none")) + QStringLiteral(", visible: ")
                                 + boolOrNull(match) + QLatin1Char(')'));
    auto covering = cover(*host, match);
    co_await covering;
}

QCoro::Task<> CustomSourcesNotifier::backfillFromLibrary()
{
    if (m_deps.underReview && m_deps.underReview()) {
        logLine("CustomSources", QStringLiteral("backfill skipped — app under review"));
        co_return;
    }
    // Unlike the path for a single novel, this one needs both novelSourceUrls and catalogue to be
    // set, since it calls them directly.
    auto reading = m_deps.novelSourceUrls();
    const QStringList urls = co_await reading;
    QStringList hosts;
    for (const QString &url : urls)
        if (const auto host = CustomSources::novelHost(url); host && !hosts.contains(*host))
            hosts << *host;
    for (const CustomSource &source : m_sources)
        hosts.removeAll(source.host());
    // Leaves before the catalogue is asked, so a library whose hosts are all covered costs no
    // fetch.
    if (hosts.isEmpty()) {
        logLine("CustomSources", QStringLiteral("backfill: nothing new (%1 novels, all hosts covered)").arg(urls.size()));
        co_return;
    }
    logLine("CustomSources", QStringLiteral("backfill: %1 novels → new hosts: {").arg(urls.size()) + hosts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    auto fetch = m_deps.catalogue();
    const std::optional<QList<SourceModel>> catalogue = co_await fetch;
    // Stopping matters here: hosts added without the catalogue would count as covered next time
    // and never get its name or address. An empty catalogue is not a failure, and the work goes on
    // without matches.
    if (!catalogue) {
        logLine("CustomSources", QStringLiteral("backfill aborted — catalogue fetch failed, will retry next launch"));
        co_return;
    }
    // Indexed once because several hosts may be looked up. If two entries share a host, the later
    // one replaces the earlier.
    QHash<QString, SourceModel> byHost;
    for (const SourceModel &source : *catalogue)
        byHost.insert(source.host, source);
    // Each host is stored before the next begins, so after an interruption the finished ones are
    // found covered and only the rest remain.
    for (const QString &host : hosts) {
        const std::optional<SourceModel> match = byHost.contains(host) ? std::optional<SourceModel>(byHost.value(host)) : std::nullopt;
        logLine("CustomSources", QStringLiteral("backfill: adding ") + host + QStringLiteral(" (catalogue match: ")
                                     + (match ? match->host : QStringLiteral("none")) + QStringLiteral(", visible: ")
                                     + boolOrNull(match) + QLatin1Char(')'));
        auto covering = cover(host, match);
        co_await covering;
    }
    logLine("CustomSources", QStringLiteral("backfill complete"));
}
