/*
 * Puts the module's QML types, the translation registry and the opener of the customise sheet in
 * place.
 */
#include "features/novel/meta/presentation/novel_meta_qml.h"

#include "core/state/qml_singleton.h"
#include "features/library/presentation/screens/novel_edit_door.h"
#include "features/novel/meta/presentation/novel_metadata_translation.h"

#include <QQmlEngine>
#include <QUrl>

// Qt's build generates this from the module URI, dots becoming underscores, so renaming the module
// breaks the link.
extern void qml_register_types_Velmora_Novel_Meta();

void registerNovelMetaQml()
{
    qml_register_types_Velmora_Novel_Meta();
    qmlRegisterSingletonType<NovelMetadataTranslations>(
        "Velmora.Novel.Meta", 1, 0, "NovelMetadataTranslations",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(NovelMetadataTranslations::instance()); });
    NovelEditDoor::setOpener(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Novel/Meta/NovelCustomizeOpener.qml")));
}
