/*
 * Registers the reader screen's QML module, then installs the theme scope and two action handlers,
 * which ReaderScreenHooks holds under string names. The handlers capture nothing: the day and
 * night switch goes through the preferences singleton, and the actions sheet is reached through
 * the context passed with the call. A separate table pairs route names with the QML documents to
 * load.
 */
#include "features/reader/screen/reader_screen_qml.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_theme_scope.h"
#include "shared/components/qml_opener.h"

// Declared by hand at global scope; the name must match the module's URI with its dots turned into
// underscores.
extern void qml_register_types_Velmora_Reader_Screen();

void registerReaderScreenQml()
{
    qml_register_types_Velmora_Reader_Screen();
    installReaderScreenActions();
}

void installReaderScreenActions()
{
    ReaderThemeScope::instance().install();
    // The two-finger tap's day / night switch.
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("nightDay"), [](const QVariantMap &) {
        auto toggle = ReaderPrefsNotifier::instance().toggleDayNight();
        Q_UNUSED(toggle);
    });
    // The reader settings' toolbar-buttons link: the actions sheet over the open reader.
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("readerActions"), [](const QVariantMap &context) {
        // The snippet tests for the host's method first, so a host without it is left alone.
        callQmlOpener(context, "velmoraReaderActionsOpener",
                      QByteArrayLiteral("import QtQml\nQtObject {\n"
                                        "  function open(host, c) { if (host.openReaderActionsSheet) host.openReaderActionsSheet() }\n}\n"),
                      "open", QStringLiteral("ReaderScreen"));
    });
}

QList<QPair<QString, QUrl>> readerScreens()
{
    const QUrl screen(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml"));
    // A book's route chooses its reader by the book's format: the comic reader or this one.
    const QUrl bookRoute(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Comic/qml/BookReaderRoute.qml"));
    const QUrl gestures(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderGesturesScreen.qml"));
    return {{QStringLiteral("ReaderScreen"), screen}, {QStringLiteral("BookReaderRoute"), bookRoute},
            {QStringLiteral("ReaderGesturesScreen"), gestures}};
}
