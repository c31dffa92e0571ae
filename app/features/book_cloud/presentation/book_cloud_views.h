#pragma once

#include "core/database/tables/generated/remote_books_table.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppScope;
class QJSEngine;
class QQmlEngine;

enum class RemoteBookSource;

// How a remote card fetches a free-catalogue book again; the free catalogues fill it at start-up. Until then
// such a book ends in the download failure's snack bar (a Pepper&Carrot book opens its catalogue).
struct RemoteCatalogDownloads
{
    // Whether the audiobook catalogue takes the page address (with the book's title).
    std::function<bool(const QString &url, const QString &title)> librivoxAccepts;
    // Imports the book again; fails as the catalogue download fails (DuplicateBookError when it is here).
    std::function<QCoro::Task<>(RemoteBookSource source, RemoteBookLocal row)> download;
    static RemoteCatalogDownloads &instance();
};

// The state of a remote book's card: a download under way (with its fraction when known), a free catalogue
// download, a cloud copy ready, or still on the other device only.
struct RemoteCardFacts
{
    QString state; // "downloading", "free", "ready", "waiting"
    std::optional<double> fraction;
    QString statusText;
    QString semantics;
};
RemoteCardFacts remoteCardFacts(const RemoteBookLocal &row, bool downloading, std::optional<double> fraction, bool readyInCloud);

// What the screens show of the book cloud: the backup screen's section and cloud files sheet, the remote cards
// on the shelves and their actions. Holds the removals in progress and the titles of the listed copies; the
// rest comes from the book cloud as it is.
class BookCloudViews : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BookCloudState)
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool sectionVisible READ sectionVisible NOTIFY changed)
    Q_PROPERTY(bool showUsage READ showUsage NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
    Q_PROPERTY(QString uploadingText READ uploadingText NOTIFY changed)
    Q_PROPERTY(QString listState READ listState NOTIFY changed)
    Q_PROPERTY(QVariantList files READ files NOTIFY changed)
    // Moves with every change a card may show (progress, listing, busy downloads).
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    static BookCloudViews &instance();
    static std::unique_ptr<BookCloudViews> create(AppScope &);
    static BookCloudViews *create(QQmlEngine *, QJSEngine *);
    ~BookCloudViews() override;

    bool available() const;
    bool sectionVisible() const;
    bool showUsage() const;
    QString usageText() const;
    QString uploadingText() const;
    // "loading", "failed", "empty" or "files".
    QString listState() const;
    QVariantList files() const;
    int revision() const { return m_revision; }

    // The files sheet opened: the listing fetched again and the titles read once.
    Q_INVOKABLE void openFiles();
    Q_INVOKABLE void refresh();
    // After the user confirmed: excluded from uploads, then deleted from the cloud.
    Q_INVOKABLE void removeCopy(const QString &bookKey);
    Q_INVOKABLE QString titleOf(const QString &bookKey) const;

    // A remote card's facts as a map (state, fraction or -1, statusText, semantics).
    Q_INVOKABLE QVariantMap card(const QVariantMap &row) const;
    // The card was tapped: a catalogue download, a cloud download, or the not-ready sheet.
    Q_INVOKABLE void open(const QString &bookKey);
    // The actions sheet's actions for the book, in order ("download", "importFile", "remove").
    Q_INVOKABLE QStringList menuActions(const QString &bookKey) const;
    Q_INVOKABLE void runAction(const QString &bookKey, const QString &action);
    // After the user confirmed: the book leaves the shelf of every device.
    Q_INVOKABLE void forget(const QString &bookKey);
    Q_INVOKABLE QString sizeLabel(qint64 bytes) const;

signals:
    void changed();
    void notReady(const QString &bookKey);
    void importRequested();
    void removeRequested(const QString &bookKey);
    void navigate(const QString &route);

private:
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    BookCloudViews();
    std::optional<RemoteBookLocal> remoteRow(const QString &bookKey) const;
    QCoro::Task<> openTask(QString bookKey);
    QCoro::Task<> downloadFromCloud(QString bookKey);
    QCoro::Task<> downloadFromCatalog(RemoteBookLocal row, RemoteBookSource source);
    QCoro::Task<> removeTask(QString bookKey);
    QCoro::Task<> loadTitles();
    void bump();

    QSet<QString> m_removing;
    QSet<QString> m_catalogBusy;
    QHash<QString, QString> m_titles;
    int m_revision = 0;
};

// The stored cover file of a remote row in the remote-cover store; "" without one (the card draws its own).
QString remoteCoverFile(const RemoteBookLocal &row);
// A remote row as the cards and sheets read it.
QVariantMap remoteBookMap(const RemoteBookLocal &row);

// The module registration: its types, and the book cloud section in the backup screen's slot.
void registerBookCloudQml();
