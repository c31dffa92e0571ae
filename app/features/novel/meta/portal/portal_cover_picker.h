#pragma once

// Installs the desktop's file dialog as the customise sheet's picture chooser (one picture file).
void registerNovelMetaPortal();
