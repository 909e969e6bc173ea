// Hyperlinks (see Hyperlinks.h).
#include "document/content/Hyperlinks.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/editing/EditServices.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/EventSounds.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Urls.h"
#include "platform/clipboard/SelectionTypes.h"

namespace qv {

const char* const kBrokenHyperlinksQuestion =
    "One or several hyperlinks in this document are referring to bookmarks that no longer "
    "exist. Would you like Quorvane to select these hyperlinks?\r\rWhen they are selected, you "
    "can deactivate, or delete them all at one go.\r\rIf you want to deal with these hyperlinks "
    "one by one, do no forget to format the multiple selection in any suitable way first so that "
    "you do not lose track of the hyperlinks.";

namespace {

constexpr const char* kNoteEndInformation =
    "This operation is not possible when the selection includes the last paragraph mark of a "
    "footnote/endnote.";

// Defaults until SetHyperlinkFormatSettings replaces them. Both values are read each time
// HyperlinkCharFormat builds a format, so a change affects links formatted from then on.
int32_t gLinkUnderline = 1;
int32_t gLinkColor = 0xFF0000;

// The links the selection touches, in document order (a copy: removing them changes the
// document's list).
std::vector<TField*> SelectedHyperlinks(TDoc& doc) {
  // This call fills doc.SelHyperlinks from the current selection, so it has to run before the copy
  // below.
  CollectSelectionFields(doc, kFieldHyperlink);
  std::vector<TField*> links;
  for (int32_t i = 0; i < doc.SelHyperlinks.Count(); ++i)
    links.push_back(doc.SelHyperlinks.GetAs<TField>(i));
  return links;
}

bool IsLink(const TField* field) {
  // Bookmarks and other entries are TField objects too, so the entry type is tested as well as the
  // code. A null pointer counts as no link.
  return field && field->EntryType == etField && field->FieldCode == kFieldHyperlink;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A relative file target resolved against the document's folder (the current folder of
// the process is never changed).
std::string ResolveAgainstDocument(const TDoc& doc, std::string target) {
  // Empty targets, absolute paths and targets with a scheme come back unchanged; only relative
  // names go on to be joined with the folder.
  if (target.empty() || target[0] == '/' || HasUrlScheme(target)) return target;
  if (target.size() > 1 && target[1] == ':') return target;  // a drive path from elsewhere
  const std::string folder = FolderOf(doc.FileName);
  // A document name without a slash gives no folder to resolve against, so the target stays
  // relative.
  if (folder.empty()) return target;
  // Backslashes become slashes before joining: with the document in "/home/docs", the target
  // "sub\a.txt" gives "/home/docs/sub/a.txt".
  std::replace(target.begin(), target.end(), '\\', '/');
  return folder + "/" + target;
}

// Strips spaces and control characters from both ends. The cast to uint8_t keeps bytes from 0x80
// up, such as those of UTF-8 letters, from comparing as negative and being cut off. The result is
// a view into the caller's text and must not outlive it; a blank target gives an empty view.
std::string_view TrimmedTarget(std::string_view target) {
  while (!target.empty() && static_cast<uint8_t>(target.front()) <= ' ') target.remove_prefix(1);
  while (!target.empty() && static_cast<uint8_t>(target.back()) <= ' ') target.remove_suffix(1);
  return target;
}

// The target begins with the scheme "file:" (any case).
bool IsFileUrl(std::string_view target) {
  target = TrimmedTarget(target);
  // The length test comes first because the loop reads five characters without checking the end.
  if (target.size() < 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(target[i]))) != "file:"[i]) return false;
  return true;
}

// Smart cut and paste is off while a link's display text goes in.
class TSmartCutPasteOff {
 public:
  // The option is program-wide, so the old value is kept here and put back by the destructor, on
  // whichever path the scope is left.
  TSmartCutPasteOff() : saved_(Options().Edit.SmartCutPaste) { Options().Edit.SmartCutPaste = false; }
  ~TSmartCutPasteOff() { Options().Edit.SmartCutPaste = saved_; }
  // A copy would restore the option a second time when it is destroyed, possibly after someone
  // else has changed it.
  TSmartCutPasteOff(const TSmartCutPasteOff&) = delete;
  TSmartCutPasteOff& operator=(const TSmartCutPasteOff&) = delete;

