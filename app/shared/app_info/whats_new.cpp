/*
 * Parses the compiled-in release notes, narrows them to an operating system and works out which
 * releases the user has not seen. The parsed list is shared by the whole process;
 * whatsNewReleasesFor copies the matching sections out of it. WhatsNewService compares release
 * versions with one stored version text, and apart from the first check only markSeen or
 * debugArmAutoShow moves that text, so a caller must mark a version seen or the same releases come
 * back.
 */
#include "shared/app_info/whats_new.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

extern const char *const kWhatsNewReleasesJson;

namespace {

// A missing or non-array value gives an empty list. An entry that is no string becomes an empty
// line rather than being dropped, so the line count that textFor compares stays the same.
QStringList toStringList(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

// The notes are kept as data beside the code (short keys: v version, s sections, t title, i icon, b lines,
// p platforms, tr translations as [title, lines...]) and compiled in as text.
QList<WhatsNewRelease> parseReleases(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError) {
        logLine(QStringLiteral("WhatsNew"), QStringLiteral("release notes unreadable: ") + error.errorString());
        // whatsNewAllReleases keeps this result, so unreadable notes mean no releases until the
        // program restarts.
        return {};
    }
    QList<WhatsNewRelease> releases;
    for (const QJsonValue &r : doc.array()) {
        const QJsonObject release = r.toObject();
        WhatsNewRelease out{release.value(u"v").toString(), QStringLiteral("What's New"), {}};
        for (const QJsonValue &s : release.value(u"s").toArray()) {
            const QJsonObject section = s.toObject();
            WhatsNewSection item;
            item.title = section.value(u"t").toString();
            item.icon = section.value(u"i").toString();
            item.bullets = toStringList(section.value(u"b"));
            // Set only when the key is present: an absent list means every system, while an empty
            // one would hide the section on all of them.
            if (section.contains(u"p"))
                item.platforms = toStringList(section.value(u"p"));
            const QJsonObject tr = section.value(u"tr").toObject();
            for (auto it = tr.begin(); it != tr.end(); ++it) {
                QStringList lines = toStringList(it.value());
                if (lines.isEmpty())
                    continue;
                // The first entry is the heading and the rest are lines: ["T", "a", "b"] gives
                // title "T" with lines "a" and "b". An empty array was skipped above, so that
                // language falls back to English.
                const QString title = lines.takeFirst();
                item.translations.insert(it.key(), WhatsNewText{title, lines});
            }
            out.sections.append(std::move(item));
        }
        releases.append(std::move(out));
    }
    return releases;
}

} // namespace

bool WhatsNewSection::visibleOn(const QString &osName) const
{
    // Only osName is lowered, so the notes must spell their platforms in lower case.
    return !platforms || platforms->contains(osName.toLower());
}

bool WhatsNewSection::visibleOnThisPlatform() const
{
    return visibleOn(whatsNewOsName());
}

WhatsNewText WhatsNewSection::textFor(const QString &languageCode) const
{
    const auto it = translations.constFind(languageCode);
    // A translation with a different number of lines is rejected whole, heading included, so the
    // two languages are never mixed: two translated lines against three English ones give the
    // English text.
    if (it != translations.constEnd() && it->bullets.size() == bullets.size())
        return *it;
    return WhatsNewText{title, bullets};
}

QString whatsNewOsName()
{
    const QString kernel = QSysInfo::kernelType().toLower();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macos");
    // Other kernels keep their own name, so Linux gives "linux".
    return kernel;
}

const QList<WhatsNewRelease> &whatsNewAllReleases()
{
    // Parsed on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<WhatsNewRelease> releases = parseReleases(kWhatsNewReleasesJson);
    return releases;
}

QList<WhatsNewRelease> whatsNewReleasesFor(const QList<WhatsNewRelease> &releases, const QString &osName)
{
    QList<WhatsNewRelease> out;
    for (const WhatsNewRelease &release : releases) {
        WhatsNewRelease narrowed{release.version, release.title, {}};
        for (const WhatsNewSection &section : release.sections) {
            if (section.visibleOn(osName))
                narrowed.sections.append(section);
        }
        if (!narrowed.sections.isEmpty())
            out.append(std::move(narrowed));
    }
    return out;
}

