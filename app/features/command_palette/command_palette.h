#pragma once

#include "core/shortcuts/shortcuts.h"
#include "features/library/domain/library_search.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppDatabase;
class AppScope;
class QQmlEngine;
class QJSEngine;

enum class PaletteGroup { continueReading, library, chapters, commands, text };

struct PaletteItem
{
    PaletteGroup group;
    QString icon;
    QString title;
    QString subtitle;
    QString keyCap;
    // What activating the row does: a location to push, or an action to run by name.
    QString location;
    std::optional<AppShortcut> command;
};

// The palette's rows for a query: five "Continue" rows (empty query), six entry and eight chapter matches,
// the commands whose scope has a handler, and the text search row. A query starting with ">" lists commands
// only.
QList<PaletteItem> buildPaletteItems(const QString &query, const QList<LibrarySearchEntry> &entries,
                                     const ChapterTitleIndex &chapters, const ShortcutBindings &bindings,
                                     const std::function<bool(ShortcutScope)> &hasHandler,
                                     const std::function<QString(const char *labelKey)> &labelOf,
                                     const std::function<QString(const QString &query)> &searchTextTitle);

// The search-everything dialog's state: the query, the rows, the selection (wrapping at both ends).
class CommandPaletteModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    // [{group, groupKey, icon, title, subtitle, keyCap, header (first row of its group)}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)
public:
    explicit CommandPaletteModel(QObject *parent = nullptr);
    ~CommandPaletteModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    // Loads the entries and the chapter titles of the library (once per opening).
    Q_INVOKABLE void load();
    Q_INVOKABLE void moveSelection(int delta);
    // Runs the row's action (the view closes itself first). Out-of-range indexes are clamped.
    Q_INVOKABLE void activate(int index);

    void setData(QList<LibrarySearchEntry> entries, ChapterTitleIndex chapters);
    const QList<PaletteItem> &items() const { return m_items; }

    // Whether a palette is open; a second opening does nothing.
    static bool isOpen();
    Q_INVOKABLE static bool tryOpen();
    Q_INVOKABLE static void closed();

signals:
    void rowsChanged();
    void selectionChanged();

private:
    void rebuild();
    QString m_query;
    QList<LibrarySearchEntry> m_entries;
    ChapterTitleIndex m_chapters;
    QList<PaletteItem> m_items;
    int m_selected = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the palette over the root view: the shortcut host and the sidebar ask here, the root view listens.
class CommandPaletteLauncher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<CommandPaletteLauncher> create(AppScope &);
    static CommandPaletteLauncher &instance();
    static CommandPaletteLauncher *create(QQmlEngine *, QJSEngine *);
    // Nothing when a palette is already open.
    Q_INVOKABLE void show();
    Q_INVOKABLE bool markOpen() { return CommandPaletteModel::tryOpen(); }
    Q_INVOKABLE void markClosed() { CommandPaletteModel::closed(); }

signals:
    void openRequested();

private:
    CommandPaletteLauncher();
};
