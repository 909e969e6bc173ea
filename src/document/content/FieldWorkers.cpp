// The action workers of fields, bookmarks and hyperlinks, with their arguments:
//   29 add bookmark        const std::string name [, TField* out: the last entry made]
//   30 remove bookmark     const std::string name
//   31 index entry         const std::u16string instruction
//   32 mark all entries    const std::vector<std::u16string> texts, ... instructions
//   33 field instruction   TField field, const std::u16string instruction
//   34, 35, 37             none
//   36 edit hyperlink      const std::u16string instruction, const std::u16string display text
//   40 insert field        const int32_t code, const std::u16string argument or nil
//                          [, TField* out]
//   41 update fields       const TCompoundFragment or nil, const TDocRange or nil,
//                          const TFieldCodeSet codes
//   42 remove fields       const std::vector<TField*> fields (last first; their text stays)
//   50 field values        const std::vector<TField*> fields, const uint8_t code,
//                          const std::vector<std::string> arguments (8-bit)
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/SectionActions.h"
#include "document/layout/Pagination.h"

namespace qv {

namespace {

void StoreOut(const TActionArgs& args, int32_t index, TField* field) {
  if (TField** out = args.Find<TField*>(index)) *out = field;
}

TActionWorker InsertFieldWorker() {
  TActionWorker worker([](TActionCall& call) {
    const int32_t code = call.Args.Get<const int32_t>(0);
    const std::u16string* argument = call.Args.Find<const std::u16string>(1);
    TField* field = nullptr;
    const bool done = InsertField(call.Doc, code, argument, field);
    StoreOut(call.Args, 2, field);
    call.State = field;
    return done;
  });
  // The new field's result joins the same undo step; the caret ends behind the field.
  worker.AfterCommit = [](TActionCall& call) {
    TField* const* field = std::any_cast<TField*>(&call.State);
    if (!field || !*field || !call.Doc.Fields.Contains(*field)) return;
    TDoc& doc = call.Doc;
    TDocRange range;
    GetFieldRange(doc, **field, range);
    TFieldCodeSet codes;
    codes.set(static_cast<size_t>((*field)->FieldCode));
    TActionArgs args;
    args.AddNil().Add(&range).Add(&codes);
    PerformFollowUp(doc, true, kUpdateFieldsAction, args, kInsertFieldCaption);
    if (!doc.Fields.Contains(*field)) return;
    GetFieldRange(doc, **field, range);
    if (range.End.Par < 0 || range.End.Par >= doc.ParCount()) return;
    if (doc.UndoHistory.Count() > 0) {
      auto* last = doc.UndoHistory.GetAs<TOperation>(doc.UndoHistory.Count() - 1);
      last->CaretAfter = range.End;
    }
    PlaceCaret(doc, range.End);
    doc.Selection->SetSingle(range.End.Par, range.End.Offset, range.End.Par, range.End.Offset);
  };
  return worker;
}

}  // namespace

void RegisterFieldWorkers() {
  SetActionWorker(kAddBookmarkAction, TActionWorker([](TActionCall& call) {
    TField* field = AddBookmark(call.Doc, call.Args.Get<const std::string>(0));
    StoreOut(call.Args, 1, field);
    return field != nullptr;
  }));
  SetActionWorker(kRemoveBookmarkAction, TActionWorker([](TActionCall& call) {
    return RemoveBookmark(call.Doc, call.Args.Get<const std::string>(0));
  }));
  SetActionWorker(kInsertIndexEntryAction, TActionWorker([](TActionCall& call) {
    InsertIndexEntry(call.Doc, call.Args.Get<const std::u16string>(0));
    return true;
  }));
  SetActionWorker(kMarkAllIndexEntriesAction, TActionWorker([](TActionCall& call) {
    MarkAllIndexEntries(call.Doc, call.Args.Get<const std::vector<std::u16string>>(0),
                        call.Args.Get<const std::vector<std::u16string>>(1));
    return true;
  }));
  SetActionWorker(kSetFieldInstructionAction, TActionWorker([](TActionCall& call) {
    SetFieldInstruction(call.Doc, &call.Args.Get<TField>(0), call.Args.Get<const std::u16string>(1));
    return true;
  }));
  SetActionWorker(kDeactivateHyperlinkAction, TActionWorker([](TActionCall& call) {
    return DeactivateHyperlinkAtCaret(call.Doc);
  }));
  SetActionWorker(kDeactivateSelectedHyperlinksAction, TActionWorker([](TActionCall& call) {
    DeactivateSelectedHyperlinks(call.Doc);
    return true;
  }));
  SetActionWorker(kEditHyperlinkAction, TActionWorker([](TActionCall& call) {
    EditHyperlink(call.Doc, call.Args.Get<const std::u16string>(0), call.Args.Get<const std::u16string>(1));
    return true;
  }));
  SetActionWorker(kShowHyperlinkAddressesAction, TActionWorker([](TActionCall& call) {
    ShowHyperlinkAddresses(call.Doc);
    return true;
  }));
  SetActionWorker(kInsertFieldAction, InsertFieldWorker());
  SetActionWorker(kUpdateFieldsAction, TActionWorker([](TActionCall& call) {
    return UpdateFields(call.Doc, call.Args.Find<const TCompoundFragment>(0),
                        call.Args.Find<const TDocRange>(1), call.Args.Get<const TFieldCodeSet>(2));
  }));
  SetActionWorker(kRemoveFieldsAction, TActionWorker([](TActionCall& call) {
    const std::vector<TField*>& fields = call.Args.Get<const std::vector<TField*>>(0);
    for (size_t i = fields.size(); i-- > 0;) RemoveField(call.Doc, fields[i]);
    return !fields.empty();
  }));
  SetActionWorker(kSetFieldValuesAction, TActionWorker([](TActionCall& call) {
    TDoc& doc = call.Doc;
    const std::vector<TField*>& fields = call.Args.Get<const std::vector<TField*>>(0);
    const uint8_t code = call.Args.Get<const uint8_t>(1);
    const std::vector<std::string>* arguments = call.Args.Find<const std::vector<std::string>>(2);
    SetFieldValues(doc, fields, code, arguments ? *arguments : std::vector<std::string>());
    return !fields.empty();
  }));
  SetUpdatePageFieldsHook(&UpdatePageFields);
}

}  // namespace qv
