#pragma once

// Registers the QML module Velmora.Library (the library search screen and its controller type).
void registerLibraryQml();
