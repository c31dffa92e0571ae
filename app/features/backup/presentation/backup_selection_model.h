#pragma once

#include "features/backup/domain/backup_types.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One tab of the selection sheet: its options in their order and which of them are ticked.
class BackupOptionList : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    struct Option
    {
        QString key;
        QString title;
        qint64 files = 0;
        qint64 bytes = 0;
    };
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, FilesRole, SizeRole, CheckedRole };

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_options.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_options.size()); }
    // Replaces the options; every one starts ticked the first time, later loads keep the choice.
    void setOptions(QList<Option> options);
    Q_INVOKABLE void toggle(int row);
    void setAll(bool checked);
    qsizetype checkedCount() const { return m_checked.size(); }
    qint64 checkedBytes() const;
    // Absent when every option is ticked (everything, also what the sheet does not list).
    std::optional<QSet<QString>> chosenKeys() const;

signals:
    void changed();

private:
    QList<Option> m_options;
    QSet<QString> m_checked;
    bool m_seeded = false;
};

// The selection sheet's state: both lists measured when the sheet opens, the active tab and the summary. The
// confirmed choice starts the export.
class BackupSelectionSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(BackupOptionList *novels READ novels CONSTANT)
    Q_PROPERTY(BackupOptionList *books READ books CONSTANT)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(QString selectedSize READ selectedSize NOTIFY changed)
public:
    explicit BackupSelectionSheetModel(QObject *parent = nullptr);
    ~BackupSelectionSheetModel() override;

    bool loaded() const { return m_loaded; }
    BackupOptionList *novels() { return &m_novels; }
    BackupOptionList *books() { return &m_books; }
    int tab() const { return m_tab; }
    void setTab(int tab);
    int selectedCount() const { return int(m_novels.checkedCount() + m_books.checkedCount()); }
    QString selectedSize() const;

    // Measures both lists (again); `loaded` once both are in. A failed read keeps the sheet loading.
    Q_INVOKABLE void load();
    // On the active tab only.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    BackupSelection selection() const;
    // Starts the export with the choice; false when nothing is ticked.
    Q_INVOKABLE bool confirm();

signals:
    void changed();

private:
    QCoro::Task<> runLoad();
    BackupOptionList &active() { return m_tab == 0 ? m_novels : m_books; }

    BackupOptionList m_novels;
    BackupOptionList m_books;
    int m_tab = 0;
    bool m_loaded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
