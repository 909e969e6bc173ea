#include "dialogs/HyperlinkDialog.h"

#include <algorithm>

#include "dialogs/BookmarkDialog.h"
#include "dialogs/DialogParts.h"
#include "document/content/Bookmarks.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/TextInput.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Urls.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr int32_t kHyperlinkHelpContext = 8150;
constexpr uint8_t kHyperlinkCaption = 44;  // "format hyperlinks"

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The range holds a paragraph end, a break, a mark or an object (position codes other than
// the tab), or its character formatting differs along it.
bool RangeNeedsLockedText(TDoc& doc, const TDocRange& range) {
  if (range.Start.Par != range.End.Par) return true;
  for (int32_t o = range.Start.Offset; o < range.End.Offset; ++o) {
    const char16_t c = doc.CharAt(range.Start.Par, o);
    if (c < 32 && c != 9) return true;
  }
  const TCharFormat format = GetFragmentCharFormat(doc, range);
  return std::any_of(format.begin(), format.end(), [](int32_t v) { return v == kMixed; });
}

void SelectRange(TDoc& doc, const TDocRange& range) {
  SetSelection(doc, range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset, 0);
  doc.Caret = range.End;
}

std::string Narrow(const std::u16string& text) { return WideToSystem(text); }

}  // namespace

std::string& HyperlinkOtherDocumentFile() {
  static std::string file;
  return file;
}

std::string FindHexSequence(const std::string& target) {
  const int32_t n = static_cast<int32_t>(target.size());
  for (int32_t i = n - 3; i >= 0; --i)
    if (target[static_cast<size_t>(i)] == '%' && i + 2 < n && IsHexDigit(target[static_cast<size_t>(i + 1)]) &&
        IsHexDigit(target[static_cast<size_t>(i + 2)]))
      return target.substr(static_cast<size_t>(i), 3);
  return {};
}

bool LooksLikeFileWithHash(const std::string& target) {
  const size_t dot = target.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = target.substr(dot);
  if (extension.size() >= 2 && extension.size() <= 4) return true;
  const std::string bare = extension.substr(1);
  const std::vector<std::string>& known = OptionsHolder().Data().AutocorrectFileExts;
  return std::any_of(known.begin(), known.end(), [&](const std::string& e) { return SameTextNoCase(e, bare); });
}

THyperlinkForm::THyperlinkForm(TComponent* owner, TDoc& doc, int32_t mode, THyperlinkHooks hooks)
    : TStdDlgForm(owner), Doc(doc), Hooks(std::move(hooks)) {
  SetHelpContext(kHyperlinkHelpContext);
  SetClientSize(426, 232);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  TextEdt = PlaceControl<TEditW>(this, this, 120, 8, 298, 21);
  PlaceLabel(this, this, 8, 11, "&Text to display:", TextEdt);
  TipEdt = PlaceControl<TEditW>(this, this, 120, 34, 298, 21);
  PlaceLabel(this, this, 8, 37, "&ScreenTip:", TipEdt);
  URLEdt = PlaceControl<TEditW>(this, this, 8, 88, 410, 21);
  auto* prompt = new TLabel(this);
  prompt->SetAutoSize(false);
  prompt->SetCaption("Enter the name of the &file, bookmark, or Internet address to create a hyperlink to:");
  prompt->SetBounds(8, 60, 410, 28);
  prompt->SetFocusControl(URLEdt);
  prompt->SetParent(this);
  auto* note = new TLabel(this);
  note->SetAutoSize(false);
  note->SetCaption("Or use the right-hand buttons to choose a file or document bookmark to create a hyperlink to.");
  note->SetBounds(8, 116, 176, 56);
  note->SetParent(this);
  FileBtn = PlaceControl<TButton>(this, this, 190, 116, 228, 23, "&File...");
  BookmarkBtn = PlaceControl<TButton>(this, this, 190, 142, 228, 23, "&Bookmark from the active document...");
  OtherBookmarkBtn = PlaceControl<TButton>(this, this, 190, 168, 228, 23, "Book&mark from another document...");
  RelPathChkBx = PlaceControl<TCheckBox>(this, this, 8, 174, 178, 17, "S&uggest relative file paths");
  RmvBtn = PlaceControl<TButton>(this, this, 8, 201, 90, 23, "&Deactivate");
  FileBtn->OnClick = [this](TControl* s) { FileBtnClick(s); };
  BookmarkBtn->OnClick = [this](TControl* s) { BookmarkBtnClick(s); };
  OtherBookmarkBtn->OnClick = [this](TControl* s) { OtherBookmarkBtnClick(s); };
  RmvBtn->OnClick = [this](TControl* s) { RmvBtnClick(s); };
  if (!Hooks.ChooseBookmark) Hooks.ChooseBookmark = [](TDoc& d, std::string& name) { return ShowBookmarkDialog(d, name); };
  Open(mode);
  RelPathChkBx->OnClick = [this](TControl* s) { RelPathChkBxClick(s); };
  SetActiveControl(URLEdt);
}

