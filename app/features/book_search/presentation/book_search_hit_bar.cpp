/*
 * Connects the reader's hit bar to the search session of the novel on screen. follow() picks the
 * session by the controller's familyKey and passes on its changed() signal, while the bar's values
 * are read from the session on demand. Stepping moves the session's selection first and then asks
 * the controller's parts, found by name, to move the reader.
 */
#include "features/book_search/presentation/book_search_hit_bar.h"

#include "features/book_search/data/book_search.h"

#include <QMetaObject>

QObject *readerScreenPart(QObject *controller, const char *name)
{
    return controller ? controller->property(name).value<QObject *>() : nullptr;
}

BookSearchHitBarModel::BookSearchHitBarModel(QObject *parent) : QObject(parent) {}

BookSearchHitBarModel::~BookSearchHitBarModel() = default;

void BookSearchHitBarModel::setController(QObject *controller)
{
    if (controller == m_controller)
        return;
    // Without this the former controller's argsChanged() would still call follow().
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // The novel is known once the screen has its arguments.
    if (controller && controller->metaObject()->indexOfSignal("argsChanged()") >= 0)
        connect(controller, SIGNAL(argsChanged()), this, SLOT(follow()));
    // Called at once too, since the controller may already have its key.
    follow();
    emit controllerChanged();
}

void BookSearchHitBarModel::follow()
{
    // Without a controller the key is empty, which lets go of the session below.
    const QString key = m_controller ? m_controller->property("familyKey").toString() : QString();
    if (key == m_key)
        return;
    // Others may keep the old session alive, and its changes must no longer reach this bar.
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    m_key = key;
    m_session = key.isEmpty() ? nullptr : BookSearchSessions::instance().acquire(key);
    if (m_session)
        connect(m_session.get(), &BookSearchSession::changed, this, &BookSearchHitBarModel::changed);
    emit changed();
}

bool BookSearchHitBarModel::shown() const
{
    return m_session && m_session->barVisible();
}

QString BookSearchHitBarModel::query() const
{
    return m_session ? m_session->query() : QString();
}

int BookSearchHitBarModel::index() const
{
    // Also 0 when no hit is picked, so the value means a hit only while shown() is true.
    return m_session && m_session->selected() ? *m_session->selected() : 0;
}

int BookSearchHitBarModel::count() const
{
    return m_session ? int(m_session->hits().size()) : 0;
}

void BookSearchHitBarModel::step(int by)
{
    if (!shown() || count() < 2 || !m_controller)
        return;
    const int n = count();
    // The remainder keeps the sign in C++, hence the added n: from hit 0 of 5, a step of -1 gives
    // (-1 + 5) % 5 = 4.
    const int to = ((index() + by) % n + n) % n;
    m_session->select(to);
    const SearchHit &hit = m_session->hits().at(to);
    // The method is matched by name and argument types at run time; without a match the selection
    // has moved but the reader stays.
    if (QObject *navigation = readerScreenPart(m_controller, "navigation"))
        QMetaObject::invokeMethod(navigation, "showSearchHit", Q_ARG(int, hit.chapterIndex), Q_ARG(int, hit.start),
                                  Q_ARG(int, hit.end), Q_ARG(bool, false));
}

void BookSearchHitBarModel::showAll()
{
    if (QObject *actions = readerScreenPart(m_controller, "actions"))
        QMetaObject::invokeMethod(actions, "runAction", Q_ARG(QString, QStringLiteral("search")));
}

void BookSearchHitBarModel::close()
{
    // The mark is cleared through the controller, so this works without a session too.
    if (QObject *navigation = readerScreenPart(m_controller, "navigation"))
        QMetaObject::invokeMethod(navigation, "clearSearchMark");
    if (m_session)
        m_session->hideBar();
}
