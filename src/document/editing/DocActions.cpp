#include "document/editing/DocActions.h"

#include "document/editing/Formatting.h"

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Editing.h"
#include "document/editing/HeaderFooter.h"
#include "document/model/Proofing.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT(TPasteCharacter, PasteCharacterHook)

namespace {

void PlaceCaret(TDoc& doc, const TDocPos& pos) {
  doc.Caret = pos;
  doc.Selection->SetSingle(pos.Par, pos.Offset, pos.Par, pos.Offset);
  doc.Anchor = pos;
  if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
}

// The paragraphs of the section(s) whose page numbering the page-number commands change:
// the section of the edited header's page, else the sections of the selection's first range,
// else the caret's section.
TDocRange PageNumberRange(TDoc& doc) {
  TSection* first = nullptr;
  TSection* last = nullptr;
  if (doc.IsHeaderFooterEdited())
    if (IDocLayout* layout = DocLayout()) first = last = layout->PageFirstSection(doc, doc.EditedHeaderFooterPage);
  if (!first && doc.HasSelection()) {
    const TDocRange& r = doc.Selection->Range(0);
    first = doc.SectionOfParagraph(r.Start.Par);
    last = doc.SectionOfParagraph(r.End.Par);
  }
  if (!first) first = last = doc.SectionOfParagraph(doc.Caret.Par);
  TDocRange range{};
  if (!first || !last) return range;
  MakeDocRange(first->FirstPar, 0, last->LastPar, std::max(0, doc.ParLength(last->LastPar) - 1), range);
  return range;
}

// The editing options with "FmtWithoutSel" off, for the symbol's follow-up.
class TNoFormatWithoutSelection : public IEditOptions {
 public:
  explicit TNoFormatWithoutSelection(IEditOptions& base) : base_(base) {}
  bool GroupUndo() const override { return base_.GroupUndo(); }
  bool UndoAfterSave() const override { return base_.UndoAfterSave(); }
  bool SpellAsYouType() const override { return base_.SpellAsYouType(); }
  bool FmtWithoutSel() const override { return false; }
  std::vector<int32_t> FontSizes() const override { return base_.FontSizes(); }

 private:
  IEditOptions& base_;
};

void CollapseTo(TDoc& doc) {
  doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
}

// One line of manual hyphenation: asks for the candidate word at its end and changes it.
// False when the user cancelled.
bool HyphenateLine(TDoc& doc, int32_t par, int32_t line) {
  TManualHyphenation& m = doc.ManualHyph;
  if (!m.HasCandidateOn(par, line) || m.WordLength <= 0) return true;
  const int32_t start = m.WordStart;
  const int32_t end = std::min(start + m.WordLength, doc.ParLength(par) - 1);
  doc.Selection->SetSingle(par, start, par, end);
  MakeDocPos(par, end, doc.Caret);
  if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
  // The optional hyphens already inside the word.
  std::vector<int32_t> hyphens;
  std::string word;
  for (int32_t i = start; i < end; ++i) {
    const uint8_t code = doc.Par(par)->Codes.Data()[i];
    if (code == pcOptHyphen) {
      hyphens.push_back(i);
    } else {
      word.push_back(static_cast<char>(code >= 32 ? code : '?'));
    }
  }
  std::vector<int32_t> candidates;
  Proofing().Hyphenate(m.Language, word, candidates);
  // The word as the user sees it, without the optional hyphens, one character a letter.
  std::u16string shown;
  for (char16_t c : m.Word)
    if (c != 0x1F && c != 0xAD) shown.push_back(c);
  if (shown.size() != word.size())
    shown = AnsiToWideInCodePage(word, LocaleAnsiCodePage(static_cast<uint32_t>(m.Language)));
  // A break leaves at least two letters on each side, and the letters before it with their
  // hyphen must fit on the line: the layout's proposal is the most letters that do (their
  // hyphen measured with them), so a break after exactly that many is allowed.
  const auto length = static_cast<int32_t>(word.size());
  const int32_t leadingFixed = 1;
  const int32_t trailingFixed = std::max(2, length - m.ProposedPos);
  int32_t chosen = -1;
  if (!Proofing().AskManualHyphenation(shown, m.Language, candidates, chosen, trailingFixed, leadingFixed))
    return false;
  // The old optional hyphens go, last first; then the chosen one is typed.
  for (auto it = hyphens.rbegin(); it != hyphens.rend(); ++it) {
    TDocPos a;
    TDocPos b;
    MakeDocPos(par, *it, a);
    MakeDocPos(par, *it + 1, b);
    const uint16_t flags = 0;
    PerformFollowUp(doc, true, 16, TActionArgs().AddNil().Add(&a).Add(&b).Add(&flags),
                    kHyphenationCaption);
  }
  if (chosen > 0 && chosen < static_cast<int32_t>(word.size())) {
    MakeDocPos(par, start + chosen, doc.Caret);
    CollapseTo(doc);
    const std::string text(1, '\x1f');
    const uint16_t flags = 0;
    PerformFollowUp(doc, true, 13, TActionArgs().Add(&text).Add(&flags), kHyphenationCaption);
  }
  return true;
}

}  // namespace

