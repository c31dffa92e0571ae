#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;
struct SourceModel;

// A web site the user added as a source (or that was added for a site a library novel comes from).
struct CustomSource {
    QString url;
    std::optional<QString> displayName;

    // The address's host without one leading "www."; the address itself when it has no host.
    QString host() const;
    QString effectiveName() const;
    bool operator==(const CustomSource &other) const { return url == other.url; }
};

namespace CustomSources {
inline const QString kPrefKey = QStringLiteral("custom_sources_v1");
// The addresses of the sources the user typed or chose in the add-source sheet, as opposed to those added for
// the sites of library novels: only these are the user's own to reach on their own network.
inline const QString kByHandKey = QStringLiteral("custom_sources_by_hand_v1");
// The stored list. An element that cannot be read is skipped, not the whole list: the next write keeps the
// user's other sources.
QList<CustomSource> read(PreferenceStore &prefs);
void write(PreferenceStore &prefs, const QList<CustomSource> &sources);
// The host of a novel's address for the automatic paths: http(s) with a host only, lower case, no "www.".
std::optional<QString> novelHost(const QString &address);
// "https://" + host or the catalogue's base address, with a final "/".
CustomSource forHost(const QString &host, const std::optional<SourceModel> &match);
// Whether a source the user added by hand has this host ("www." aside).
bool addedByHand(PreferenceStore &prefs, const QString &host);
} // namespace CustomSources

// The user's custom sources, and covering the sites of library novels with them.
class CustomSourcesNotifier : public QObject
{
    Q_OBJECT
public:
    struct Deps {
        std::function<bool()> underReview;
        std::function<QCoro::Task<std::optional<QList<SourceModel>>>()> catalogue; // "ok" sources; none on failure
        std::function<QCoro::Task<>(QString)> reveal;
        std::function<QCoro::Task<QStringList>()> novelSourceUrls;
    };
    CustomSourcesNotifier(PreferenceStore &prefs, Deps deps, QObject *parent = nullptr);

    const QList<CustomSource> &sources() const { return m_sources; }
    // `byHand`: the user typed or chose it; also marks a source already listed.
    QCoro::Task<> add(CustomSource source, bool byHand = false);
    QCoro::Task<> remove(QString url);
    QCoro::Task<> ensureForNovelUrl(QString address);
    QCoro::Task<> backfillFromLibrary();

signals:
    void changed();

private:
    QCoro::Task<> cover(QString host, std::optional<SourceModel> match);
    PreferenceStore &m_prefs;
    Deps m_deps;
    QList<CustomSource> m_sources;
};
