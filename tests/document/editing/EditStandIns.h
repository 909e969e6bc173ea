// Stand-ins for the editing tests: a layout that records pagination requests and answers
// page questions from tables, a main window, a document window, the editing options and a
// spellchecker; a step that replaces a paragraph's text; and the typing of characters
// through the action entry as the document window does it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/editing/Editing.h"
#include "foundation/MessageBoxes.h"
#include "document/model/DocStandIns.h"

namespace qv::test {

class TPagingLayout : public TFakeLayout {
 public:
  int32_t ParagraphPage(TDoc&, int32_t par) override {
    const auto it = Pages.find(par);
    return it == Pages.end() ? -1 : it->second;
  }
  bool PageCarriesOver(TDoc&, int32_t page) override { return CarryingPages.count(page) != 0; }
  int32_t LastVisiblePage(TDoc&) override { return LastVisible; }
  void PaginatePages(TDoc&, int32_t first, int32_t last) override {
    Paginations.push_back({first, last});
  }

  std::map<int32_t, int32_t> Pages;  // paragraph -> page of its first line
  std::set<int32_t> CarryingPages;
  int32_t LastVisible = -1;
  std::vector<std::pair<int32_t, int32_t>> Paginations;
};

class TFakeEditShell : public IEditShell {
 public:
  bool HoldsDocument(const TDoc& doc) const override { return Held.count(&doc) != 0; }
  void MarkInterfaceForRefresh() override { ++InterfaceMarks; }
  bool ShowingProgress() const override { return Showing; }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    Progress.push_back(text + " /" + std::to_string(maximum));
    Showing = true;
  }
  void StepProgress() override { ++ProgressSteps; }
  void EndProgress(bool) override { Showing = false; }
  void SetProgress(int32_t position) override { ProgressPosition = position; }
  void ActivateAtIdle(TDoc* doc) override { Activated.push_back(doc); }
  void InvalidateRulers(TDoc&) override { ++RulerInvalidations; }
  void ClearStatusMessage() override { ++StatusClears; }
  void MarkListsChanged() override { ++ListsChangedMarks; }
  bool InsertingClip() const override { return ClipInsertion; }
  void SetInsertingClip(bool on) override { ClipInsertion = on; }
  bool KeepClipFonts() const override { return KeepFonts; }
  bool KeepClipFormatting() const override { return KeepFormatting; }
  void ShowStatusMessage(const std::string& text) override { StatusMessages.push_back(text); }

  std::set<const TDoc*> Held;
  int32_t InterfaceMarks = 0;
  bool Showing = false;
  std::vector<std::string> Progress;
  int32_t ProgressSteps = 0;
  int32_t ProgressPosition = 0;
  std::vector<TDoc*> Activated;
  int32_t RulerInvalidations = 0;
  int32_t StatusClears = 0;
  int32_t ListsChangedMarks = 0;
  bool ClipInsertion = false;  // the dispatcher's insert-clip switch and its two companions
  bool KeepFonts = false;
  bool KeepFormatting = false;
  std::vector<std::string> StatusMessages;
  std::vector<std::string> Messages;  // texts of the message boxes shown
};

// Collects the texts of the message boxes into the shell's list and answers OK.
class TMessageSink : public IMessageBoxView {
 public:
  explicit TMessageSink(std::vector<std::string>& texts) : texts_(texts) {}
  TMessageAnswer Show(const TMessageRequest& request) override {
    texts_.push_back(request.Text);
    return {mrOk, false, false};
  }

 private:
  std::vector<std::string>& texts_;
};

class TFakeEditView : public IEditView {
 public:
  void RecomputeFormats(TDoc&) override {}
  void ResetSelectionState(TDoc&) override {}
  void LocateCaretPosition(TDoc&) override {}
  void RebuildCaret(TDoc&) override { ++CaretRebuilds; }
  bool RangeOnVisiblePage(TDoc&, const TDocRange&) override { return SelectionVisible; }
  void ScrollToCaret(TDoc&, int32_t mode) override { CaretScrolls.push_back(mode); }
  void ScrollToTarget(TDoc&, int32_t, int32_t, int32_t, int32_t) override { ++TargetScrolls; }
  void RepaintRange(TDoc&, const TDocRange& range) override { Repainted.push_back(range); }
  bool CanShowCaret(TDoc&) override { return false; }
  void ShowCaret(TDoc&) override {}
  // Lines are ten positions long.
  void LineBounds(TDoc&, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) override {
    MakeDocPos(pos.Par, pos.Offset / 10 * 10, lineStart);
    MakeDocPos(-1, 0, nextLine);
  }
  bool IsLaidOut(TDoc&, int32_t) override { return true; }

  bool SelectionVisible = true;
  int32_t CaretRebuilds = 0;
  std::vector<int32_t> CaretScrolls;
  int32_t TargetScrolls = 0;
  std::vector<TDocRange> Repainted;
};

