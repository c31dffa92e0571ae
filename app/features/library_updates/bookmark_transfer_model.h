#pragma once

#include "features/library_updates/bookmark_transfer.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The copy-bookmarks page: the chosen source's plan as editable rows (ticked, moved a chapter at a time) and
// the copy of the ticked ones. Choosing another source keeps the old rows until its plan arrives, then
// starts over with every row ticked.
class BookmarkTransferModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString targetKey READ targetKey WRITE setTargetKey NOTIFY changed)
    // Maps of novelKey, label, bookmarkCount, as the bookmarks sheet passes them.
    Q_PROPERTY(QVariantList sources READ sources WRITE setSources NOTIFY changed)
    Q_PROPERTY(int chosen READ chosen NOTIFY changed)
    // "loading", "failed", "noChapters" or "ready".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Maps: sourceText, targetTitle, ticked, guessed.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY changed)
    Q_PROPERTY(bool copying READ copying NOTIFY changed)
public:
    explicit BookmarkTransferModel(QObject *parent = nullptr);

    QString targetKey() const { return m_targetKey; }
    void setTargetKey(const QString &key);
    QVariantList sources() const { return m_sources; }
    void setSources(const QVariantList &sources);
    int chosen() const { return m_chosen; }
    QString state() const;
    QString error() const { return m_error; }
    QVariantList rows() const;
    int tickedCount() const;
    bool copying() const { return m_copying; }

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void toggle(int row, bool ticked);
    Q_INVOKABLE void move(int row, int step);
    Q_INVOKABLE void shiftAll(int step);
    // Ends in copied(count) or copyFailed(message).
    Q_INVOKABLE void copy();

    // The editing rules, free of the page: moves keep within 0..maxIdx and keep the match kind.
    static QList<TransferRow> moved(QList<TransferRow> rows, int row, int step, int maxIdx);
    static QList<TransferRow> shifted(QList<TransferRow> rows, const QSet<qint64> &unticked, int step, int maxIdx);

signals:
    void changed();
    void copied(int count);
    void copyFailed(const QString &message);

private:
    void loadPlan();
    QString chosenKey() const;

    QString m_targetKey;
    QVariantList m_sources;
    int m_chosen = 0;
    int m_generation = 0;
    bool m_loading = false;
    QString m_error;
    std::optional<TransferPlan> m_plan;
    bool m_planKnown = false;
    QString m_loadedKey;
    QList<TransferRow> m_rows;
    QSet<qint64> m_unticked;
    bool m_copying = false;
};
