/*
 * Forwards to the module's type registration function, which is declared here by hand.
 */
#include "features/reader/surfaces/reader_surfaces_qml.h"

#include <QtQml/qqmlextensionplugin.h>

extern void qml_register_types_Velmora_Reader_Surfaces();

void registerReaderSurfacesQml()
{
    qml_register_types_Velmora_Reader_Surfaces();
}
