#include "app/root_view.h"

#include "core/logging/log.h"
#include "core/theme/theme_qml.h"
#include "features/library/presentation/library_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

void qml_register_types_Velmora_App();

RootView::RootView(QQuickWindow *window) : m_window(window)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerLibraryQml();
    qml_register_types_Velmora_App();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Texts the toolkit translates (qsTranslate) follow a change of the interface language.
    QObject::connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, m_engine.get(),
                     [engine = m_engine.get()] { engine->retranslate(); });
}

RootView::~RootView()
{
    delete m_root.data();
    m_engine.reset();
}

bool RootView::load()
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/Root.qml")));
    QObject *created = component.create();
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(QStringLiteral("RootView"), QStringLiteral("the root view failed to load: ") + component.errorString());
        delete created;
        return false;
    }
    m_root = item;
    if (m_window) {
        item->setParentItem(m_window->contentItem());
        item->setSize(m_window->contentItem()->size());
        QObject::connect(m_window->contentItem(), &QQuickItem::widthChanged, item,
                         [item, this] { item->setWidth(m_window->contentItem()->width()); });
        QObject::connect(m_window->contentItem(), &QQuickItem::heightChanged, item,
                         [item, this] { item->setHeight(m_window->contentItem()->height()); });
    }
    return true;
}
