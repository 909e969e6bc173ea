// List commands: queries, deleting a list, new lists from old ones, labels to text, label
// sizes and the list format of a style.
#include "document/content/ListOperations.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "document/content/ListNumbering.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/FormatSteps.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ServiceSlot.h"
#include "foundation/WinHelpers.h"

namespace qv {

// EditStyleListFormat treats an empty slot like a cancelled dialog.
QV_SERVICE_SLOT(IListDialog*, ListDialog)

namespace {

// Both placeholders take the same style name, so the name has to be passed twice.
constexpr const char* kSStyleControlledList =
    "The list format of the selected paragraphs is style-controlled. Direct formatting cannot be "
    "used to override style-controlled list formatting.\r\rIf you want to change the list "
    "formatting characteristics of the selected paragraphs, please open the \"Format | "
    "Style...\" dialog, select the associated \"%s\" style, click \"Modify > List\", and adjust "
    "the list formatting characteristics of this style to your liking.\r\rWould you like to "
    "adjust the list formatting characteristics of the \"%s\" style right now?";
constexpr const char* kSStyleListCaption = "\"%s\" Style - List Format";

int32_t ListHandle(const TAutoList& list) {
  return static_cast<int32_t>(list.Handle());
}

// A mixed list attribute counts as 0, no list, so the result can be compared with a list's handle
// directly.
int32_t ParListOf(const TParFormat& f) {
  return f[paList] == kMixed ? 0 : f[paList];
}

// A mixed level counts as level 0, the same reading the renumbering pass uses, so commands and
// labels agree on the level.
int32_t ParLevelOf(const TParFormat& f) {
  return f[paListLevel] == kMixed ? 0 : f[paListLevel];
}

// The paragraph counts for the list's level: any paragraph of a simple list, else those whose
// level attribute is the level.
bool AtLevel(const TAutoList& list, const TParFormat& f, int32_t level) {
  return ParListOf(f) == ListHandle(list) && (list.IsSimple() || ParLevelOf(f) == level);
}

std::string StyleName(const TStyle& style) {
  return style.DisplayName.empty() ? style.Name : style.DisplayName;
}

// The format in force at each text position of the paragraph intersected (out: uniform) and
// the format of its mark. False when the paragraph has no text before its mark.
bool TextAndMarkFormats(TPar& par, TCharFormat& uniform, TCharFormat& mark) {
  // Walks the encoded text: a non-zero byte is one text position, and a zero byte opens a tag of
  // kTagSize bytes with its code in the second byte. For "ab", a bold tag and the mark, uniform
  // gets the default format and mark gets bold.
  par.Normalize();
  const uint8_t* data = par.Text.Data();
  const int32_t count = par.Text.Count();
  const int32_t lastPos = par.Length() - 1;
  TCharFormat current = DefaultCharFormat();
  bool any = false;
  int32_t pos = 0;
  const auto position = [&]() {
    // The last position is the mark, which is kept out of the intersection. The first text
    // position seeds uniform and later ones narrow it.
    if (pos == lastPos) {
      mark = current;
    } else if (!any) {
      uniform = current;
      any = true;
    } else {
      IntersectCharFormats(uniform, current);
    }
    ++pos;
  };
  // Preset so that mark holds a valid format even if the walk stops before it reaches the last
  // position.
  mark = current;
  for (int32_t i = 0; i < count && pos <= lastPos;) {
    if (data[i] != 0) {
      position();
      ++i;
      continue;
    }
    // A tag cut off by the end of the buffer stops the walk instead of being read past the end.
    if (i + kTagSize > count) break;
    const uint8_t code = data[i + 1];
    // An attribute tag changes the format of what follows and takes no position, while other tags,
    // unless they have zero width, count as one character.
    if (IsAttributeTag(code)) {
      current[code] = static_cast<int32_t>(TagValue(data + i));
    } else if (!IsZeroWidthTag(code)) {
      position();
    }
    i += kTagSize;
  }
  return any;
}

// Clears the link to the list from every style of a copy of the style list; hands the copy to
// the style-list replacement when a style changed.
void UnlinkListFromStyles(TDoc& doc, const TAutoList& list) {
  // The live styles are not touched here. ReplaceStyleList makes the change from the copy, and
  // release hands the copy over to it.
  if (!doc.Styles) return;
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*doc.Styles);
  for (int32_t i = 0; i < info->NewStyles->Count(); ++i) {
    TStyle& s = (*info->NewStyles)[i];
    if (s.ParDiff[paList] != ListHandle(list)) continue;
    s.ParDiff[paList] = 0;
    // The level means nothing without the list, so it goes back to mixed, the value for an
    // attribute the style does not set.
    s.ParDiff[paListLevel] = kMixed;
    info->Changed.push_back(i);
  }
  if (info->Changed.empty()) return;
  ReplaceStyleList(doc, nullptr, nullptr, info.release());
}

}  // namespace

