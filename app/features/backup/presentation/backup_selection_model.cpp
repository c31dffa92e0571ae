/*
 * Feeds the backup selection sheet with two tickable lists, novels and books, and turns the ticks
 * into an export. load reads both lists from the database and hands them to setOptions, which
 * settles what is ticked; toggle and setAll then edit the ticks. The sheet model forwards the
 * lists' changed signals, so counts and size follow an edit. confirm needs a finished load and at
 * least one tick before it passes the selection to the exporter.
 */
#include "features/backup/presentation/backup_selection_model.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/backup/data/backup_options.h"
#include "features/backup/presentation/backup_notifiers.h"

QVariant BackupOptionList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_options.size())
        return {};
    const Option &option = m_options[index.row()];
    switch (role) {
    case KeyRole: return option.key;
    case TitleRole: return option.title;
    case FilesRole: return int(option.files);
    case SizeRole: return formatBackupBytes(option.bytes);
    case CheckedRole: return m_checked.contains(option.key);
    default: return {};
    }
}

QHash<int, QByteArray> BackupOptionList::roleNames() const
{
    return {{KeyRole, "key"}, {TitleRole, "title"}, {FilesRole, "files"}, {SizeRole, "sizeText"}, {CheckedRole, "ticked"}};
}

void BackupOptionList::setOptions(QList<Option> options)
{
    beginResetModel();
    m_options = std::move(options);
    QSet<QString> keys;
    for (const Option &option : std::as_const(m_options))
        keys.insert(option.key);
    // Ticks survive a reload by key, and keys that are gone lose theirs, so m_checked stays a
    // subset of the listed keys. With A and B ticked out of A, B, C, a reload to B, C, D leaves
    // only B ticked; D arrives unticked.
    if (m_seeded)
        m_checked.intersect(keys);
    else
        m_checked = keys;
    m_seeded = true;
    endResetModel();
    emit changed();
}

void BackupOptionList::toggle(int row)
{
    if (row < 0 || row >= m_options.size())
        return;
    const QString &key = m_options[row].key;
    // QSet::remove returns false when the key was absent, so this one call decides between
    // unticking and ticking.
    if (!m_checked.remove(key))
        m_checked.insert(key);
    emit dataChanged(index(row), index(row), {CheckedRole});
    emit changed();
}

void BackupOptionList::setAll(bool checked)
{
    m_checked.clear();
    if (checked)
        for (const Option &option : std::as_const(m_options))
            m_checked.insert(option.key);
    // An empty list has no row 0 to name in dataChanged; changed is sent all the same.
    if (!m_options.isEmpty())
        emit dataChanged(index(0), index(int(m_options.size()) - 1), {CheckedRole});
    emit changed();
}

qint64 BackupOptionList::checkedBytes() const
{
    qint64 total = 0;
    for (const Option &option : m_options)
        if (m_checked.contains(option.key))
            total += option.bytes;
    return total;
}

std::optional<QSet<QString>> BackupOptionList::chosenKeys() const
{
    // Comparing sizes is enough because m_checked holds listed keys only and keys are taken to be
    // unique. With 3 options, 3 ticks give nullopt and 2 ticks give a set of 2; an empty list also
    // gives nullopt, since 0 equals 0.
    if (m_checked.size() == m_options.size())
        return std::nullopt;
    return m_checked;
}

BackupSelectionSheetModel::BackupSelectionSheetModel(QObject *parent) : QObject(parent)
{
    connect(&m_novels, &BackupOptionList::changed, this, &BackupSelectionSheetModel::changed);
    connect(&m_books, &BackupOptionList::changed, this, &BackupSelectionSheetModel::changed);
}

BackupSelectionSheetModel::~BackupSelectionSheetModel()
{
    *m_alive = false;
}

void BackupSelectionSheetModel::setTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    emit changed();
}

QString BackupSelectionSheetModel::selectedSize() const
{
    return formatBackupBytes(m_novels.checkedBytes() + m_books.checkedBytes());
}

void BackupSelectionSheetModel::load()
{
    auto task = runLoad();
    // Dropping the task does not cancel it: a QCoro coroutine runs on to its end by itself.
    Q_UNUSED(task);
}

QCoro::Task<> BackupSelectionSheetModel::runLoad()
{
    // This copy outlives the model, whose destructor sets the shared flag to false while a read
    // may still be pending.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        AppDatabase &db = DatabaseService::instance().db();
        auto novelsTask = BackupOptions::novels(db);
        const QList<BackupNovelOption> novels = co_await novelsTask;
        auto booksTask = BackupOptions::books(db);
        const QList<BackupBookOption> books = co_await booksTask;
        // Both reads are finished before a member is touched, so a failure in the second leaves
        // both lists as they were.
        if (!*alive)
            co_return;
        QList<BackupOptionList::Option> novelRows;
        for (const BackupNovelOption &o : novels)
            novelRows << BackupOptionList::Option{o.novelKey, o.title, o.chapterFiles, o.bytes};
        QList<BackupOptionList::Option> bookRows;
        for (const BackupBookOption &o : books)
            bookRows << BackupOptionList::Option{o.bookKey, o.title, o.sectionFiles, o.bytes};
        m_novels.setOptions(std::move(novelRows));
        m_books.setOptions(std::move(bookRows));
        m_loaded = true;
        emit changed();
    } catch (const std::exception &error) {
        // The sheet keeps its indicator and offers no footer; dismissing it is the way out.
        logLine(QStringLiteral("Backup"), QStringLiteral("selection lists failed: ") + QString::fromUtf8(error.what()));
    }
}

void BackupSelectionSheetModel::selectAll()
{
    active().setAll(true);
}

void BackupSelectionSheetModel::clear()
{
    active().setAll(false);
}

BackupSelection BackupSelectionSheetModel::selection() const
{
    return BackupSelection{m_novels.chosenKeys(), m_books.chosenKeys()};
}

// True means that the export was started, not that it has finished.
bool BackupSelectionSheetModel::confirm()
{
    if (!m_loaded || selectedCount() == 0)
        return false;
    BackupExportNotifier &exporter = BackupExportNotifier::instance();
    if (exporter.isRunning())
        return false;
    auto task = exporter.exportAndShare(selection());
    Q_UNUSED(task);
    return true;
}
