// The graphics wrappers in one include: fonts, pens and brushes over the shared caches,
// canvases, the picture classes and their registry, colour reduction and resampling, the
// shared off-screen surface and the drawing helpers.
#pragma once

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ColorReduce.h"
#include "foundation/DrawHelpers.h"
#include "foundation/GdiCache.h"
#include "foundation/Graphic.h"
#include "foundation/JpegImage.h"
#include "foundation/Persistent.h"
#include "foundation/Picture.h"
#include "foundation/Resample.h"
#include "foundation/ServiceBitmap.h"