// ---- Queries ----

void CollectListLevelFormats(TDoc& doc, const TAutoList& list,
                             std::array<TParFormat, kListLevelCount>& parFormats,
                             std::array<TCharFormat, kListLevelCount>& charFormats) {
  std::array<bool, kListLevelCount> seen{};
  parFormats.fill(MixedParFormat());
  charFormats.fill(MixedCharFormat());
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    if (ParListOf(par.Format) != ListHandle(list)) continue;
    const int32_t level = ParLevelOf(par.Format);
    if (level < 0 || level >= kListLevelCount) continue;
    const auto l = static_cast<size_t>(level);
    TCharFormat uniform = MixedCharFormat();
    TCharFormat mark = MixedCharFormat();
    TCharFormat kept = MixedCharFormat();
    // Keeps what the whole text shares but the mark lacks: bold 12-point text before a plain
    // 12-point mark keeps bold and leaves the size mixed. A paragraph without text contributes an
    // all-mixed format.
    if (TextAndMarkFormats(par, uniform, mark))
      for (size_t a = 0; a < kept.size(); ++a)
        if (uniform[a] != kMixed && uniform[a] != mark[a]) kept[a] = uniform[a];
    // The first paragraph of a level is copied, not intersected, because the arrays start out all
    // mixed and have nothing to narrow. Levels that no paragraph uses stay mixed.
    if (!seen[l]) {
      parFormats[l] = par.Format;
      charFormats[l] = kept;
      seen[l] = true;
    } else {
      IntersectParFormats(parFormats[l], par.Format);
      IntersectCharFormats(charFormats[l], kept);
    }
  }
  for (TParFormat& f : parFormats) {
    // ApplyNewList puts these formats on paragraphs that already belong to the new list, so the
    // source's style, list and level must not travel along.
    f[paStyle] = kMixed;
    f[paList] = kMixed;
    f[paListLevel] = kMixed;
  }
}

// True when every paragraph of the list, or of the one level asked for, lies in a selected range
// or holds the caret. A paragraph counts as covered even if the range touches just part of it, and
// a list without matching paragraphs gives false.
bool IsWholeListSelected(const TDoc& doc, const TAutoList& list, int32_t level) {
  const bool byLevel = level != kMixed && !list.IsSimple();
  std::vector<std::pair<int32_t, int32_t>> spans;
  if (doc.HasSelection()) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
      const TDocRange& r = doc.Selection->Range(i);
      // A range may run backwards, so its ends are put in order first.
      spans.emplace_back(std::min(r.Start.Par, r.End.Par), std::max(r.Start.Par, r.End.Par));
    }
  } else {
    spans.emplace_back(doc.Caret.Par, doc.Caret.Par);
  }
  bool any = false;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    if (ParListOf(f) != ListHandle(list) || (byLevel && ParLevelOf(f) != level)) continue;
    any = true;
    const bool covered = std::any_of(spans.begin(), spans.end(), [p](const auto& s) {
      return p >= s.first && p <= s.second;
    });
    if (!covered) return false;
  }
  return any;
}

bool IsListUsedByStyle(const TDoc& doc, const TAutoList& list) {
  if (!doc.Styles) return false;
  for (int32_t i = 0; i < doc.Styles->Count(); ++i)
    if ((*doc.Styles)[i].ParDiff[paList] == ListHandle(list)) return true;
  return false;
}