 private:
  bool saved_;
};

}  // namespace

TCharFormat HyperlinkCharFormat() {
  // Starting from the mixed format leaves the attributes not set here as they are in the text; a
  // link changes just underline and color.
  TCharFormat format = MixedCharFormat();
  format[caUnderline] = gLinkUnderline;
  format[caColor] = gLinkColor;
  return format;
}

void SetHyperlinkFormatSettings(int32_t underline, int32_t color) {
  gLinkUnderline = underline;
  gLinkColor = color;
}

// The change goes through a recorded step and not straight into the field, so it can be undone
// with the rest of the action. A null field records nothing.
void SetFieldInstruction(TDoc& doc, TField* field, const std::u16string& instruction) {
  if (!field) return;
  auto step = std::make_unique<TEditFieldOperation>(doc);
  step->Field = field;
  step->Instruction = instruction;
  RecordStep(doc, std::move(step));
}

// Turns each selected range into a link with the same instruction. Display text, when given,
// replaces each range; when it is empty, the selected text stays and becomes the display text.
// With a caret only, the text is inserted there, and an empty text leaves a link with nothing
// between its marks.
void InsertHyperlink(TDoc& doc, const std::u16string& instruction, const std::u16string& displayText) {
  // 1.
  std::vector<TDocRange> ranges;
  // The ranges are copied because the selection is collapsed and set anew while the links go in.
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) ranges.push_back(doc.Selection->Range(i));
  const bool caretOnly = doc.Selection->IsCaretOnly();
  if (caretOnly) ranges.assign(1, TDocRange{doc.Caret, doc.Caret});
  doc.Selection->SetSingle(ranges.back().Start.Par, ranges.back().Start.Offset,
                           ranges.back().Start.Par, ranges.back().Start.Offset);
  TDocPos caret = doc.Caret;
  // Last range first: text and marks inserted into a later range do not move the positions of the
  // ranges still to be done.
  for (size_t i = ranges.size(); i-- > 0;) {
    TDocRange link = ranges[i];
    // 2.
    if (caretOnly || !displayText.empty()) {
      TFlagScope flags(doc);
      flags.On(dfKeepSpanningField);
      TSmartCutPasteOff smartOff;
      doc.Caret = link.Start;
      doc.Selection->SetSingle(link.Start.Par, link.Start.Offset, link.End.Par, link.End.Offset);
      InsertTypedText(doc, Utf16Bytes(displayText), ifUnicode);
      // The typed text ends where the pending post-action caret stands, which gives the new end of
      // the link. For a caret at offset 4 and the text "abc", the link runs from 4 to 7.
      link.End = doc.CurrentPostActions().Caret;
      if (CompareDocPos(link.End, link.Start) < 0) link.End = link.Start;
    }
    // The last range is handled first, and its end is where the caret goes after the whole action.
    if (i + 1 == ranges.size()) caret = link.End;
    // 3.
    auto* field = new TField(etField, kFieldHyperlink);
    field->Instruction = instruction;
    auto* step = new TInsDelFieldOperation(doc, false, field);
    step->Which = fmBoth;
    step->StartParagraph = link.Start.Par;
    step->StartPosition = link.Start.Offset;
    // Both marks go behind any marks already at their positions; for an empty link the start and
    // end share one place.
    step->StartMarksBefore = kBehindAllMarks;
    step->EndParagraph = link.End.Par;
    step->EndPosition = link.End.Offset;
    step->EndMarksBefore = kBehindAllMarks;
    RecordStep(doc, step);
    // 4.
    if (!DocRangeIsEmpty(link)) FormatFont(doc, nullptr, &link, HyperlinkCharFormat());
  }
  // 5.
  doc.Caret = caret;
  // The caret and selection are set both in the document and in the post actions, so the state
  // applied when the action finishes agrees with the one set here.
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = caret;
  post.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
  doc.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
}

