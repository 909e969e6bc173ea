// Layout: the scale between document values and layout units with the table geometry
// helpers, measuring fonts and page measures, and lines with the line filler.
#pragma once

#include "document/layout/Boxes.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Lines.h"
#include "document/layout/Measuring.h"
