#pragma once

// Installs the desktop portal's file chooser as the customise sheet's picture chooser (one picture file).
void registerNovelMetaPortal();
