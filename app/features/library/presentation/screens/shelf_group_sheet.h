#pragma once

#include "features/library/domain/novel_with_progress.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The series group sheet: the copies of one novel saved from several sources, with the pinned default source.
// The rows are fixed for the sheet's life; pinning changes the badges at once and is stored as it happens.
class ShelfGroupSheet : public QObject
{
    Q_OBJECT
    // The head's title as the shelf shows it (translated when a translation is known).
    Q_PROPERTY(QString title READ title CONSTANT)
    // The head's cover: { coverUrl, cdnCoverUrl, coverPath (its own cover file, or empty), title, author }.
    Q_PROPERTY(QVariantMap cover READ cover CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    // Pins need a group key (a syncable novel whose title slug is longer than 3 characters).
    Q_PROPERTY(bool canPin READ canPin CONSTANT)
    // { key, source, host (lower case, for its favicon), badge ("default", "here" or ""), newCount, chapterText,
    // age (of the last reading; "" before any chapter past the first), pinned }, the head first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ShelfGroupSheet(NovelWithProgress entry, QObject *parent = nullptr);
    ShelfGroupSheet(NovelWithProgress entry, QString shownTitle, QObject *parent);

    QString title() const;
    QVariantMap cover() const;
    int count() const { return int(m_entry.members.size()) + 1; }
    bool canPin() const { return !m_groupKey.isEmpty(); }
    QVariantList rows() const;
    std::optional<QString> pinned() const { return m_pinned; }

    // Pins the member, or unpins it when it is the pinned one.
    Q_INVOKABLE void togglePin(const QString &novelKey);
    Q_INVOKABLE void choose(const QString &novelKey) { emit chosen(novelKey); }

signals:
    void changed();
    void chosen(const QString &novelKey);
    // A pin was stored: the shelf groups again.
    void pinsChanged();

private:
    NovelWithProgress m_entry;
    QString m_shownTitle;
    QString m_groupKey;
    std::optional<QString> m_pinned;
};