class TFakeEditOptions : public IEditOptions {
 public:
  bool GroupUndo() const override { return Group; }
  bool UndoAfterSave() const override { return KeepAfterSave; }
  bool SpellAsYouType() const override { return SpellTyping; }
  bool FmtWithoutSel() const override { return FormatWithoutSelection; }
  bool Group = true;
  bool FormatWithoutSelection = true;
  bool KeepAfterSave = true;
  bool SpellTyping = false;
};

class TFakeSpell : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc& doc, int32_t& language) override {
    language = 1033;
    LookedWithFlag73 = doc.Flag(efTypingWord);
    return Misspelt;
  }
  void CheckRange(TDoc&, const TDocRange& range) override { Checked.push_back(range); }
  bool LexiconCase(const std::u16string& word, int32_t, std::u16string& out) override {
    if (!Installed) return false;
    out = word == u"paris" ? u"Paris" : word;
    return true;
  }
  TDocRange Misspelt{};
  bool LookedWithFlag73 = false;
  bool Installed = true;
  std::vector<TDocRange> Checked;
};

// Installs every stand-in of the model and of editing for one test.
class TEditStandIns {
 public:
  TEditStandIns() {
    layout_ = SetDocLayout(&Layout);
    shell_ = SetEditShell(&Shell);
    view_ = SetEditView(&View);
    options_ = SetEditOptions(&Options);
    spell_ = SetSpellHooks(&Spell);
    boxes_ = SetMessageBoxView(&sink_);
  }
  ~TEditStandIns() {
    SetDocLayout(layout_);
    SetEditShell(shell_);
    SetEditView(view_);
    SetEditOptions(options_);
    SetSpellHooks(spell_);
    SetMessageBoxView(boxes_);
  }
  TEditStandIns(const TEditStandIns&) = delete;
  TEditStandIns& operator=(const TEditStandIns&) = delete;

  TStandIns Model;  // installs the fake layout first; ours replaces it
  TPagingLayout Layout;
  TFakeEditShell Shell;
  TFakeEditView View;
  TFakeEditOptions Options;
  TFakeSpell Spell;

 private:
  IDocLayout* layout_;
  IEditShell* shell_;
  IEditView* view_;
  IEditOptions* options_;
  ISpellHooks* spell_;
  TMessageSink sink_{Shell.Messages};
  IMessageBoxView* boxes_;
};

// The run bytes of a paragraph without its terminator.
inline std::string ParText(const TDoc& doc, int32_t p) {
  const TPar* par = doc.Par(p);
  std::string s;
  for (int32_t i = 0; i < par->Length(); ++i) {
    const uint8_t c = par->Codes.Data()[i];
    if (c >= 32) s.push_back(static_cast<char>(c));
  }
  return s;
}

// A self-inverse step: holds a paragraph text (stream and codes) and exchanges it with the
// paragraph's.
class TSetTextStep : public TSubOperation {
 public:
  TSetTextStep(TDoc& doc, int32_t par, std::string_view text) : TSubOperation(doc), par_(par) {
    const TStreamBuilder b = TextPar(text);
    text_ = b.Text();
    codes_ = b.Codes();
  }
  void Undo() override {
    TPar* par = Doc->Par(par_);
    std::vector<uint8_t> oldText = Bytes(par->Text);
    std::vector<uint8_t> oldCodes = Bytes(par->Codes);
    par->Text.SetContent(text_.data(), static_cast<int32_t>(text_.size()));
    par->Codes.SetContent(codes_.data(), static_cast<int32_t>(codes_.size()));
    par->Flags = 0;
    text_.swap(oldText);
    codes_.swap(oldCodes);
    Doc->NoteRepaginationFrom(par_);
  }

 private:
  int32_t par_;
  std::vector<uint8_t> text_;
  std::vector<uint8_t> codes_;
};

// Executes and records a step that sets the paragraph's text; the caret lands at the end.
inline void SetTextRecorded(TDoc& doc, int32_t par, std::string_view text) {
  auto* step = new TSetTextStep(doc, par, text);
  step->Redo();
  doc.AddSubOperation(step);
  TPostActions& post = doc.CurrentPostActions();
  MakeDocPos(par, static_cast<int32_t>(text.size()), post.Caret);
  post.Selection->SetSingle(par, post.Caret.Offset, par, post.Caret.Offset);
}

// A paragraph's text and codes, normalised, as one string: "text|codes".
inline std::string Stream(TPar& par) {
  par.Normalize();
  return std::string(reinterpret_cast<const char*>(par.Text.Data()),
                     static_cast<size_t>(par.Text.Count())) +
         "|" +
         std::string(reinterpret_cast<const char*>(par.Codes.Data()),
                     static_cast<size_t>(par.Codes.Count()));
}

// Every paragraph's stream, one a line.
inline std::string AllStreams(TDoc& doc) {
  std::string s;
  for (int32_t i = 0; i < doc.ParCount(); ++i) s += Stream(*doc.Par(i)) + "\n";
  return s;
}

}  // namespace qv::test
