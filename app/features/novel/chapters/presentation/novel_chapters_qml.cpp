/*
 * Keeps a count of a novel's read chapters for QML, opens the chapter actions from inside the
 * reader, and registers the QML module they belong to. The count is pushed: both setters and the
 * change signals of two watches end in one recompute, which notifies when the number differs. The
 * reader reaches the actions through a hook that the registration function installs, so
 * registration has to run before the reader can offer them. What the sheet needs arrives as one
 * map of values and is passed on under the names the sheet uses.
 */
#include "features/novel/chapters/presentation/novel_chapters_qml.h"

#include "features/library/domain/shelf_facts.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/presentation/chapter_actions.h"
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"

#include "features/reader/screen/reader_screen_seams.h"

#include "core/logging/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

void qml_register_types_Velmora_Novel_Chapters();

ChapterReadCountWatch::ChapterReadCountWatch(QObject *parent) : QObject(parent) {}

// Defined here rather than in the header because the unique_ptr members need complete types to
// delete what they hold, and the header only forward-declares those types.
ChapterReadCountWatch::~ChapterReadCountWatch() = default;

void ChapterReadCountWatch::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // Dropping the old watches also ends their connections, so a late change of the previous novel
    // cannot reach update(). With an empty key both stay null, and update() then counts without an
    // index and without marks.
    m_progress.reset();
    m_overrides.reset();
    if (!m_key.isEmpty()) {
        m_progress = std::make_unique<ReadingProgressWatch>(m_key);
        connect(m_progress.get(), &ReadingProgressWatch::changed, this, &ChapterReadCountWatch::update);
        m_overrides = std::make_unique<ChapterReadOverrides>(m_key);
        connect(m_overrides.get(), &ChapterReadOverrides::changed, this, &ChapterReadCountWatch::update);
    }
    // Sent before the recompute, so a handler of this signal still sees the previous novel's
    // readCount; readCountChanged follows if the new number differs.
    emit novelKeyChanged();
    update();
}

void ChapterReadCountWatch::setChapterCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    emit chapterCountChanged();
    update();
}

void ChapterReadCountWatch::update()
{
    const std::optional<int> index = m_progress ? m_progress->chapterIdx() : std::nullopt;
    const QMap<int, bool> overrides = m_overrides ? m_overrides->value() : QMap<int, bool>{};
    const int count = readChapterCount(m_count, index, overrides);
    // A change that leaves the total alone is not announced: if marks move but 12 chapters still
    // count as read, bindings on readCount stay quiet.
    if (count == m_readCount)
        return;
    m_readCount = count;
    emit readCountChanged();
}

