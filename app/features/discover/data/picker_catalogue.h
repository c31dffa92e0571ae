#pragma once

#include "features/add_novel/presentation/source_picker_model.h"

class DiscoverSources;

// The add-novel source picker's view of the Discover sources: the visible catalogue, the custom sources, the
// favourites from the database and the store-review flag.
class DiscoverPickerCatalogue : public SourcePickerCatalogue
{
public:
    explicit DiscoverPickerCatalogue(DiscoverSources &sources);
    QStringList favoriteHosts() const override;
    void toggleFavorite(const QString &host) override;
    void retry() override;

private:
    void refresh();
    DiscoverSources &m_sources;
};

// Installs the Discover sources behind the source picker and the add-novel sheet's site covering (start-up).
void installDiscoverSources();
