/*
 * Brings built-in styles into a document's style list, from a named template, from the style
 * manager's own set or, for table of contents styles, by making them. The document's list is not
 * edited in place: an import works on a copy inside a TFormatStyleListInfo, which ReplaceStyleList
 * takes over by release(); a copy that gained nothing is dropped. Sources are tried in order of
 * preference, and later ones mostly fill gaps. A loaded template has to outlive the import reading
 * it, so the TLoadedTemplate scopes enclose those calls.
 */
#include "document/editing/BuiltInStyles.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"

namespace qv {

namespace {

// A working copy of the document's style list for one replacement.
std::unique_ptr<TFormatStyleListInfo> StyleListCopy(TDoc& doc) {
  auto request = std::make_unique<TFormatStyleListInfo>();
  request->NewStyles = std::make_unique<TStyleList>(&doc);
  request->NewStyles->Assign(*doc.Styles);
  return request;
}

// Imported styles keep list links only to lists of the document.
void DropForeignListLinks(const TDoc& doc, TStyleList& list, const std::vector<int32_t>& changed) {
  for (int32_t index : changed) {
    TStyle* style = list.Item(index);
    if (!style || !style->HasList()) continue;
    // The handle may resolve to a list of the source document, so finding a list is not enough: it
    // must also be among this document's lists.
    TAutoList* target = HandleTo<TAutoList>(static_cast<uint32_t>(style->ParDiff[paList]));
    if (target && doc.Lists.Contains(target)) continue;
    style->ParDiff[paList] = 0;
    style->ParDiff[paListLevel] = kMixed;
  }
}

// Imports the requested source styles into the list (replacing same-named ones when
// replace); returns the destination indexes that changed.
std::vector<int32_t> ImportInto(const TDoc& doc, TStyleList& list, const TStyleList& source,
                                std::vector<int32_t> requested, bool requestedOnly, bool replace) {
  if (requested.empty()) return {};
  TImportStylesInfo info;
  info.Source = &source;
  info.Mode = replace ? 1 : 0;
  info.Requested = std::move(requested);
  info.RequestedOnly = requestedOnly;
  list.Import(info, false);
  // Added and replaced styles are returned together as indexes into the destination list; callers
  // take an empty result as nothing changed.
  std::vector<int32_t> changed = info.Added;
  changed.insert(changed.end(), info.Replaced.begin(), info.Replaced.end());
  DropForeignListLinks(doc, list, changed);
  return changed;
}

int32_t CaretTextWidth(TDoc& doc) {
  TPageSetup setup{};
  doc.GetCaretPageSetup(setup);
  return std::max(0, setup.PageWidth - setup.MarginLeft - setup.MarginRight);
}

// Header and Footer into the list when it lacks them and the source has them; from the
// built-in styles with their tab stops. True when something was imported.
bool ImportHeaderFooterFrom(TDoc& doc, TStyleList& list, const TStyleList& source, bool withTabs) {
  std::vector<int32_t> requested;
  for (int32_t id : {int32_t{siHeader}, int32_t{siFooter}}) {
    const int32_t s = source.FindById(id);
    if (s >= 0 && list.FindById(id) < 0) requested.push_back(s);
  }
  if (requested.empty()) return false;
  ImportInto(doc, list, source, requested, true, false);
  if (withTabs) {
    const int32_t width = CaretTextWidth(doc);
    TTabTable table;
    // A page 12240 wide with margins of 1440 leaves 9360: the centre stop lands at 4680 and the
    // right stop at 9360.
    table.Add(PackTabStop(width / 2, tkCenter, 0));
    table.Add(PackTabStop(width, tkRight, 0));
    table.Sort();
    const int32_t tabs = TabManager().Intern(table);
    for (int32_t s : requested) {
      // requested holds source indexes, which do not fit the destination list, so each style is
      // found again by its id.
      const int32_t d = list.FindById(source[s].StyleId);
      if (d >= 0) list[d].ParDiff[paTabs] = tabs;
    }
  }
  return true;
}

}  // namespace

TLoadedTemplate::TLoadedTemplate(const TDoc& doc, const std::string& name) {
  if (name.empty()) return;
  IDocShell* shell = DocShell();
  TDoc* loaded = shell ? shell->LoadTemplate(name) : nullptr;
  // If the shell returns the document itself, doc_ stays null; otherwise the destructor could
  // delete the document being edited.
  if (loaded != &doc) doc_ = loaded;
}

TLoadedTemplate::~TLoadedTemplate() {
  if (!doc_) return;
  IEditShell* edit = EditShell();
  // A template the edit shell also holds is left to it; without a shell the loaded document is
  // deleted here.
  if (!edit || !edit->HoldsDocument(*doc_)) delete doc_;
}

std::string DefaultTemplateName(const TDoc& doc) {
  IDocShell* shell = DocShell();
  return shell ? shell->TemplateNameForFormat(doc.FormatCode) : std::string();
}

bool ImportStyleIdFrom(TDoc& doc, const TStyleList& source, int32_t id) {
  if (!doc.Styles) return false;
  // A style already present counts as success and is left as it is.
  if (doc.Styles->FindById(id) >= 0) return true;
  const int32_t index = source.FindById(id);
  if (index < 0) return false;
  auto request = StyleListCopy(doc);
  ImportInto(doc, *request->NewStyles, source, {index}, true, false);
  ReplaceStyleList(doc, nullptr, nullptr, request.release());
  return doc.Styles->FindById(id) >= 0;
}

void ImportBuiltInStyle(TDoc& doc, int32_t id) {
  if (!doc.Styles || doc.Styles->FindById(id) >= 0) return;
  {
    TLoadedTemplate templ(doc, DefaultTemplateName(doc));
    if (templ.Doc() && templ.Doc()->Styles && ImportStyleIdFrom(doc, *templ.Doc()->Styles, id)) return;
  }
  ImportStyleIdFrom(doc, StyleManager().Template(), id);
}

void ImportMissingBuiltInStyles(TDoc& doc) {
  if (!doc.Styles) return;
  if (doc.Styles->FindById(siHeader) >= 0 && doc.Styles->FindById(siFooter) >= 0) return;
  auto request = StyleListCopy(doc);
  bool changed = false;
  {
    TLoadedTemplate templ(doc, DefaultTemplateName(doc));
    if (templ.Doc() && templ.Doc()->Styles)
      changed = ImportHeaderFooterFrom(doc, *request->NewStyles, *templ.Doc()->Styles, false);
  }
  // The import is the left operand so that it runs even when changed is already true. It reads the
  // list the template pass has filled, so only ids still missing are taken.
  changed = ImportHeaderFooterFrom(doc, *request->NewStyles, StyleManager().Template(), true) || changed;
  if (changed) ReplaceStyleList(doc, nullptr, nullptr, request.release());
}

// A TOC level above the first copies the level before it when the list has that one, so a user's
// changes to it carry on downwards. Other styles, and a level without its predecessor, are based
// on the list's first style.
int32_t CreateBuiltInStyle(TStyleList& list, int32_t id) {
  auto style = std::make_unique<TStyle>(&list);
  const TStyle* builtin = StyleManager().TemplateStyle(id);
  if (builtin) {
    style->Name = builtin->Name;
    style->DisplayName = builtin->DisplayName;
  } else if (id >= 0 && id < kBuiltinStyleCount) {
    style->Name = BuiltinStyleNames[static_cast<size_t>(id)];
    style->DisplayName = style->Name;
  }
  const bool toc = id >= siToc1 && id <= siToc9;
  const TStyle* previous = id > siToc1 && id <= siToc9 ? list.Item(list.FindById(id - 1)) : nullptr;
  int32_t next = -1;
  if (previous) {
    style->BasedOn = previous->BasedOn;
    // A predecessor followed by itself leaves next at -1, so the new style follows itself too
    // instead of pointing back a level.
    if (previous->NextStyle != previous->ParDiff[paStyle]) next = previous->NextStyle;
    style->CharDiff = previous->CharDiff;
    style->ParDiff = previous->ParDiff;
    TParFormat resolved = DefaultParFormat();
    ResolveStyleFormats(*previous, nullptr, &resolved, 0);
    // The indent comes from the resolved format because the predecessor may only inherit its own:
    // resolved 480 gives 720 here.
    style->ParDiff[paLeftIndent] = resolved[paLeftIndent] + 240;
  } else {
    style->BasedOn = list.Count() > 0 ? 0 : -1;
    if (id == siTocTitle && builtin) {
      style->CharDiff = builtin->CharDiff;
      style->ParDiff = builtin->ParDiff;
    }
    if (toc) {
      TParFormat resolved = DefaultParFormat();
      if (list.Count() > 0) ResolveStyleFormats(list[0], nullptr, &resolved, 0);
      // Level 3 made without a level 2, over a first style with indent 0, gets (3 - 1) * 240 =
      // 480.
      style->ParDiff[paLeftIndent] = resolved[paLeftIndent] + (id - siToc1) * 240;
    }
  }
  const int32_t index = list.Add(std::move(style));
  // A style that follows itself needs its own index, known only after Add.
  list[index].NextStyle = next >= 0 ? next : index;
  // The new style gets no id before this call, so it must come before the next FindById that
  // should see the style.
  StyleManager().AssignStyleIds(list);
  return index;
}

void ImportTOCStyles(TDoc& doc, const TDoc* source, const TDoc* named, const TDoc* templ,
                     int32_t levels, bool useExistingSettings) {
  if (!doc.Styles) return;
  // Levels 0 counts as 1 and 12 as 9; 3 covers siToc1 to siToc1 + 2. The title style is wanted
  // whatever the level count.
  const int32_t last = siToc1 + std::clamp(levels, 1, 9) - 1;
  std::vector<int32_t> ids;
  for (int32_t id = siToc1; id <= last; ++id) ids.push_back(id);
  ids.push_back(siTocTitle);
  // 1. From the sources in order.
  const auto importFrom = [&](const TDoc* from, bool all, bool replace) {
    // doc.Styles is read afresh in each call, since an earlier import may have replaced the list.
    if (!from || from == &doc || !from->Styles) return;
    const TStyleList& list = *from->Styles;
    std::vector<int32_t> requested;
    if (all) {
      for (int32_t i = 0; i < list.Count(); ++i) requested.push_back(i);
    } else {
      for (int32_t id : ids) {
        const int32_t s = list.FindById(id);
        if (s >= 0 && (replace || doc.Styles->FindById(id) < 0)) requested.push_back(s);
      }
    }
    if (requested.empty()) return;
    auto request = StyleListCopy(doc);
    if (ImportInto(doc, *request->NewStyles, list, requested, !all, replace).empty()) return;
    ReplaceStyleList(doc, nullptr, nullptr, request.release());
  };
  // Order decides: named runs after source, so its TOC styles win when replacing, while templ only
  // fills gaps. With useExistingSettings nothing is replaced and the document's own styles stand.
  importFrom(source, true, !useExistingSettings);
  importFrom(named, false, !useExistingSettings);
  importFrom(templ, false, false);
  // 2. What is still missing is made.
  auto request = StyleListCopy(doc);
  bool made = false;
  // Ascending order matters, as each level made serves as the pattern for the next: from a base
  // indent of 0 they get 0, 240, 480.
  for (int32_t id : ids) {
    if (request->NewStyles->FindById(id) >= 0) continue;
    CreateBuiltInStyle(*request->NewStyles, id);
    made = true;
  }
  if (made) ReplaceStyleList(doc, nullptr, nullptr, request.release());
}

}  // namespace qv