QCoro::Task<QList<WhatsNewRelease>> whatsNewReleasesProvider()
{
    co_return whatsNewReleasesFor(whatsNewAllReleases(), whatsNewOsName());
}

QString whatsNewIcon(const QString &name)
{
    // The names map to themselves, so this works as a list of permitted icons: a new one used in
    // the notes must be added here or it shows the fallback.
    static const QHash<QString, QString> icons{
        {QStringLiteral("palette"), QStringLiteral("palette")},
        {QStringLiteral("menu_book"), QStringLiteral("menu_book")},
        {QStringLiteral("record_voice_over"), QStringLiteral("record_voice_over")},
        {QStringLiteral("sync"), QStringLiteral("sync")},
        {QStringLiteral("widgets"), QStringLiteral("widgets")},
        {QStringLiteral("forum"), QStringLiteral("forum")},
        {QStringLiteral("bug_report"), QStringLiteral("bug_report")},
        {QStringLiteral("card_giftcard"), QStringLiteral("card_giftcard")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
    };
    return icons.value(name, QStringLiteral("auto_awesome"));
}

QList<qint64> whats_new_detail::parseParts(const QString &version)
{
    // Both suffixes go before the split, so that their dots add no parts: "1.4.0-rc.1+7" becomes
    // "1.4.0" and then [1, 4, 0]. A pre-release therefore compares equal to its final version.
    const QString core = version.section(QLatin1Char('+'), 0, 0).section(QLatin1Char('-'), 0, 0).trimmed();
    if (core.isEmpty())
        return {0};
    QList<qint64> parts;
    for (const QString &part : core.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        parts.append(ok ? n : 0);
    }
    return parts;
}

int compareSemver(const QString &a, const QString &b)
{
    const QList<qint64> pa = whats_new_detail::parseParts(a);
    const QList<qint64> pb = whats_new_detail::parseParts(b);
    // Parts compare as numbers from the left, not as text: "1.10.0" against "1.9.3" is decided by
    // 10 > 9 and gives 1.
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

WhatsNewService &WhatsNewService::instance()
{
    static WhatsNewService service;
    return service;
}

WhatsNewService::WhatsNewService(PreferenceStore *store) : m_store(store) {}

PreferenceStore &WhatsNewService::store() const
{
    // Looked up on each call, so constructing the service does not touch AppScope. A store handed
    // in is not owned and must outlive the service.
    return m_store ? *m_store : AppScope::instance().prefs();
}

QCoro::Task<QList<WhatsNewRelease>> WhatsNewService::unseenReleases(QList<WhatsNewRelease> releases,
                                                                      QString installedVersion)
{
    // A missing value marks the first check; a stored one, even "0.0.0", takes the comparison
    // below.
    const std::optional<QString> lastSeen = store().getString(prefKey());
    if (!lastSeen) {
        // A fresh installation: a new user starts with nothing to catch up on.
        store().setString(prefKey(), installedVersion);
        co_return {};
    }
    QList<WhatsNewRelease> unseen;
    for (const WhatsNewRelease &release : releases) {
        // Strictly newer only: with "1.2.0" stored, 1.2.0 is left out and 1.2.1 is kept. A release
        // without a version is never reported.
        if (!release.version.isEmpty() && compareSemver(release.version, *lastSeen) > 0)
            unseen.append(release);
    }
    co_return unseen;
}

QCoro::Task<> WhatsNewService::markSeen(QString version)
{
    store().setString(prefKey(), version);
    co_return;
}

QCoro::Task<> WhatsNewService::debugArmAutoShow()
{
    // A low version is stored instead of removing the key, since a missing key would count as a
    // fresh installation and show nothing.
    store().setString(prefKey(), QStringLiteral("0.0.0"));
    co_return;
}
