#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>

class AppDatabase;

// Fills the bookmarks sheet's "From another source": the sources of the open novel (alternates named by the
// service, waited for at most 3 s, else title matches alone), answered from what is known and refreshed each
// sheet asks once the answer is a minute old or a bookmark or novel changed since; and the page that copies
// their bookmarks.
class BookmarkTransferSources : public QObject
{
    Q_OBJECT
public:
    static BookmarkTransferSources &instance();
    static void install();

    QVariantList sources(const QString &targetKey);
    static void openPage(QObject *context, const QString &targetKey, const QVariantList &sources);

private:
    void load(const QString &targetKey);
    void watchChanges();

    QPointer<AppDatabase> m_watched;
    quint64 m_changes = 0; // bookmark and novel changes seen
    QHash<QString, QVariantList> m_known;
    QHash<QString, qint64> m_knownAtMs; // monotonic

    QSet<QString> m_loading;
};
