#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PreferenceStore;

// A localised heading and its lines.
struct WhatsNewText {
    QString title;
    QStringList bullets;
    bool operator==(const WhatsNewText &) const = default;
};

// One item of a release: English heading and lines, its icon name, the operating systems it applies to (none:
// every one) and its translations by language code.
struct WhatsNewSection {
    QString title;
    QString icon;
    QStringList bullets;
    std::optional<QStringList> platforms;
    QHash<QString, WhatsNewText> translations;

    bool visibleOn(const QString &osName) const;
    bool visibleOnThisPlatform() const;
    // The translation for the language when it has exactly as many lines as the English; else the English.
    WhatsNewText textFor(const QString &languageCode) const;
};

struct WhatsNewRelease {
    QString version;
    QString title;
    QList<WhatsNewSection> sections;
};

// The name of the running operating system in lower case, as the release notes name platforms.
QString whatsNewOsName();

// The compiled-in release notes, newest first, every platform's items included.
const QList<WhatsNewRelease> &whatsNewAllReleases();
// The list narrowed to one operating system: sections kept in order, releases left empty dropped.
QList<WhatsNewRelease> whatsNewReleasesFor(const QList<WhatsNewRelease> &releases, const QString &osName);
// The release notes of this platform.
QCoro::Task<QList<WhatsNewRelease>> whatsNewReleasesProvider();

// The icon-font name of a section icon; unknown names give the sparkle.
QString whatsNewIcon(const QString &name);

namespace whats_new_detail {
// A version's numbers: build and pre-release suffixes dropped, a part that is no integer counts as 0, an
// empty version is [0].
QList<qint64> parseParts(const QString &version);
} // namespace whats_new_detail

// -1, 0 or 1; missing positions count as 0, so "1.2" equals "1.2.0".
int compareSemver(const QString &a, const QString &b);

// The last version whose release notes the user has seen.
class WhatsNewService
{
public:
    static WhatsNewService &instance();
    // The process-wide store by default; tests hand in their own.
    explicit WhatsNewService(PreferenceStore *store = nullptr);

    static QString prefKey() { return QStringLiteral("whats_new_last_seen_version"); }

    // The releases newer than the last seen version, in the given order. On the first check ever the
    // installed version is stored and nothing is unseen.
    QCoro::Task<QList<WhatsNewRelease>> unseenReleases(QList<WhatsNewRelease> releases, QString installedVersion);
    QCoro::Task<> markSeen(QString version);
    // Every release counts as unseen at the next launch.
    QCoro::Task<> debugArmAutoShow();

private:
    PreferenceStore &store() const;
    PreferenceStore *m_store;
};
