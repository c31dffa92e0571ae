#include "features/library_updates/alternate_quick_links.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/library_updates/alternates_service.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

void AlternateQuickLinkSources::install()
{
    AppScope::instance().set<NovelQuickLinkSources>(std::make_unique<AlternateQuickLinkSources>());
}

QCoro::Task<QList<NovelAlternate>> AlternateQuickLinkSources::alternates(QString novelKey)
{
    auto fetching = AlternatesService::instance().fetch(novelKey);
    const NovelAlternates answer = co_await fetching;
    co_return answer.alternates;
}

void AlternateQuickLinkSources::showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex,
                                                          const QString &fromHost, const QString &title,
                                                          const QString &novelKey)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    QQuickItem *host = nullptr;
    for (QObject *o = context; o && !host; o = o->parent())
        host = qobject_cast<QQuickItem *>(o);
    if (!engine || !host)
        return;
    // A small opener made in the page's engine reaches the module's singleton from QML; it stays with the page.
    const char *openerKey = "velmoraAlternateSourcesOpener";
    QObject *opener = host->property(openerKey).value<QObject *>();
    if (!opener) {
        QQmlComponent component(engine);
        component.setData(QByteArrayLiteral("import QtQml\nimport Velmora.LibraryUpdates\nQtObject {\n"
                                            "  function open(host, args) { AlternateSourcesSheets.show(host, args) }\n}\n"),
                          QUrl(QStringLiteral("qrc:/velmora/library_updates/AlternateSourcesOpener.qml")));
        opener = component.create(engine->rootContext());
        if (!opener) {
            logLine(QStringLiteral("AlternateSources"), QStringLiteral("sheet opener: ") + component.errorString());
            return;
        }
        opener->setParent(host);
        host->setProperty(openerKey, QVariant::fromValue(opener));
    }
    const QVariantMap args{{QStringLiteral("novelKey"), novelKey},     {QStringLiteral("title"), title},
                           {QStringLiteral("fromHost"), fromHost},     {QStringLiteral("chapterCount"), chapterCount},
                           {QStringLiteral("lastIndex"), lastIndex}};
    QMetaObject::invokeMethod(opener, "open", Q_ARG(QVariant, QVariant::fromValue<QObject *>(host)), Q_ARG(QVariant, args));
}
