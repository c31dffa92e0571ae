#include "features/library/presentation/screens/category_sheets.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/library/data/category_queries.h"
#include "features/library/domain/shelf_settings.h"

namespace {

QVariantMap rowOf(const LibraryCategoryLocal &category, bool ticked)
{
    return {{QStringLiteral("uuid"), category.uuid},
            {QStringLiteral("name"), category.name},
            {QStringLiteral("color"), categoryColor(category.color)},
            {QStringLiteral("hidden"), category.isHidden},
            {QStringLiteral("ticked"), ticked}};
}

} // namespace

CategorySheet::CategorySheet(AppDatabase &db, QStringList keys, QString mode, bool books, QObject *parent)
    : QObject(parent), m_service(std::make_unique<CategoryService>(db)), m_keys(std::move(keys)), m_mode(std::move(mode)),
      m_books(books)
{
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

CategorySheet::~CategorySheet()
{
    *m_alive = false;
}

CategorySheet *CategorySheet::forNovel(AppDatabase &db, const QString &novelKey, QObject *parent)
{
    return new CategorySheet(db, {novelKey}, QStringLiteral("assign"), false, parent);
}

CategorySheet *CategorySheet::forNovels(AppDatabase &db, const QStringList &novelKeys, QObject *parent)
{
    return new CategorySheet(db, novelKeys, QStringLiteral("add"), false, parent);
}

CategorySheet *CategorySheet::forBook(AppDatabase &db, const QString &bookKey, QObject *parent)
{
    return new CategorySheet(db, {bookKey}, QStringLiteral("assign"), true, parent);
}

CategorySheet *CategorySheet::forBooks(AppDatabase &db, const QStringList &bookKeys, QObject *parent)
{
    return new CategorySheet(db, bookKeys, QStringLiteral("add"), true, parent);
}

QCoro::Task<> CategorySheet::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto categories = m_service->getCategories();
        QList<LibraryCategoryLocal> list = co_await categories;
        QSet<QString> ticked;
        if (m_mode == QLatin1String("assign")) {
            auto current = m_books ? m_service->categoriesForBook(m_keys.value(0))
                                   : m_service->categoriesForNovel(m_keys.value(0));
            ticked = co_await current;
        }
        if (!*alive)
            co_return;
        m_categories = std::move(list);
        m_ticked = std::move(ticked);
        m_loaded = true;
        m_loadError.clear();
    } catch (...) {
        if (!*alive)
            co_return;
        m_loadError = describeException(std::current_exception());
    }
    emit changed();
}

void CategorySheet::retryLoad()
{
    m_loadError.clear();
    emit changed();
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

bool CategorySheet::canSave() const
{
    if (!m_loaded || m_saving || m_done)
        return false;
    return m_mode == QLatin1String("assign") || !m_ticked.isEmpty();
}

QVariantList CategorySheet::rows() const
{
    QVariantList out;
    for (const LibraryCategoryLocal &category : m_categories)
        out << rowOf(category, m_ticked.contains(category.uuid));
    return out;
}

void CategorySheet::toggle(const QString &uuid)
{
    if (!m_ticked.remove(uuid))
        m_ticked.insert(uuid);
    emit changed();
}

void CategorySheet::setMode(const QString &mode)
{
    if (m_mode == QLatin1String("assign") || (mode != QLatin1String("add") && mode != QLatin1String("move")))
        return;
    m_mode = mode;
    emit changed();
}

void CategorySheet::save()
{
    if (!canSave())
        return;
    m_saving = true;
    emit changed();
    QCoro::Task<> writing = write();
    Q_UNUSED(writing);
}

QCoro::Task<> CategorySheet::write()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        CategoryService &service = *m_service;
        if (m_mode == QLatin1String("assign")) {
            auto task = m_books ? service.setBookCategories(m_keys.value(0), m_ticked)
                                : service.setNovelCategories(m_keys.value(0), m_ticked);
            co_await task;
        } else if (m_mode == QLatin1String("move")) {
            auto task = m_books ? service.setBooksCategories(m_keys, m_ticked) : service.setNovelsCategories(m_keys, m_ticked);
            co_await task;
        } else {
            auto task = m_books ? service.addBooksToCategories(m_keys, m_ticked) : service.addNovelsToCategories(m_keys, m_ticked);
            co_await task;
        }
        if (!*alive)
            co_return;
        m_saving = false;
        m_done = true;
        emit changed();
        emit saved();
    } catch (...) {
        if (!*alive)
            co_return;
        m_saving = false;
        emit changed();
        emit failed(describeException(std::current_exception()));
    }
}