namespace {

// The reader's chapter drawer asks for a chapter's actions through its hooks; they open here, with the
// reader's own reload. The context: familyKey, chapterIdx, chapterTitle, read, readingIdx, chapterCount, the
// screen's controller (whose QML engine and nearest item host the sheet) and, for a right click, the anchor.
void openReaderChapterActions(const QVariantMap &context)
{
    // A missing or differently typed entry gives a null pointer here, and an object without a QML
    // engine gives a null engine; either way the request ends without opening anything.
    QObject *controller = context.value(QStringLiteral("controller")).value<QObject *>();
    QQmlEngine *engine = controller ? qmlEngine(controller) : nullptr;
    if (!engine)
        return;
    QQuickItem *host = nullptr;
    // The search begins with the controller itself and climbs its QObject parents until the first
    // visual item. A chain without one leaves nothing to attach the sheet to.
    for (QObject *o = controller; o && !host; o = o->parent())
        host = qobject_cast<QQuickItem *>(o);
    if (!host)
        return;
    // Some names change on the way: familyKey becomes novelKey, readingIdx becomes readingIndex
    // and chapterTitle becomes title. The keys on the left are read by the sheet's QML, so
    // renaming one here means renaming it there too.
    const QVariantMap chapter{{QStringLiteral("novelKey"), context.value(QStringLiteral("familyKey"))},
                              {QStringLiteral("chapterIdx"), context.value(QStringLiteral("chapterIdx"))},
                              {QStringLiteral("chapterCount"), context.value(QStringLiteral("chapterCount"))},
                              {QStringLiteral("readingIndex"), context.value(QStringLiteral("readingIdx"))},
                              {QStringLiteral("read"), context.value(QStringLiteral("read"))},
                              {QStringLiteral("title"), context.value(QStringLiteral("chapterTitle"))}};
    // A small opener made in the reader's engine reaches the module's sheets singleton from QML. It stays with
    // the host (one per screen), since the reload function it makes lives in its context.
    const char *openerKey = "velmoraChapterActionsOpener";
    // The opener is remembered in a dynamic property of the host, so the QML below is compiled for
    // the first request on a screen and found again by later ones.
    QObject *opener = host->property(openerKey).value<QObject *>();
    if (!opener) {
        QQmlComponent component(engine);
        // The controller is an argument of each call, so the reload function refers to the
        // controller that asked, not to the one present when the opener was made.
        component.setData(QByteArrayLiteral("import QtQml\nimport Velmora.Novel.Chapters\nQtObject {\n"
                                        "  function open(host, chapter, controller, anchor) {\n"
                                        "    ChapterSheets.showChapterActions(host, chapter, anchor,\n"
                                        "      function (i) { controller.sheets.reloadChapterAt(i) }, null)\n"
                                        "  }\n}\n"),
                      QUrl(QStringLiteral("qrc:/velmora/novel_chapters/ReaderChapterActions.qml")));
        opener = component.create(qmlContext(controller));
        // A null result means the QML did not compile or could not be created. Nothing is
        // remembered in that case, so the next request tries again.
        if (!opener) {
            logLine(QStringLiteral("chapterActions"), QStringLiteral("reader actions: ") + component.errorString());
            return;
        }
        // The caller owns what create() returns; parenting it to the host makes it end together
        // with the property that points to it.
        opener->setParent(host);
        host->setProperty(openerKey, QVariant::fromValue(opener));
    }
    // A right click brings its place (window coordinates): a menu there; a long press brings none: a sheet.
    const QVariant anchor = context.value(QStringLiteral("anchor"));
    // Untyped parameters of a QML function are QVariants to the meta-object system, so each
    // argument has to be wrapped as one or the call finds no matching method. A missing anchor is
    // sent as null, not undefined.
    QMetaObject::invokeMethod(opener, "open", Q_ARG(QVariant, QVariant::fromValue<QObject *>(host)),
                              Q_ARG(QVariant, chapter), Q_ARG(QVariant, QVariant::fromValue(controller)),
                              Q_ARG(QVariant, anchor.isValid() ? anchor : QVariant::fromValue(nullptr)));
}

} // namespace

void registerNovelChaptersQml()
{
    qml_register_types_Velmora_Novel_Chapters();
    const char *uri = "Velmora.Novel.Chapters";
    qmlRegisterType<NovelChapterListModel>(uri, 1, 0, "NovelChapterListModel");
    qmlRegisterType<ChapterRenameRequest>(uri, 1, 0, "ChapterRenameRequest");
    qmlRegisterType<ChapterReadCountWatch>(uri, 1, 0, "ChapterReadCountWatch");
    // The engine owns the object a singleton provider returns, so each engine gets a
    // ChapterActions of its own and deletes it.
    qmlRegisterSingletonType<ChapterActions>(uri, 1, 0, "ChapterActions",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChapterActions(); });
    qmlRegisterSingletonType<ChapterSyncService>(uri, 1, 0, "ChapterSync", [](QQmlEngine *, QJSEngine *) -> QObject * {
        // This instance is shared with the C++ side. Without the explicit C++ ownership, the first
        // engine to be destroyed would delete it while others still use it.
        ChapterSyncService *sync = &ChapterSyncService::instance();
        QQmlEngine::setObjectOwnership(sync, QQmlEngine::CppOwnership);
        return sync;
    });
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("chapterActions"), openReaderChapterActions);
}