// Returns true when the current paragraphs have no single style or their style has no list. When
// the style has a list, the user is offered its list dialog and the result is false whichever
// button is pressed.
bool IsListFormatStyleControlled(TDoc& doc) {
  const int32_t index = doc.CurrentParFormat[paStyle];
  const TStyle* style = index != kMixed && doc.Styles ? doc.Styles->Item(index) : nullptr;
  if (!style || !style->HasList()) return true;
  const std::string name = StyleName(*style);
  if (ShowMessageBox(FormatText(kSStyleControlledList, {name, name}), mkConfirmation,
                     kButtonsYesNo) == mrYes)
    EditStyleListFormat(doc, index);
  return false;
}

void EditStyleListFormat(TDoc& doc, int32_t styleIndex) {
  const TStyle* style = doc.Styles ? doc.Styles->Item(styleIndex) : nullptr;
  if (!style) return;
  // 1. The starting level.
  int32_t level = 0;
  // The style's own level comes first, then the heading number less one, so that a heading with
  // StyleId 3 opens on level 2, then the outline level. With none of them the dialog opens on
  // level 0.
  if (style->ParDiff[paListLevel] != kMixed) {
    level = style->ParDiff[paListLevel];
  } else if (style->IsHeading()) {
    level = style->StyleId - 1;
  } else if (style->ParDiff[paOutlineLevel] != kMixed) {
    level = style->ParDiff[paOutlineLevel];
  }
  level = std::clamp(level, 0, kListLevelCount - 1);
  // 2. The definitions as they are before the dialog.
  std::vector<TAutoList*> lists;
  // The vectors lists, before and after share one index, and it is this pairing that lets each
  // definition be restored and later matched with its replacement.
  std::vector<std::unique_ptr<TAutoList>> before;
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    TAutoList* list = doc.Lists.GetAs<TAutoList>(i);
    lists.push_back(list);
    before.push_back(std::make_unique<TAutoList>());
    before.back()->Assign(*list);
  }
  // 3.
  TListDialogRequest request;
  request.List = style->HasList() ? HandleTo<TAutoList>(static_cast<uint32_t>(style->ParDiff[paList]))
                                  : nullptr;
  request.Level = level;
  request.Caption = FormatText(kSStyleListCaption, {StyleName(*style)});
  request.PreviewStyle = styleIndex;
  IListDialog* dialog = ListDialog();
  const bool ok = dialog && dialog->ExecuteListDialog(doc, request);
  // The dialog may have changed definitions in place: they go back to their old contents
  // here, and the changes come back as undoable replacements.
  std::vector<std::unique_ptr<TAutoList>> after;
  // This runs before the result is looked at, so a cancelled dialog also leaves the definitions
  // with their old contents.
  for (size_t i = 0; i < lists.size(); ++i) {
    auto now = std::make_unique<TAutoList>();
    now->Assign(*lists[i]);
    lists[i]->Assign(*before[i]);
    after.push_back(std::move(now));
  }
  if (!ok) {
    // A list that the dialog created and the document does not hold has no other owner after a
    // cancel, so it is deleted here.
    if (request.Chosen && !doc.Lists.Contains(request.Chosen)) delete request.Chosen;
    return;
  }
  // 4.
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*doc.Styles);
  TStyle& changed = (*info->NewStyles)[styleIndex];
  if (request.Chosen) {
    // The style stores the list's handle, so a new list has to join the document's lists before
    // the style refers to it.
    if (!doc.Lists.Contains(request.Chosen)) doc.Lists.Add(request.Chosen);
    changed.ParDiff[paList] = ListHandle(*request.Chosen);
    changed.ParDiff[paListLevel] = std::clamp(request.ChosenLevel, 0, kListLevelCount - 1);
  } else {
    // An accepted dialog without a chosen list takes the style out of its list.
    changed.ParDiff[paList] = 0;
    changed.ParDiff[paListLevel] = kMixed;
  }
  info->Changed.push_back(styleIndex);
  // All definitions that existed before the dialog are passed on, changed or not, each as a handle
  // with its new contents at the same index.
  for (size_t i = 0; i < lists.size(); ++i) {
    info->ListTargets.push_back(lists[i]->Handle());
    info->ListReplacements.push_back(std::move(after[i]));
  }
  TFormatStyleListInfo* given = info.release();
  // Ownership has already left the unique_ptr, so without a worker to take the data it must be
  // deleted by hand.
  if (!HasActionWorker(10)) {
    delete given;
    return;
  }
  doc.PerformAction(10, TActionArgs(*given));
}

