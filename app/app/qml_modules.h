#pragma once

// Registers the QML module of every area that declares one (velmora_area's QML_URI), in the order the areas
// are declared; a second call does nothing. Generated into the build tree from the area declarations, so an
// area added under app/ registers its module without an edit here or in the root view. Call before the
// first QML engine loads anything.
void registerQmlModules();
