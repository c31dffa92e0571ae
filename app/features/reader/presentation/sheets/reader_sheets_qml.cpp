/*
 * Runs the QML module's type registration through a function declared here by hand.
 */
#include "features/reader/presentation/sheets/reader_sheets_qml.h"

extern void qml_register_types_Velmora_Reader_Sheets();

void registerReaderSheetsQml()
{
    qml_register_types_Velmora_Reader_Sheets();
}
