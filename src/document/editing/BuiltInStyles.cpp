#include "document/editing/BuiltInStyles.h"

#include <memory>

#include "document/editing/EditServices.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"

namespace qv {

bool ImportStyleIdFrom(TDoc& doc, const TStyleList& source, int32_t id) {
  if (!doc.Styles) return false;
  if (doc.Styles->FindById(id) >= 0) return true;
  const int32_t index = source.FindById(id);
  if (index < 0) return false;
  TImportStylesInfo info;
  info.Source = &source;
  info.Requested.push_back(index);
  info.RequestedOnly = true;
  auto request = std::make_unique<TFormatStyleListInfo>();
  request->NewStyles = std::make_unique<TStyleList>(&doc);
  request->NewStyles->Assign(*doc.Styles);
  request->NewStyles->Import(info, false);
  ReplaceStyleList(doc, nullptr, nullptr, request.release());
  return doc.Styles->FindById(id) >= 0;
}

void ImportBuiltInStyle(TDoc& doc, int32_t id) {
  if (!doc.Styles || doc.Styles->FindById(id) >= 0) return;
  if (IDocShell* shell = DocShell()) {
    const std::string name = shell->TemplateNameForFormat(doc.FormatCode);
    TDoc* templ = name.empty() ? nullptr : shell->LoadTemplate(name);
    if (templ && templ != &doc) {
      const bool found = templ->Styles && ImportStyleIdFrom(doc, *templ->Styles, id);
      IEditShell* edit = EditShell();
      if (!edit || !edit->HoldsDocument(*templ)) delete templ;
      if (found) return;
    }
  }
  ImportStyleIdFrom(doc, StyleManager().Template(), id);
}

}  // namespace qv
