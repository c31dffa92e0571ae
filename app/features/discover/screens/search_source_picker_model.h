#pragma once

#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_repository.h"
#include "features/novel_search/domain/search_plan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class DiscoverSources;

// One row of the search source picker.
struct SearchPickerEntry {
    QString host;
    QString name;
    std::optional<QString> faviconUrl;
    bool top = false;
    bool custom = false;
    bool unsupported = false;
};

// The picker's rows: the working ("ok") catalogue sources, an unsearchable one only while starred, then the
// custom sources not already listed; favourites first, then top ones, then by name; kept when the filter
// matches the name or the host.
QList<SearchPickerEntry> searchPickerEntries(const QList<SourceModel> &sources, const QList<CustomSource> &custom,
                                             const QSet<QString> &favorites,
                                             const std::function<std::optional<PlanEntry>(const QString &)> &planFor,
                                             const QString &filter);

// The sheet that chooses the sources of keyword searches by starring them.
class SearchSourcePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error" or "data"
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    // {host, name, faviconUrl, top, custom, unsupported, favorite}
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
public:
    struct Deps {
        DiscoverSources *sources = nullptr;
        std::function<std::optional<PlanEntry>(const QString &)> planFor;
        // Asks the service for the plans of these hosts (failures are ignored).
        std::function<QCoro::Task<>(QStringList)> ensurePlans;
        // Emits `changed()` when plans arrive; may be null.
        QObject *plans = nullptr;
    };
    explicit SearchSourcePickerModel(QObject *parent = nullptr);
    SearchSourcePickerModel(Deps deps, QObject *parent = nullptr);
    // What a model made by QML uses when set (tests); otherwise the app's sources and plans.
    static std::function<Deps()> &defaultDeps();

    QString phase() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QVariantList entries() const;
    bool noMatch() const;

    // Stars or unstars the host at once.
    Q_INVOKABLE void toggle(const QString &host);
    Q_INVOKABLE void retry();
    // Once the catalogue has loaded, the plans of its sources (and with them the "no search" marks).
    Q_INVOKABLE void warm();

signals:
    void changed();

private:
    QList<SearchPickerEntry> current() const;
    Deps m_deps;
    QString m_filter;
};