// ---- Workers ----

void DeleteList(TDoc& doc, TAutoList& list) {
  // Where the caret goes: the start of the list's first paragraph outside the headers and
  // footers.
  int32_t caretPar = -1;
  // Paragraphs from this story on are left out of the search, and the paragraph count caps the
  // bound so that it can serve as a loop limit.
  const int32_t headers = std::min(doc.StoryFirstParagraph(stHeadersFooters), doc.ParCount());
  for (int32_t p = 0; p < headers && caretPar < 0; ++p)
    if (ParListOf(doc.Par(p)->Format) == ListHandle(list)) caretPar = p;
  // 1.
  UnlinkListFromStyles(doc, list);
  // 2. Headers and footers first, then the other stories.
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  // RemoveListFromSelection works on the document's selection, so each round selects the list's
  // paragraphs in its part of the document and then puts the saved selection back. A caret-only
  // fragment means there is nothing to remove there.
  for (int32_t selector : {kListStoryHeaders, kListStoriesOutsideHeaders}) {
    TPooledFragment pars(GetListParagraphs(doc, list, selector));
    if (pars->IsCaretOnly()) continue;
    doc.Selection->Assign(*pars);
    RemoveListFromSelection(doc);
    doc.Selection->Assign(saved);
  }
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(saved);
  // The caret falls back to its present place when the list has no paragraph in the searched part.
  post.Caret = caretPar >= 0 ? DocPosAt(caretPar, 0) : doc.Caret;
}

void ApplyNewList(TDoc& doc, const TAutoList& source) {
  // 1.
  std::array<TParFormat, kListLevelCount> parFormats;
  std::array<TCharFormat, kListLevelCount> charFormats;
  // The formats must be collected first: once ApplyListFormat has run, the selected paragraphs may
  // no longer carry the source's handle and would not be found.
  CollectListLevelFormats(doc, source, parFormats, charFormats);
  // 2.
  auto* list = new TAutoList();
  // A definition from elsewhere brings copies of its picture bullets.
  if (doc.Lists.Contains(const_cast<TAutoList*>(&source))) {
    list->Assign(source);
  } else {
    list->AssignToDocument(source, doc);
  }
  // Added before it is applied, because paragraphs refer to the list by its handle and keep it
  // after the call.
  doc.Lists.Add(list);
  ApplyListFormat(doc, *list);
  // 3. The marks of the new list's paragraphs take the source's look.
  const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
  const int32_t headers = std::min(doc.StoryFirstParagraph(stHeadersFooters), doc.ParCount());
  for (int32_t level = 0; level < levels; ++level) {
    const auto l = static_cast<size_t>(level);
    for (int32_t p = 0; p < headers; ++p) {
      if (!AtLevel(*list, doc.Par(p)->Format, level)) continue;
      // The range covers the last position of the paragraph, its mark, so the text before it keeps
      // its character format.
      const int32_t length = doc.ParLength(p);
      TDocRange mark;
      MakeDocRange(p, length - 1, p, length, mark);
      FormatParagraphs(doc, nullptr, &mark, parFormats[l]);
      FormatFont(doc, nullptr, &mark, charFormats[l]);
    }
  }
}