// ---- CategoryManager ----

CategoryManager::CategoryManager(AppDatabase &db, QObject *parent)
    : QObject(parent), m_service(std::make_unique<CategoryService>(db))
{
    reload();
}

CategoryManager::~CategoryManager()
{
    *m_alive = false;
}

QStringList CategoryManager::palette()
{
    return {QStringLiteral("#D4A574"), QStringLiteral("#7FB77E"), QStringLiteral("#6B9AC4"), QStringLiteral("#C97B6B"),
            QStringLiteral("#A78BC9"), QStringLiteral("#E0B84F"), QStringLiteral("#5FB3A8"), QStringLiteral("#B98A6A")};
}

QVariantList CategoryManager::rows() const
{
    QVariantList out;
    for (const LibraryCategoryLocal &category : m_categories)
        out << rowOf(category, false);
    return out;
}

void CategoryManager::reload()
{
    auto read = [](std::shared_ptr<bool> alive, CategoryManager *self) -> QCoro::Task<> {
        try {
            auto task = self->m_service->getCategories();
            QList<LibraryCategoryLocal> list = co_await task;
            if (!*alive)
                co_return;
            self->m_categories = std::move(list);
            emit self->changed();
        } catch (...) {
            if (*alive)
                emit self->failed(describeException(std::current_exception()));
        }
    };
    QCoro::Task<> reading = read(m_alive, this);
    Q_UNUSED(reading);
}

QCoro::Task<> CategoryManager::run(QCoro::Task<> write)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await write;
    } catch (...) {
        if (*alive)
            emit failed(describeException(std::current_exception()));
    }
    if (*alive)
        reload();
}

void CategoryManager::create(const QString &name, const QString &color)
{
    if (name.trimmed().isEmpty())
        return;
    auto write = [](CategoryService *service, QString n, QString c) -> QCoro::Task<> {
        auto task = service->createCategory(n, c);
        co_await task;
    }(m_service.get(), name, color);
    QCoro::Task<> running = run(std::move(write));
    Q_UNUSED(running);
}

void CategoryManager::rename(const QString &uuid, const QString &name)
{
    if (name.trimmed().isEmpty())
        return;
    QCoro::Task<> running = run(m_service->renameCategory(uuid, name));
    Q_UNUSED(running);
}

void CategoryManager::recolour(const QString &uuid, const QString &color)
{
    QCoro::Task<> running = run(m_service->setColor(uuid, color));
    Q_UNUSED(running);
}

void CategoryManager::setHidden(const QString &uuid, bool hidden)
{
    QCoro::Task<> running = run(m_service->setHidden(uuid, hidden));
    Q_UNUSED(running);
}

void CategoryManager::remove(const QString &uuid)
{
    QCoro::Task<> running = run(m_service->deleteCategory(uuid));
    Q_UNUSED(running);
}

void CategoryManager::move(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_categories.size() || to >= m_categories.size() || from == to)
        return;
    m_categories.move(from, to);
    QStringList order;
    for (const LibraryCategoryLocal &category : std::as_const(m_categories))
        order << category.uuid;
    emit changed();
    QCoro::Task<> running = run(m_service->reorderCategories(order));
    Q_UNUSED(running);
}

CategorySheet *CategorySheets::forNovel(const QString &novelKey, QObject *owner)
{
    return CategorySheet::forNovel(DatabaseService::instance().db(), novelKey, owner);
}

CategoryManager *CategorySheets::manager(QObject *owner)
{
    return new CategoryManager(DatabaseService::instance().db(), owner);
}
