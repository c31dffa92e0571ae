#include "features/reader/screen/reader_screen_qml.h"

#include "features/reader/screen/reader_screen_controller.h"

extern void qml_register_types_Velmora_Reader_Screen();

void registerReaderScreenQml()
{
    qml_register_types_Velmora_Reader_Screen();
}

QList<QPair<QString, QUrl>> readerScreens()
{
    const QUrl screen(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml"));
    // A book's route chooses its reader by the book's format: the comic reader or this one.
    const QUrl bookRoute(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Comic/qml/BookReaderRoute.qml"));
    return {{QStringLiteral("ReaderScreen"), screen}, {QStringLiteral("BookReaderRoute"), bookRoute}};
}
