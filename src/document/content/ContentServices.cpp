/*
 * Adapts the content layer's free functions to the two interfaces through which editing and
 * pasting reach them. The methods hold no state; they turn their arguments into the form the free
 * function expects and forward the call. The qv:: prefix in those calls is needed, because the
 * unqualified name would find the method itself.
 */
#include "document/content/ContentServices.h"

#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/content/TableCells.h"
#include "document/content/ListNumbering.h"
#include "document/content/TableEditing.h"
#include "document/model/FieldInstructions.h"

namespace qv {

namespace {

class TContentServices final : public IEditContent {
 public:
  void RenumberLists(TDoc& doc) override { qv::RenumberLists(doc); }
  void ClearTableEditState(TDoc& doc) override { qv::ClearTableEditState(doc); }
  void UpdateFields(TDoc& doc, const TDocRange& range, const std::vector<int32_t>& codes) override {
    TFieldCodeSet set;
    // An empty list means every code; otherwise codes outside the set's size are skipped, so they
    // cannot make set() throw.
    if (codes.empty()) set.set();
    for (int32_t code : codes)
      if (code >= 0 && code < static_cast<int32_t>(set.size())) set.set(static_cast<size_t>(code));
    qv::UpdateFields(doc, nullptr, &range, set);
  }
};

class TContentPasteServices final : public IPasteServices {
 public:
  // The page-dependent fields of the current story.
  void UpdateFields(TDoc& doc, const TFieldCodeSet& codes) override {
    // The story range is handed over by address, so it must live until the call returns.
    const TDocRange story = doc.GetCurrentStoryRange();
    qv::UpdateFields(doc, nullptr, &story, codes);
  }
  bool InsertHyperlink(TDoc& doc, const std::u16string& address, const std::u16string& text) override {
    qv::InsertHyperlink(doc, BuildHyperlinkInstruction(address, u"", u""), text);
    return true;
  }
  bool DeleteCells(TDoc& doc, int32_t mode) override { return qv::DeleteCells(doc, mode); }
};

}  // namespace

IPasteServices& ContentPasteServices() {
  static TContentPasteServices services;
  return services;
}

IEditContent& ContentServices() {
  static TContentServices services;
  return services;
}

}  // namespace qv