void THyperlinkForm::Open(int32_t mode) {
  // 1. The setting.
  RelPathChkBx->SetChecked(Options().Internal.InsHLink_RelPaths);
  HadSelection = Doc.HasSelection();
  const bool single = Doc.Selection->Count() == 1;
  // 2. The hyperlink to edit.
  TDocRange linkRange{};
  if (mode == kEditHyperlinkCommand) {
    CollectSelectionFields(Doc, kFieldHyperlink);
    if (Doc.SelHyperlinks.Count() > 0) {
      Link = Doc.SelHyperlinks.GetAs<TField>(0);
      GetFieldRange(Doc, *Link, linkRange);
    }
  } else if (single) {
    Link = FindFieldAtCaret(Doc, &linkRange, kFieldHyperlink);
  }
  std::u16string target, bookmark, tip;
  if (Link) {
    // 3. Its whole range selected; its instruction shown.
    SelectRange(Doc, linkRange);
    SetCaption("Edit Hyperlink");
    ParseHyperlinkInstruction(Link->Instruction, target, bookmark, tip);
    TipEdt->SetTextW(tip);
    URLEdt->SetTextW(bookmark.empty() ? target : target + u"#" + bookmark);
  } else {
    // 4. A new link: a range ending with its paragraph mark gives the mark up; the address or
    // path around the caret is proposed.
    SetCaption("Insert Hyperlink");
    RmvBtn->SetVisible(false);
    if (single && Doc.HasSelection()) {
      TDocRange r = Doc.Selection->Range(0);
      if (r.End.Offset >= Doc.ParLength(r.End.Par) && r.End.Offset > 0) {
        --r.End.Offset;
        if (DocRangeIsEmpty(r)) {
          CollapseSelection(Doc, 0);
          Doc.Caret = r.End;
        } else {
          SelectRange(Doc, r);
        }
      }
    }
    if (single) {
      const bool selected = Doc.HasSelection();
      const TDocRange r = Doc.Selection->Range(0);
      const TDocPos at = selected ? r.Start : Doc.Caret;
      TDocRun run = Doc.UrlAt(at);
      if (run.Length == 0) run = Doc.PathAt(at);
      if (run.Length > 0) {
        TDocRange found{};
        DocRangeFromRun(run, found);
        if (!selected) {
          SelectRange(Doc, found);
          URLEdt->SetTextW(Doc.RangeTextW(found, 0));
        } else if (DocRangesEqual(found, r)) {
          URLEdt->SetTextW(Doc.RangeTextW(r, 0));
        }
      }
    }
  }
  // 5. The display text.
  if (single) {
    const TDocRange r = Doc.Selection->Range(0);
    if (Doc.HasSelection() && RangeNeedsLockedText(Doc, r)) {
      TextLocked = true;
      TextEdt->SetTextW(Utf8ToWide(kHyperlinkLockedText));
      TextEdt->SetEnabled(false);
      TextEdt->SetColor(clBtnFace);
    } else if (Doc.HasSelection()) {
      const std::u16string text = Doc.RangeTextW(r, 0);
      TextEdt->SetTextW(Link && text == target ? std::u16string() : text);
    }
  }
  // 6. The bookmarks of the document.
  UpdateFieldIndex(Doc);
  BookmarkBtn->SetEnabled(Doc.BookmarkNames.GetCount() > 0);
}

std::string THyperlinkForm::LinkPathFor(const std::string& file) const {
  if (!RelPathChkBx->Checked() || Doc.FileName.empty() || Doc.Flag(dfUntitled)) return file;
  return RelativePathOf(Doc.FileName, file);
}

void THyperlinkForm::FileBtnClick(TControl*) {
  std::string file;
  if (!Hooks.ChooseLinkFile || !Hooks.ChooseLinkFile(file)) return;
  URLEdt->SetTextW(SystemToWide(LinkPathFor(file)));
}

void THyperlinkForm::BookmarkBtnClick(TControl*) {
  std::string name;
  if (!Hooks.ChooseBookmark(Doc, name)) return;
  URLEdt->SetTextW(SystemToWide("#" + name));
}

void THyperlinkForm::OtherBookmarkBtnClick(TControl*) {
  std::string file = HyperlinkOtherDocumentFile();
  if (!Hooks.ChooseDocumentFile || !Hooks.ChooseDocumentFile(file) || !Hooks.GetDocument) return;
  bool loaded = false;
  TDoc* other = Hooks.GetDocument(file, loaded);
  if (!other) return;
  UpdateFieldIndex(*other);
  std::string name;
  if (other->BookmarkNames.GetCount() == 0) {
    ShowInformation(kHyperlinkNoBookmarks);
  } else if (Hooks.ChooseBookmark(*other, name)) {
    HyperlinkOtherDocumentFile() = file;
    URLEdt->SetTextW(SystemToWide(LinkPathFor(file) + "#" + name));
  }
  if (loaded && Hooks.FreeDocument) Hooks.FreeDocument(other);
  if (Hooks.RefreshCaptions) Hooks.RefreshCaptions();
}

