// The document model: positions and ranges, character and paragraph formats, the handle
// table of referenced objects, paragraphs with their encoded text stream, multi-range
// selections with the post-actions of an edit, sections, list definitions and the document
// object (TDoc) with its numbered flags and view state; the process-wide managers of colours,
// tab tables and kerning pairs; styles and the style manager; table rows.
#pragma once

#include "document/model/ColorManager.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocPos.h"
#include "document/model/DocServices.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/Formats.h"
#include "document/model/Fragment.h"
#include "document/model/Handles.h"
#include "document/model/KerningManager.h"
#include "document/model/Lists.h"
#include "document/model/Par.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/model/TableRow.h"
