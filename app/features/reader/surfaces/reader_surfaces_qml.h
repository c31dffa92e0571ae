#pragma once

// Registers the Velmora.Reader.Surfaces QML module (paragraph item, page curl, paginated reader). Call once,
// after registerComponentsQml() and before the first QML engine loads anything.
void registerReaderSurfacesQml();
