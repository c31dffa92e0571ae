#pragma once

// Registers the QML module Velmora.Novel.Meta (the cover, the customise sheet and the metadata translation)
// and the shelf menu's door to the customise sheet.
void registerNovelMetaQml();
