#pragma once

#include <QObject>
#include <memory>
#include <optional>

class AppScope;

// The shelf switches kept in the preference store: whether the current read stays on the shelf
// ("library_keep_current_on_shelf", off at first), whether status ribbons show ("library_show_status_ribbons",
// on at first) and after which category the Uncategorized chip sits ("library_uncategorized_after", first when
// absent or empty). Each starts with its initial value; restore() takes the saved values unless the user set
// that switch meanwhile. Store failures are logged or ignored, never raised.
class LibraryShelfPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool keepCurrentOnShelf READ keepCurrentOnShelf WRITE setKeepCurrentOnShelf NOTIFY changed)
    Q_PROPERTY(bool showRibbons READ showRibbons WRITE setShowRibbons NOTIFY changed)
public:
    using QObject::QObject;
    // The application's one set, read from the store when first asked for; every shelf and the novel page
    // follow its changes.
    static LibraryShelfPreferences &instance();
    static std::unique_ptr<LibraryShelfPreferences> create(AppScope &);

    void restore();
    bool keepCurrentOnShelf() const { return m_keepCurrent; }
    void setKeepCurrentOnShelf(bool value);
    bool showRibbons() const { return m_showRibbons; }
    void setShowRibbons(bool value);
    std::optional<QString> uncategorizedAnchor() const { return m_anchor; }
    void placeUncategorizedAfter(const std::optional<QString> &uuid);

signals:
    void changed();

private:
    bool m_keepCurrent = false;
    bool m_showRibbons = true;
    std::optional<QString> m_anchor;
    bool m_keepSet = false;
    bool m_ribbonsSet = false;
    bool m_anchorSet = false;
};