bool DeactivateHyperlinkAtCaret(TDoc& doc) {
  TField* link = FindFieldAtCaret(doc, nullptr, kFieldHyperlink);
  if (!link) return false;
  DeactivateHyperlink(doc, link);
  return true;
}

void DeactivateSelectedHyperlinks(TDoc& doc) {
  // The selection and caret are saved before the steps run and handed to the post actions, so the
  // user ends with the same text selected.
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  const TDocPos caret = doc.Caret;
  const std::vector<TField*> links = SelectedHyperlinks(doc);
  for (size_t i = links.size(); i-- > 0;)
    if (IsLink(links[i]) && doc.Fields.Contains(links[i])) DeactivateHyperlink(doc, links[i]);
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(saved);
  post.Caret = caret;
}

// Takes off the existing links first, leaving their text, then builds the new one over the
// selection. An empty display text therefore gives the old text a new instruction.
void EditHyperlink(TDoc& doc, const std::u16string& instruction, const std::u16string& displayText) {
  const std::vector<TField*> links = SelectedHyperlinks(doc);
  for (size_t i = links.size(); i-- > 0;)
    if (IsLink(links[i]) && doc.Fields.Contains(links[i])) RemoveField(doc, links[i]);
  InsertHyperlink(doc, instruction, displayText);
}

void ShowHyperlinkAddresses(TDoc& doc) {
  const std::vector<TField*> links = SelectedHyperlinks(doc);
  // Backwards, since each replacement can change the length of the text and shift the links behind
  // it.
  for (size_t i = links.size(); i-- > 0;) {
    TField* link = links[i];
    if (!IsLink(link) || !doc.Fields.Contains(link)) continue;
    std::u16string target;
    std::u16string bookmark;
    std::u16string tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    std::u16string address = target;
    // A target "a.htm" with bookmark "b" is shown as "a.htm#b"; a link with a bookmark alone is
    // shown as "#b".
    if (!bookmark.empty()) address += u"#" + bookmark;
    TDocRange range;
    GetFieldRange(doc, *link, range);
    if (range.Start.Par < 0 || range.End.Par >= doc.ParCount()) continue;
    // Such a link is reported and left alone, while the remaining links are still processed.
    if (RangeTouchesNoteEnd(doc, range)) {
      ShowInformation(kNoteEndInformation);
      continue;
    }
    const std::u16string shown = range.Start.Par == range.End.Par
                                     ? doc.RangeTextInParagraphW(range, 0)
                                     : doc.RangeTextW(range, 0);
    // Text that already shows the address is left without a step, so repeating the command adds no
    // change for it.
    if (shown == address) continue;
    TFlagScope flags(doc);
    flags.On(dfKeepTypingFont);
    flags.On(dfKeepSpanningField);
    // The replaced range is the link's whole display text; these flags hold during the replacement
    // so that the link and the typing font are kept.
    flags.On(dfKeepHyperlink);
    ReplaceRange(doc, range.Start, range.End, Utf16Bytes(address), ifUnicode);
  }
}

