// The document model: positions and ranges, character and paragraph formats, the handle
// table of referenced objects, paragraphs with their encoded text stream, multi-range
// selections with the post-actions of an edit, sections, list definitions and the document
// object (TDoc) with its numbered flags and view state.
#pragma once

#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocPos.h"
#include "document/model/DocServices.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/Formats.h"
#include "document/model/Fragment.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "document/model/Par.h"
#include "document/model/Sections.h"
#include "document/model/TableRow.h"
