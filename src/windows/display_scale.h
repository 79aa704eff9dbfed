// Display scale as a factor of 96 dots per inch.
#pragma once

#include "orvel2.h"

// The scale at a desktop position: per-monitor DPI, else the desktop window
// manager's "scaling off" setting (which sets flag), else the system DPI.
OvScale getScaleAtPoint(int x, int y, bool& flag);

// The system-wide DPI; {1.0, 1.0} when no device context can be had.
OvScale getSystemScale();