// Returns true just when broken links were found and the user agreed to select them; nothing in
// the selection changes otherwise.
bool CheckBrokenHyperlinks(TDoc& doc) {
  UpdateFieldIndex(doc);
  if (doc.FieldEntries.Count() == 0) return false;
  std::vector<TDocRange> broken;
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    TField* f = doc.FieldEntries.GetAs<TField>(i);
    if (!IsLink(f) || doc.StoryOfParagraph(f->Start.Par) == stHeadersFooters) continue;
    std::u16string target;
    std::u16string bookmark;
    std::u16string tip;
    ParseHyperlinkInstruction(f->Instruction, target, bookmark, tip);
    // Links with a target point outside this document, and those without a bookmark name nothing
    // to look up, so neither can be judged here.
    if (!target.empty() || bookmark.empty()) continue;
    if (BookmarkExists(doc, WideToSystem(bookmark), nullptr)) continue;
    broken.push_back(f->Range());
  }
  if (broken.empty()) return false;
  if (ShowOptionalMessage(kBrokenHyperlinksQuestion, mkConfirmation, kBrokenLinksMessage) != mrYes)
    return false;
  // The collected ranges lie outside headers and footers, so that editing mode is left before they
  // are selected.
  if (doc.IsHeaderFooterEdited())
    if (IFieldShell* shell = FieldShell()) shell->LeaveHeaderFooterEditing(doc);
  TCompoundFragment& selection = *doc.Selection;
  selection.SetCount(static_cast<int32_t>(broken.size()));
  for (size_t i = 0; i < broken.size(); ++i) selection.Range(static_cast<int32_t>(i)) = broken[i];
  // The ranges were written straight into the fragment, so it is normalized before the current
  // formats are derived from it.
  NormalizeSelectionFragment(doc, selection);
  UpdateCurrentFormats(doc);
  {
    TFlagScope flags(doc);
    flags.On(dfNoPaint);
    // The caret goes to the start of the paragraph holding the first broken link, with painting
    // off; the scroll and redraw follow once everything is in place.
    PlaceCaret(doc, DocPosAt(selection.Range(0).Start.Par, 0));
  }
  if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(doc, 1);
  if (IFieldShell* shell = FieldShell()) shell->Redraw(doc);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  return true;
}

void FollowHyperlink(TDoc& doc, TField* link) {
  if (!link) return;
  // 1.
  std::u16string target16;
  std::u16string bookmark16;
  std::u16string tip;
  ParseHyperlinkInstruction(link->Instruction, target16, bookmark16, tip);
  // Bookmark names are 8-bit text; a target (and a bookmark sent along with it) goes to the
  // shell as UTF-8, so that names outside the code page stay what they are.
  const std::string bookmark = WideToSystem(bookmark16);
  // 2.
  if (target16.empty()) {
    // A link without a target stays in this document: it jumps to its bookmark, or does nothing if
    // that is empty too.
    if (!bookmark.empty()) GoToBookmark(doc, bookmark, false, link);
    return;
  }
  const std::string target = WideToUtf8(target16);
  // A zero inside would cut the name short on its way to the shell: another target.
  if (target16.find(u'\0') != std::u16string::npos || bookmark16.find(u'\0') != std::u16string::npos) {
    ShowLinkOpenError(target.substr(0, target.find('\0')));
    return;
  }
  // 3.
  PlayEventSound(kHyperlinkSound);
  // A file URL names a file of this machine (an empty host or "localhost"): its path,
  // percent-decoded, is followed as a file. Any other file URL is refused.
  std::string file = target;
  const bool fileUrl = IsFileUrl(target);
  if (fileUrl && !clip::LocalPathOfFileUri(TrimmedTarget(target), std::string_view(), file)) {
    ShowLinkOpenError(target);
    return;
  }
  // A file URL has already been turned into a path in file, so it takes the file branch without
  // the URL test. For a plain name, file is still the target as given.
  if (fileUrl || !LooksLikeUrl(target)) {
    const std::string resolved = ResolveAgainstDocument(doc, file);
    FollowLink(resolved);
    if (bookmark.empty()) return;
    const std::string& name = resolved;
    // The bookmark is not part of the name passed to FollowLink. It is looked up afterwards, if
    // the shell finds an open document under the resolved name.
    if (IDocShell* shell = DocShell())
      if (TDoc* other = shell->FindDocument(name)) {
        if (IFieldShell* fields = FieldShell()) fields->ActivateWindow(*other);
        GoToBookmark(*other, bookmark, false, nullptr);
      }
    return;
  }
  // For other URLs the bookmark travels as the fragment behind "#", in UTF-8 like the target.
  FollowLink(bookmark16.empty() ? target : target + "#" + WideToUtf8(bookmark16));
}

}  // namespace qv