void ConvertListToText(TDoc& doc, TAutoList& list) {
  // The labels are copied as they stand, so stale numbers would otherwise become permanent text.
  if (doc.Flag(dfListsStale)) RenumberLists(doc);
  TDocPos caret = doc.Caret;
  TPooledFragment pars(GetListParagraphs(doc, list, kListAllStories));
  if (!pars->IsCaretOnly()) {
    // Works from the last paragraph to the first, so an insertion cannot move paragraphs that are
    // still to be converted.
    for (int32_t i = pars->Count() - 1; i >= 0; --i) {
      const int32_t p = pars->Range(i).Start.Par;
      TPar& par = *doc.Par(p);
      if (par.Format[paTableNesting] > 0 && IsMergedContinuationCell(doc, p)) continue;
      const TPar* label = par.LabelPar;
      if (!label || label->Length() == 0) continue;
      // 1. Every character attribute back to the default, then the label as it shows.
      TMemory text;
      const TCharFormat& defaults = DefaultCharFormat();
      // UpdateLabel writes tags just for values that differ from the defaults. Without this reset,
      // the label's other attributes would be inherited from the surrounding text once it is
      // inserted there.
      for (int32_t a = 0; a < kCharAttrCount; ++a)
        AppendTag(text, static_cast<uint8_t>(a), static_cast<uint32_t>(defaults[static_cast<size_t>(a)]));
      const int32_t labelStart = text.Count();
      text.AppendMemory(label->Text);
      // 4. A picture bullet becomes a picture of its own at the label's scale.
      const TListLevel& level = list.Levels[static_cast<size_t>(list.UsedLevel(ParLevelOf(par.Format)))];
      // The bullet belongs to the list definition, so the text gets a copy that can be scaled
      // without changing it. The new tag has the same size as the old one, and the search stops
      // there because a label holds one picture at most.
      if (const TDocObject* bullet = HandleTo<TDocObject>(level.PictureBullet)) {
        uint8_t* bytes = text.Data();
        for (int32_t k = labelStart; k + kTagSize <= text.Count();) {
          if (bytes[k] != 0) {
            ++k;
            continue;
          }
          if (bytes[k + 1] == tcPicture) {
            TDocObject* copy = doc.CopyObject(*bullet);
            copy->SetScale(label->BulletScaleX, label->BulletScaleY);
            TMemory tag;
            AppendTag(tag, tcPicture, copy->Handle());
            text.DeleteBytes(k, kTagSize);
            text.InsertBytes(tag.Data(), k, kTagSize);
            break;
          }
          k += kTagSize;
        }
      }
      // 2.
      if (p == caret.Par) caret.Offset += label->Length();
      // 3.
      const TDocPos start = DocPosAt(p, 0);
      UpdateTypingFormat(doc, start, false);
      InsertEncodedText(doc, text, start, 0, static_cast<uint8_t>(doc.StoryOfParagraph(p)), 0);
    }
  }
  {
    // The flag holds just while DeleteList runs; the end of the block restores the flags.
    TFlagScope flags(doc);
    flags.On(dfListDelete);
    DeleteList(doc, list);
  }
  TPostActions& post = doc.CurrentPostActions();
  // Has to follow DeleteList, which records a selection and caret of its own in the same post
  // actions.
  post.Selection->Reset();
  post.Caret = caret;
}

