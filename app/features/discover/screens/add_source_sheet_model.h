#pragma once

#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class DiscoverSources;

namespace AddSourceRules {
// The typed address as a suggestion query: trimmed, lower case, without one "http(s)://" and one "www.".
QString suggestionQuery(const QString &address);
// Up to three "ok" catalogue sources matching the query by host, else by name; sites the user already has as
// custom sources are left out.
QList<SourceModel> suggestions(const QString &address, const QList<SourceModel> &suggestible, const QList<CustomSource> &custom);
// The address to store ("https://" added when it has no http(s) scheme, a final "/"), or the key of the error
// to show ("discoverUrlRequired", "discoverUrlInvalid").
struct Checked {
    QString url;
    QString errorKey;
};
Checked checkAddress(const QString &address);
} // namespace AddSourceRules

// Opens the add-source sheet from anywhere (the Discover screen, the search's picker, the in-app browser); the
// window's root presents it.
class AddSourceSheets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AddSourceSheets &instance();
    static AddSourceSheets *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE void open(const QString &initialUrl = QString(), const QString &initialDisplayName = QString(), bool autoFavorite = false);
    // The presenter reports the sheet gone (saved or dismissed).
    Q_INVOKABLE void sheetClosed() { emit closed(); }

signals:
    void openRequested(const QString &initialUrl, const QString &initialDisplayName, bool autoFavorite);
    void closed();

private:
    AddSourceSheets() = default;
};

// The add-source sheet's state: the two fields, the error, the suggestions and saving.
class AddSourceSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(bool autoFavorite READ autoFavorite WRITE setAutoFavorite NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY changed)
public:
    struct Deps {
        // Stores a favourite host (the favourites table).
        std::function<QCoro::Task<>(QString host)> addFavorite;
    };
    explicit AddSourceSheetModel(QObject *parent = nullptr);
    AddSourceSheetModel(DiscoverSources &sources, Deps deps, QObject *parent = nullptr);

    QString address() const { return m_address; }
    QString displayName() const { return m_name; }
    void setDisplayName(const QString &name);
    bool autoFavorite() const { return m_autoFavorite; }
    void setAutoFavorite(bool on);
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }
    QVariantList suggestions() const;

    // The sheet's opening values; suggestions wait for the first edit.
    Q_INVOKABLE void start(const QString &initialUrl, const QString &initialDisplayName, bool autoFavorite);
    // Every edit of the address field (text or cursor).
    Q_INVOKABLE void editAddress(const QString &text);
    Q_INVOKABLE void clearAddress();
    // Clipboard text; blank text changes nothing. Answers whether the field changed.
    Q_INVOKABLE bool paste(const QString &text);
    // Reads the system clipboard.
    Q_INVOKABLE bool pasteFromClipboard();
    Q_INVOKABLE void applySuggestion(int index);
    Q_INVOKABLE void submit();

    QCoro::Task<> save(QString url, std::optional<QString> name);

signals:
    void changed();
    // The field's text was replaced (paste, suggestion, clear): the view puts it in and the cursor at the end.
    void addressReplaced(const QString &text);
    void nameReplaced(const QString &text);
    void saved();

private:
    QList<SourceModel> currentSuggestions() const;
    QPointer<DiscoverSources> m_sources;
    Deps m_deps;
    QString m_address;
    QString m_name;
    bool m_autoFavorite = false;
    QString m_error;
    bool m_saving = false;
    bool m_showSuggestions = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~AddSourceSheetModel() override { *m_alive = false; }
};
