// Panels, images, bevels and paint boxes, and SetControlFontName.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> SimpleControlClasses();

}  // namespace qv
