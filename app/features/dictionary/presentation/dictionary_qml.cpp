/*
 * Hooks the reader's selectionLookUp action to a small QML object that opens the dictionary sheet,
 * and registers the QML module that object imports; missing context values become an empty string,
 * or -1 for the chapter, which the sheet model saves as no chapter.
 */
#include "features/dictionary/presentation/dictionary_qml.h"

#include "features/reader/screen/reader_screen_seams.h"
#include "shared/components/qml_opener.h"

#include <QVariantMap>

// Defined in the registration code Qt's build generates for the module; the name must follow its
// URI, Velmora.Dictionary.
void qml_register_types_Velmora_Dictionary();

void installDictionarySheet()
{
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("selectionLookUp"), [](const QVariantMap &context) {
        // Over the window, centred in it, wherever the reader's controller sits.
        QVariantMap args = context;
        args.remove(QStringLiteral("controller"));
        callQmlOpener(args, "velmoraDictionaryOpener",
                      QByteArrayLiteral("import QtQml\nimport Velmora.Dictionary\nQtObject {\n"
                                        "  function open(host, c) {\n"
                                        "    DictionarySheets.showDictionarySheet(host, c.text, c.familyKey || \"\",\n"
                                        "      c.chapterIdx === undefined ? -1 : c.chapterIdx, c.sentence || \"\")\n"
                                        "  }\n}\n"),
                      "open", QStringLiteral("Dictionary"));
    });
}

void registerDictionaryQml()
{
    qml_register_types_Velmora_Dictionary();
}
