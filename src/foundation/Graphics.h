// The graphics wrappers in one include: fonts, pens and brushes over the shared caches,
// canvases, the picture bases, the shared off-screen surface and the drawing helpers.
#pragma once

#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/GdiCache.h"
#include "foundation/Graphic.h"
#include "foundation/Persistent.h"
#include "foundation/ServiceBitmap.h"
