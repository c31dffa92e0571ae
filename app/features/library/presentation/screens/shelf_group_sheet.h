#pragma once

#include "features/library/domain/novel_with_progress.h"

#include <QObject>
#include <QVariantList>
#include <optional>

// The series group sheet: the copies of one novel saved from several sources, with the pinned default source.
// The rows are fixed for the sheet's life; pinning changes the badges at once and is stored as it happens.
class ShelfGroupSheet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    // Pins need a group key (a syncable novel whose title slug is longer than 3 characters).
    Q_PROPERTY(bool canPin READ canPin CONSTANT)
    // { key, source, badge ("default", "here" or ""), newCount, chapterText, pinned }, the head first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ShelfGroupSheet(NovelWithProgress entry, QObject *parent = nullptr);

    QString title() const;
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
    QString m_groupKey;
    std::optional<QString> m_pinned;
};