void InsertSymbol(TDoc& doc, int32_t code, const std::string& font, uint8_t codeKind) {
  TPasteCharacter paste = PasteCharacterHook();
  if (!paste) return;
  TFlagScope flags(doc);
  flags.On(dfApplyTypingFormat);
  paste(doc, code, font, codeKind);
}

void FormatPageNumbers(TDoc& doc, const TPageNumbering& numbering) {
  const TDocRange range = PageNumberRange(doc);
  RecordStep(doc, std::make_unique<TFormatPageNumberOperation>(doc, numbering, range));
  KeepSelectionAndCaret(doc);
}

void ChangeHyphenationOptions(TDoc& doc, const THyphenationOptions& options) {
  RecordStep(doc, std::make_unique<TChangeHyphOptionsOperation>(doc, options));
  KeepSelectionAndCaret(doc);
}

void ChangeDefaultLanguage(TDoc& doc, int32_t language) {
  if (language == doc.DefaultLanguage || !doc.CurrentOperation) return;
  RecordStep(doc, std::make_unique<TChangeDefLangOperation>(doc, language));
  KeepSelectionAndCaret(doc);
}

void GoToLastEditPosition(TDoc& doc) {
  const TDocRange story = doc.GetCurrentStoryRange();
  auto inStory = [&](const TDocPos& p) {
    return p.Par >= story.Start.Par && p.Par <= story.End.Par && p.Par < doc.ParCount();
  };
  const TOperation* op = nullptr;
  TDocPos target{};
  if (doc.UndoIndex < 0) {
    if (doc.UndoHistory.Count() == 0) {
      if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);  // shown again
      return;
    }
    op = doc.UndoHistory.GetAs<TOperation>(0);
    target = op->CaretBefore;
  } else {
    op = doc.UndoHistory.GetAs<TOperation>(doc.UndoIndex);
    target = op->CaretAfter;
  }
  if (!inStory(target)) return;
  target.Offset = std::clamp(target.Offset, 0, std::max(0, doc.ParLength(target.Par) - 1));
  PlaceCaret(doc, target);
}

void HyphenateDocument(TDoc& doc, const THyphenationOptions& options) {
  // 1. The options as their own undoable operation.
  THyphenationOptions copy = options;
  doc.PerformAction(akChangeHyphenation, TActionArgs(copy));
  // 2. Automatic hyphenation while typing is off for the run (restored however it ends).
  struct TAutoHyphenationOff {
    bool Saved = Options().RunTime.AutoHyphenation;
    bool Active = true;
    TAutoHyphenationOff() { Options().RunTime.AutoHyphenation = false; }
    ~TAutoHyphenationOff() { Restore(); }
    void Restore() {
      if (Active) Options().RunTime.AutoHyphenation = Saved;
      Active = false;
    }
    TAutoHyphenationOff(const TAutoHyphenationOff&) = delete;
    TAutoHyphenationOff& operator=(const TAutoHyphenationOff&) = delete;
  };
  TAutoHyphenationOff autoOff;
  // 2. to 3. Each range of the selection, paragraph by paragraph.
  std::vector<TDocRange> ranges;
  if (doc.HasSelection()) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) ranges.push_back(doc.Selection->Range(i));
  } else {
    ranges.push_back(doc.GetCurrentStoryRange());
  }
  const TDocPos caret = doc.Caret;
  IDocLayout* layout = DocLayout();
  IEditView* view = EditView();
  int32_t skipped = 0;
  bool cancelled = false;
  for (const TDocRange& range : ranges) {
    for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc.ParCount() && !cancelled; ++p) {
      if (doc.Par(p)->Format[paNoHyphenate] == 1) {
        ++skipped;
        continue;
      }
      if (!layout || !view) continue;
      const int32_t first = p == range.Start.Par ? range.Start.Offset : 0;
      const int32_t last = std::min(p == range.End.Par ? range.End.Offset : doc.ParLength(p),
                                    doc.ParLength(p));
      // Line by line from the line that holds the first offset.
      TDocPos pos;
      MakeDocPos(p, 0, pos);
      int32_t line = 0;
      for (int32_t guard = 0; guard < 100000; ++guard) {
        TDocPos lineStart;
        TDocPos next;
        view->LineBounds(doc, pos, lineStart, next);
        const int32_t nextStart = next.Par == p ? next.Offset : doc.ParLength(p);
        if (nextStart > first && lineStart.Offset < last) {
          TManualHyphenation& m = doc.ManualHyph;
          m.Active = 1;
          m.HasCandidate = 0;
          m.Par = p;
          m.Line = line;
          {
            // The line is filled again with the run looking at it. The earlier line's
            // rebreak left its paragraph to be repainted; with that pending a rebreak only
            // drops the lines and the run would find no line after this one. The whole
            // document is laid out and repainted when the run ends.
            TSensitiveOperation sensitive(doc);
            doc.CurrentPostActions().RepaintRange = TDocRange{};
            layout->RebreakParagraph(doc, p);
          }
          const bool goOn = HyphenateLine(doc, p, line);
          m = TManualHyphenation{};
          if (!goOn) {
            cancelled = true;
            break;
          }
        }
        if (next.Par != p || next.Offset <= pos.Offset || next.Offset >= last) break;
        pos = next;
        ++line;
      }
    }
    if (cancelled) break;
  }
  // 4. The switch back on before the whole document is reformatted.
  autoOff.Restore();
  if (layout) layout->ReformatAll(doc);
  PlaceCaret(doc, TDocPos{std::min(caret.Par, doc.ParCount() - 1), caret.Offset, 0, 0});
  // 5.
  if (cancelled) return;
  if (skipped == 0) {
    ShowInformation("Hyphenation is complete.");
  } else {
    ShowInformation(FormatText(
        "Hyphenation is complete.\r\rQuorvane skipped over %d paragraph(s) which had the \"Do not "
        "hyphenate\" attribute set. If you now want to hyphenate these paragraphs either "
        "automatically or manually, you must first toggle the \"Do not hyphenate\" attribute off "
        "for these paragraphs (\"Format | Paragraph...\" dialog, \"Line and Page Breaks\" tab).",
        {skipped}));
  }
}

