#pragma once

#include "features/library/domain/shelf_facts.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

// Everything the sort and filter sheet hands back at once.
struct SortFilterResult
{
    QString sort;
    QStringList sources;
    QString kind; // "" when the sheet had no shelf section
    bool arrange = false;
    bool groupSeries = false;
    bool downloadedOnly = false;
    QStringList hiddenStatuses;
    bool showRibbons = true;
    bool keepCurrentOnShelf = false;
};

// The working copy behind the sort and filter sheet. Nothing outside changes while it is open; `finish` hands
// every working value back once (a second call does nothing), and a sheet dismissed without it changes nothing.
class SortFilterSheet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QStringList hosts READ hosts NOTIFY changed)
    Q_PROPERTY(bool groupSeries READ groupSeries NOTIFY changed)
    Q_PROPERTY(bool groupSeriesEnabled READ groupSeriesEnabled NOTIFY changed)
    Q_PROPERTY(bool downloadedOnly READ downloadedOnly NOTIFY changed)
    Q_PROPERTY(QStringList hiddenStatuses READ hiddenStatuses NOTIFY changed)
    Q_PROPERTY(bool showRibbons READ showRibbons NOTIFY changed)
    Q_PROPERTY(bool keepCurrentOnShelf READ keepCurrentOnShelf NOTIFY changed)
    Q_PROPERTY(bool showsSourceSection READ showsSourceSection NOTIFY changed)
    // { name, label, count, ticked } per source, in the facets' order.
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY changed)
    Q_PROPERTY(int allSourcesCount READ allSourcesCount NOTIFY changed)
    Q_PROPERTY(int downloadedTotal READ downloadedTotal NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    SortFilterSheet(const SortFilterResult &current, QList<LibrarySourceFacet> sourceFacets,
                    QList<LibrarySourceFacet> shelfFacets, QObject *parent = nullptr);

    QString kind() const { return m_value.kind; }
    QString sort() const { return m_value.sort; }
    QStringList hosts() const { return m_value.sources; }
    bool groupSeries() const { return m_value.groupSeries; }
    bool groupSeriesEnabled() const { return m_value.sort != QLatin1String("source") && m_value.sources.isEmpty(); }
    bool downloadedOnly() const { return m_value.downloadedOnly; }
    QStringList hiddenStatuses() const { return m_value.hiddenStatuses; }
    bool showRibbons() const { return m_value.showRibbons; }
    bool keepCurrentOnShelf() const { return m_value.keepCurrentOnShelf; }
    bool showsSourceSection() const { return !m_sourceFacets.isEmpty(); }
    QVariantList sourceRows() const;
    int allSourcesCount() const;
    int shownCount() const;
    int downloadedTotal() const;
    QString buttonLabel() const;

    Q_INVOKABLE void setKind(const QString &kind) { update([&] { m_value.kind = kind; }); }
    Q_INVOKABLE void setSort(const QString &sort) { update([&] { m_value.sort = sort; }); }
    Q_INVOKABLE void toggleHost(const QString &host);
    Q_INVOKABLE void clearHosts() { update([&] { m_value.sources.clear(); }); }
    Q_INVOKABLE void setGroupSeries(bool on);
    Q_INVOKABLE void setDownloadedOnly(bool on) { update([&] { m_value.downloadedOnly = on; }); }
    Q_INVOKABLE void toggleStatus(const QString &status);
    Q_INVOKABLE void clearStatuses() { update([&] { m_value.hiddenStatuses.clear(); }); }
    Q_INVOKABLE void setShowRibbons(bool on) { update([&] { m_value.showRibbons = on; }); }
    Q_INVOKABLE void setKeepCurrentOnShelf(bool on) { update([&] { m_value.keepCurrentOnShelf = on; }); }
    // The library's facts while the sheet is open: rows and counts follow them; the working values stay.
    void setFacets(QList<LibrarySourceFacet> sourceFacets, QList<LibrarySourceFacet> shelfFacets);
    // Closes with the working values (the button, or the arrange row with `arrange`); only the first call counts.
    Q_INVOKABLE void finish(bool arrange = false);

signals:
    void changed();
    void finished(const SortFilterResult &result);

private:
    template <class F>
    void update(F change)
    {
        change();
        emit changed();
    }
    int countOf(const LibrarySourceFacet &facet) const;

    SortFilterResult m_value;
    QList<LibrarySourceFacet> m_sourceFacets;
    QList<LibrarySourceFacet> m_shelfFacets;
    bool m_finished = false;
};
