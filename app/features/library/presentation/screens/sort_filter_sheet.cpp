/*
 * Edits a private copy of the sort and filter choices and derives the sheet's counts and button
 * text from it. The setters and toggles change m_value through update, which emits changed so that
 * bound properties are read again. Two facet lists feed the numbers: m_sourceFacets the source
 * rows and their total, m_shelfFacets the shown and downloaded totals. finish sends the copy out
 * once.
 */
#include "features/library/presentation/screens/sort_filter_sheet.h"

#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/library.h"

SortFilterSheet::SortFilterSheet(const SortFilterResult &current, QList<LibrarySourceFacet> sourceFacets,
                                 QList<LibrarySourceFacet> shelfFacets, QObject *parent)
    : QObject(parent), m_value(current), m_sourceFacets(std::move(sourceFacets)), m_shelfFacets(std::move(shelfFacets))
{
    m_value.arrange = false;
}

int SortFilterSheet::countOf(const LibrarySourceFacet &facet) const
{
    return m_value.downloadedOnly ? facet.downloadedCount : facet.novelCount;
}

QVariantList SortFilterSheet::sourceRows() const
{
    QVariantList rows;
    // A facet with an empty source gets the imported label, but its name stays empty, because that
    // is the value looked up in m_value.sources.
    for (const LibrarySourceFacet &facet : m_sourceFacets)
        rows << QVariantMap{{QStringLiteral("name"), facet.source},
                            {QStringLiteral("label"), facet.source.isEmpty() ? L10n::libraryFilterImported() : facet.source},
                            {QStringLiteral("count"), countOf(facet)},
                            {QStringLiteral("ticked"), m_value.sources.contains(facet.source)}};
    return rows;
}

int SortFilterSheet::allSourcesCount() const
{
    int total = 0;
    for (const LibrarySourceFacet &facet : m_sourceFacets)
        total += countOf(facet);
    return total;
}

// No ticked source means no source filter. With shelf facets A 5 and B 3, nothing ticked gives 8
// and only B ticked gives 3; with downloadedOnly on, the downloaded counts are added instead.
int SortFilterSheet::shownCount() const
{
    int total = 0;
    for (const LibrarySourceFacet &facet : m_shelfFacets)
        if (m_value.sources.isEmpty() || m_value.sources.contains(facet.source))
            total += countOf(facet);
    return total;
}

int SortFilterSheet::downloadedTotal() const
{
    int total = 0;
    for (const LibrarySourceFacet &facet : m_shelfFacets)
        total += facet.downloadedCount;
    return total;
}

QString SortFilterSheet::buttonLabel() const
{
    // shownCount weighs sources and downloads but not hidden statuses, so with any status hidden
    // the button gives no number.
    const bool done = (m_sourceFacets.isEmpty() && !m_value.downloadedOnly) || !m_value.hiddenStatuses.isEmpty()
                      || m_value.kind == QLatin1String("all") || m_value.kind == QLatin1String("books");
    return done ? L10n::commonDone() : L10n::libraryFilterShowCount(qint64(shownCount()));
}

void SortFilterSheet::toggleHost(const QString &host)
{
    update([&] {
        if (!m_value.sources.removeOne(host))
            m_value.sources << host;
    });
}

void SortFilterSheet::setGroupSeries(bool on)
{
    // Ignored while the sort is by source or a source is ticked; the stored choice stays as it
    // was.
    if (groupSeriesEnabled())
        update([&] { m_value.groupSeries = on; });
}

void SortFilterSheet::toggleStatus(const QString &status)
{
    update([&] {
        if (!m_value.hiddenStatuses.removeOne(status))
            m_value.hiddenStatuses << status;
    });
}

void SortFilterSheet::setFacets(QList<LibrarySourceFacet> sourceFacets, QList<LibrarySourceFacet> shelfFacets)
{
    m_sourceFacets = std::move(sourceFacets);
    m_shelfFacets = std::move(shelfFacets);
    emit changed();
}

void SortFilterSheet::finish(bool arrange)
{
    if (m_finished)
        return;
    // Set before the signal, so that a finish called from a receiver returns at once.
    m_finished = true;
    SortFilterResult result = m_value;
    result.arrange = arrange;
    emit finished(result);
}
