#pragma once

#include "features/discover/screens/discover_list_rules.h"

#include <QObject>
#include <QUrl>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class DiscoverSources;

// The Discover screen's list mode: the sections of sources built from the app-wide source states and this
// view's own state (filter, collapsed languages, the hidden section, selection), flattened into rows for one
// lazy list: "header", "tiles" (one grid row), "noMatch" and "actions".
class DiscoverListModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error" or "data"
    Q_PROPERTY(QString loadState READ loadState NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool underReview READ underReview NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
public:
    explicit DiscoverListModel(QObject *parent = nullptr);
    // Tests give sources of their own. A catalogue that failed is fetched again when a list opens on it.
    explicit DiscoverListModel(DiscoverSources &sources, QObject *parent = nullptr);

    QString loadState() const;
    QVariantList rows() const { return m_rows; }
    int count() const { return m_list.count; }
    bool underReview() const;
    bool selectionMode() const { return m_selectionMode; }
    int selectedCount() const { return int(m_selected.size()); }
    bool allSelected() const { return m_list.allSelected; }
    int columns() const { return m_columns; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);
    const DiscoverList &list() const { return m_list; }

    // The grid's columns: at most 360 wide each, as many as fit.
    Q_INVOKABLE void setWidth(qreal width);
    static int columnsFor(qreal width);

    Q_INVOKABLE void toggleLanguage(const QString &code);
    // A source's address in the in-app browser (NovelSearchModel::browserLocation); "" for an empty address.
    Q_INVOKABLE QString browserLocation(const QString &url) const;
    Q_INVOKABLE void toggleHiddenSection();
    Q_INVOKABLE void enterSelection(const QString &host = QString());
    Q_INVOKABLE void toggleSelected(const QString &host);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void hideSelected();
    // A back request: ends selection mode and answers true, else false (the page handles it).
    Q_INVOKABLE bool back();

    Q_INVOKABLE void hide(const QString &host);
    Q_INVOKABLE void unhide(const QString &host);
    Q_INVOKABLE void toggleFavorite(const QString &host, bool isFavorite);
    Q_INVOKABLE void removeCustom(const QString &url);
    Q_INVOKABLE void retry();
    // The request-a-source feedback sheet.
    Q_INVOKABLE void requestSource();

signals:
    void changed();

private:
    void rebuild();
    QPointer<DiscoverSources> m_sources;
    QString m_filter;
    QSet<QString> m_collapsed;
    bool m_hiddenExpanded = false;
    bool m_selectionMode = false;
    QSet<QString> m_selected;
    int m_columns = 1;
    DiscoverList m_list;
    QVariantList m_rows;
};

// The Discover tab's root page by the name the route table gives it.
QList<QPair<QString, QUrl>> discoverListScreens();