void RegisterDocumentActionWorkers() {
  SetActionWorker(akChangeDefaultLanguage, TActionWorker([](TActionCall& call) {
                    ChangeDefaultLanguage(call.Doc, call.Args.Get<const int32_t>(0));
                    return true;
                  }));
  SetActionWorker(akSameAsPrevious, TActionWorker([](TActionCall& call) {
                    SameAsPrevious(call.Doc);
                    return true;
                  }));
  TActionWorker symbol([](TActionCall& call) {
    InsertSymbol(call.Doc, call.Args.Get<const int32_t>(0), call.Args.Get<const std::string>(1),
                 call.Args.Get<const uint8_t>(2));
    return true;
  });
  symbol.Before = [](TActionCall& call) { call.State = call.Doc.CurrentCharFormat; };
  symbol.AfterCommit = [](TActionCall& call) {
    const auto* format = std::any_cast<TCharFormat>(&call.State);
    if (!format) return;
    const TCharFormat before = *format;
    const uint8_t flags = 0;
    IEditOptions* previous = SetEditOptions(nullptr);
    TNoFormatWithoutSelection options(previous ? *previous : EditOptions());
    SetEditOptions(&options);
    try {
      PerformFollowUp(call.Doc, true, 2, TActionArgs().AddNil().AddNil().Add(&before).Add(&flags), 16);
    } catch (...) {
      SetEditOptions(previous);
      throw;
    }
    SetEditOptions(previous);
    // Behind the symbol the text's format stays the typing format while the caret stays
    // there (the caret shown again, the window focused again), not the symbol's font.
    if (!call.Doc.HasSelection()) call.Doc.SetFlag(dfKeepCharFormat, true);
  };
  SetActionWorker(akInsertSymbol, std::move(symbol));
  TActionWorker numbers([](TActionCall& call) {
    FormatPageNumbers(call.Doc, call.Args.Get<const TPageNumbering>(0));
    return true;
  });
  numbers.AfterCommit = [](TActionCall& call) {
    const TDocRange range = PageNumberRange(call.Doc);
    TFieldCodeSet codes;
    codes.set(kPageFieldCode);
    codes.set(kPageRefFieldCode);
    PerformFollowUp(call.Doc, true, 41, TActionArgs().AddNil().Add(&range).Add(&codes), 53);
  };
  SetActionWorker(akFormatPageNumbers, std::move(numbers));
  SetActionWorker(akMakeEnvelope, TActionWorker([](TActionCall& call) {
                    const uint8_t* reuse = call.Args.Find<const uint8_t>(2);
                    MakeEnvelope(call.Doc, call.Args.Get<const std::string>(0),
                                 call.Args.Get<const std::string>(1), reuse && *reuse);
                    return true;
                  }));
  SetActionWorker(akChangeHyphenation, TActionWorker([](TActionCall& call) {
                    ChangeHyphenationOptions(call.Doc, call.Args.Get<const THyphenationOptions>(0));
                    return true;
                  }));
}

}  // namespace qv
