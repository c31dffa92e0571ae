/*
 * Makes the add-novel module usable from QML as Velmora.AddNovel: the generated type registration
 * runs first, then the two models are registered as version 1.0.
 */
#include "features/add_novel/presentation/add_novel_qml.h"

#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "features/add_novel/presentation/source_picker_model.h"

#include <QQmlEngine>

extern void qml_register_types_Velmora_AddNovel();

void registerAddNovelQml()
{
    qml_register_types_Velmora_AddNovel();
    qmlRegisterType<AddNovelSheetModel>("Velmora.AddNovel", 1, 0, "AddNovelSheetModel");
    qmlRegisterType<SourcePickerModel>("Velmora.AddNovel", 1, 0, "SourcePickerModel");
}
