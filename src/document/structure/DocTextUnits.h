// The document's text units as the model asks for them (IDocTextUnits): sentences and the
// text of ranges from the document itself, and the reference paragraph of a note through
// the field index. Start-up installs it with SetDocTextUnits(&StructureDocTextUnits()).
#pragma once

#include "document/model/Document.h"

namespace qv {

IDocTextUnits& StructureDocTextUnits();

}  // namespace qv