void THyperlinkForm::RelPathChkBxClick(TControl*) { Options().Internal.InsHLink_RelPaths = RelPathChkBx->Checked(); }

void THyperlinkForm::RmvBtnClick(TControl*) {
  Doc.PerformAction(kDeactivateHyperlinkAction, TActionArgs());
  SetModalResult(mrOk);
}

bool THyperlinkForm::Stay() {
  if (URLEdt->CanFocus()) URLEdt->SetFocus();
  return false;
}

bool THyperlinkForm::ApplyOk() {
  std::u16string target = URLEdt->GetTextW();
  // 1. A target.
  if (target.empty()) {
    ShowInformation(kHyperlinkNoTarget);
    return Stay();
  }
  // 2. A bookmark of this document.
  if (target[0] == u'#') {
    const std::string name = Narrow(target.substr(1));
    if (!BookmarkExists(Doc, name, nullptr)) {
      const int32_t answer =
          ShowOptionalMessage(FormatText(kHyperlinkMissingBookmark, {name}), mkConfirmation, kHyperlinkBookmarkMessage);
      if (answer == mrNo) BookmarkBtnClick(BookmarkBtn);
      if (answer != mrYes) return Stay();
    }
  }
  // 3. The display text.
  if (!TextLocked && TextEdt->GetTextW().empty()) TextEdt->SetTextW(target[0] == u'#' ? target.substr(1) : target);
  // 4. A "#" inside the target.
  std::u16string document = target, bookmark;
  const size_t hash = target.find(u'#');
  if (hash != std::u16string::npos) {
    const std::string narrow = Narrow(target);
    if (hash > 0 && !LooksLikeUrl(narrow) && LooksLikeFileWithHash(narrow)) {
      const std::string text =
          FormatText(kHyperlinkHashInFileName, {Narrow(target.substr(hash + 1)), Narrow(target.substr(0, hash))});
      if (ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return Stay();
    }
    document = target.substr(0, hash);
    bookmark = target.substr(hash + 1);
  }
  // 5. Hexadecimal sequences in a file name.
  const std::string narrowDocument = Narrow(document);
  if (!LooksLikeUrl(narrowDocument)) {
    const std::string sequence = FindHexSequence(narrowDocument);
    if (!sequence.empty() &&
        ShowMessageBox(FormatText(kHyperlinkHexInFileName, {sequence}), mkConfirmation,
                       MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes)
      return Stay();
  }
  // 6. The instruction.
  const std::u16string instruction = BuildHyperlinkInstruction(document, bookmark, TipEdt->GetTextW());
  if (Link && Doc.Fields.Contains(Link)) {
    // 7. The field's instruction, then its text, in one undo step.
    Doc.CaptionOverride = kHyperlinkCaption;
    Doc.PerformAction(kSetFieldInstructionAction, TActionArgs().Add(Link).Add(&instruction));
    const bool committed = Doc.Flag(dfCommitted);
    if (!TextLocked) {
      TDocRange range{};
      GetFieldRange(Doc, *Link, range);
      const std::u16string text = TextEdt->GetTextW();
      if (text != Doc.RangeTextW(range, 0)) {
        SelectRange(Doc, range);
        const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
        const uint16_t flags = ifUnicode;
        PerformFollowUp(Doc, committed, 13, TActionArgs().Add(&bytes).Add(&flags), kHyperlinkCaption);
      }
    }
  } else {
    // 8. A new link.
    const std::u16string display =
        TextLocked || Doc.Selection->Count() > 1 ? std::u16string() : TextEdt->GetTextW();
    Doc.PerformAction(kEditHyperlinkAction, TActionArgs().Add(&instruction).Add(&display));
  }
  return true;
}

void THyperlinkForm::CancelClose() {
  if (!HadSelection && Doc.HasSelection()) {
    TDocRange bounds{};
    Doc.Selection->GetBounds(bounds);
    CollapseSelection(Doc, 0);
    Doc.Caret = bounds.End;
  }
}

void THyperlinkForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !ApplyOk()) {
    SetModalResult(mrNone);
    return;
  }
  if (CancelButton(sender)) CancelClose();
  TStdDlgForm::DlgButtonClick(sender);
}

void ExecuteHyperlinkDialog(TDoc& doc, int32_t mode, const THyperlinkHooks& hooks) {
  THyperlinkForm form(nullptr, doc, mode, hooks);
  if (form.ShowModal() != mrOk) form.CancelClose();
}

}  // namespace qv
