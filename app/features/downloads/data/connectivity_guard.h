#pragma once

// The downloads and the reader share one connectivity check.
#include "features/reader/data/connectivity_guard.h"