// With perform false nothing is recorded, and the result tells whether any selected level could
// still change its size.
bool ResizeListLabels(TDoc& doc, bool grow, bool perform) {
  // 1. The selected levels, by list.
  std::vector<std::pair<TAutoList*, std::array<bool, kListLevelCount>>> marked;
  {
    TPooledFragment selected(GetSelectedParagraphs(doc));
    for (int32_t i = 0; i < selected->Count(); ++i) {
      const TDocRange& r = selected->Range(i);
      const int32_t first = std::clamp(std::min(r.Start.Par, r.End.Par), 0, doc.ParCount() - 1);
      const int32_t last = std::clamp(std::max(r.Start.Par, r.End.Par), 0, doc.ParCount() - 1);
      for (int32_t p = first; p <= last; ++p) {
        const TParFormat& f = doc.Par(p)->Format;
        TAutoList* list = ParListOf(f) ? HandleTo<TAutoList>(static_cast<uint32_t>(f[paList])) : nullptr;
        if (!list) continue;
        auto it = std::find_if(marked.begin(), marked.end(), [&](const auto& m) { return m.first == list; });
        if (it == marked.end()) {
          // Lists are kept in the order in which the selection meets them, so the steps are
          // recorded in that order too.
          marked.push_back({list, {}});
          it = marked.end() - 1;
        }
        // Marking levels rather than paragraphs means a level is resized once, however many of its
        // paragraphs are selected. The change then applies to the level as a whole.
        it->second[static_cast<size_t>(list->UsedLevel(ParLevelOf(f)))] = true;
      }
    }
  }
  // 2 - 4.
  bool changed = false;
  for (auto& [list, levels] : marked) {
    for (int32_t level = 0; level < kListLevelCount; ++level) {
      if (!levels[static_cast<size_t>(level)]) continue;
      TListLevel& record = list->Levels[static_cast<size_t>(level)];
      int32_t size = record.CharFormat[caSize];
      if (size == kMixed) {
        // A level without a size of its own takes one from the marks of its paragraphs throughout
        // the document, selected or not: the largest when growing, the smallest when shrinking. If
        // none has a size, the level is skipped.
        for (int32_t p = doc.ParCount() - 1; p >= 0; --p) {
          if (!AtLevel(*list, doc.Par(p)->Format, level)) continue;
          // The format of the paragraph mark.
          const int32_t s = CharFormatAtOffset(doc, p, doc.ParLength(p))[caSize];
          if (s == kMixed) continue;
          if (size == kMixed || (grow ? s > size : s < size)) size = s;
        }
      }
      if (size == kMixed) continue;
      // The step is 15 percent but at least 4: 24 grows to 28 and 40 to 46. Shrinking stops at 8,
      // so 10 becomes 8 and not 6. The 64-bit sums cannot overflow before the limit is applied.
      const int32_t step = std::max(4, MulDiv(size, 15, 100));
      const int64_t wanted = grow ? int64_t{size} + step : int64_t{size} - step;
      const auto resized = static_cast<int32_t>(grow ? std::min<int64_t>(144, wanted) : std::max<int64_t>(8, wanted));
      // A size already at its limit is no change, so it records no step and does not count towards
      // the result.
      if (resized == size) continue;
      changed = true;
      if (!perform) continue;
      auto op = std::make_unique<TFormatListLevelOperation>(doc);
      op->List = list;
      op->Level = level;
      // The step carries the level's full character format with just the size replaced, so its
      // other attributes stay as they were.
      op->Format = record.CharFormat;
      op->Format[caSize] = resized;
      RecordStep(doc, std::move(op));
    }
  }
  // 5.
  if (perform) {
    TPostActions& post = doc.CurrentPostActions();
    post.Caret = doc.Caret;
    post.Selection->Assign(*doc.Selection);
  }
  return changed;
}

// ---- Registration ----

namespace {

// A list a worker gives to paragraphs must be one of the document's: paragraphs keep its
// handle long after the call.
TAutoList& DocumentList(TDoc& doc, const TActionArgs& args, int32_t i) {
  TAutoList& list = args.Get<TAutoList>(i);
  // Throwing here stops the action before any paragraph has been given the handle.
  if (!doc.Lists.Contains(&list)) throw EActionArgument("The list is not one of the document's.");
  return list;
}

}  // namespace

// Ties the action numbers to the functions above. The workers unpack their arguments by position,
// so callers must pass them in the order and with the types read here.
void RegisterListWorkers() {
  SetActionWorker(51, {[](TActionCall& call) {
                    ApplyListFormat(call.Doc, DocumentList(call.Doc, call.Args, 0));
                    return true;
                  }});
  SetActionWorker(52, {[](TActionCall& call) {
                    RemoveListFromSelection(call.Doc);
                    return true;
                  }});
  SetActionWorker(53, {[](TActionCall& call) {
                    DeleteList(call.Doc, call.Args.Get<TAutoList>(0));
                    return true;
                  }});
  // The source may come from outside the document, since ApplyNewList copies it and gives the
  // paragraphs the copy.
  SetActionWorker(54, {[](TActionCall& call) {
                    ApplyNewList(call.Doc, call.Args.Get<const TAutoList>(0));
                    return true;
                  }});
  SetActionWorker(55, {[](TActionCall& call) {
                    ConvertListToText(call.Doc, call.Args.Get<TAutoList>(0));
                    return true;
                  }});
  // Any non-zero byte means grow. The worker performs the change; a plain query calls
  // ResizeListLabels directly with perform false.
  SetActionWorker(57, {[](TActionCall& call) {
                    ResizeListLabels(call.Doc, call.Args.Get<const uint8_t>(0) != 0, true);
                    return true;
                  }});
  // Just the first list must belong to the document; the second is read as a constant definition.
  SetActionWorker(58, {[](TActionCall& call) {
                    FormatList(call.Doc, DocumentList(call.Doc, call.Args, 0),
                               call.Args.Get<const TAutoList>(1));
                    return true;
                  }});
}

}  // namespace qv
