// Replacing a found text: the replacement is built in place from the found text. Literal
// text of the replace pattern overwrites the found text in order; a referenced group stays
// where it is when it comes next in order, is moved to the insertion point when it comes out
// of order and is copied when it is used again; found text that is not used is deleted.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/PageStyles.h"
#include "document/editing/Search.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocFlags.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/ServiceSlot.h"

namespace qv {

QV_SERVICE_SLOT(TMoveOrCopyFragment, MoveOrCopyFragmentHook)
QV_SERVICE_SLOT(TPasteClipboard, PasteClipboardHook)

namespace {

// A position at or past its paragraph's end counts as offset 0 of the next paragraph.
TDocPos ReplNext(const TDoc& doc, TDocPos p) {
  if (p.Offset >= doc.ParLength(p.Par) && p.Par + 1 < doc.ParCount()) p = DocPosAt(p.Par + 1, 0);
  return p;
}

// One character on from p: the next paragraph's start after a paragraph's last character; p
// itself at the end of the story.
TDocPos StepOn(const TDoc& doc, TDocPos p) {
  if (p.Offset + 1 < doc.ParLength(p.Par)) {
    ++p.Offset;
    return p;
  }
  if (p.Par + 1 < doc.ParCount()) return DocPosAt(p.Par + 1, 0);
  return p;
}

// An end at offset 0 of a paragraph after the start's goes to the end of the previous one.
TDocPos ReplEndBack(const TDoc& doc, const TDocPos& start, TDocPos end) {
  if (end.Offset == 0 && end.Par > start.Par) end = DocPosAt(end.Par - 1, doc.ParLength(end.Par - 1));
  return end;
}

// The code of a literal replacement character as the text it inserts.
char16_t ReplacementChar(uint16_t code) {
  switch (code) {
    case pcParMark: return 13;
    case pcColumnBreak: return 15;
    case pcLineBreak: return 11;
    case pcPageBreak: return 12;
    case pcTab: return 9;
    case pcNbSpace: return 160;
    case pcNbHyphen: return 16;
    case pcEmDash: return 151;
    case pcEnDash: return 150;
    case pcOptHyphen: return 31;
    case pcEnSpace: return 0x2002;
    case pcEmSpace: return 0x2003;
    case pcQuarterEmSpace: return 0x2005;
    default: return static_cast<char16_t>(code);
  }
}

bool MatchIsEmpty(const TToken& t) {
  return t.Count <= 0 || CompareDocPos(t.Start, t.End) >= 0;
}

bool IsLiteral(const TToken& e) { return e.Kind == tkChar && e.Code != pcClipboard; }

class TReplacer {
 public:
  TReplacer(TDoc& doc, const TFoundRange& found) : doc_(doc), found_(found) {}

  // Fills the sources; false when the found range is not one of the document.
  bool Prepare();
  // Walks the replace pattern without changing anything: true when every move, copy and
  // paste it would make has its service installed.
  bool ServicesAvailable() const;
  // Steps 3 to 6: the replacement itself. Returns the new range.
  TDocRange Run();

 private:
  TToken* SourceOf(const TToken& reference) const;
  int32_t IndexOf(const TToken* t) const;
  void Adjust(const TDocPos& a, const TDocPos& b, const TDocPos& c);
  void NormalizeSources();
  TDocPos Caret() const { return doc_.CurrentPostActions().Caret; }
  void SetCaret(const TDocPos& p) {
    caret_ = ReplNext(doc_, p);
    doc_.Caret = caret_;
  }
  void Literal(int32_t& j);
  void Reference(const TToken& reference);
  void Paste();

  TDoc& doc_;
  TFoundRange found_;
  std::vector<TToken*> sources_;
  size_t s_ = 0;
  TDocPos caret_{};
  TCharFormat matchFormat_{};
};

bool TReplacer::Prepare() {
  auto valid = [&](const TDocPos& p) {
    return p.Par >= 0 && p.Par < doc_.ParCount() && p.Offset >= 0 && p.Offset <= doc_.ParLength(p.Par);
  };
  if (!valid(found_.Start) || !valid(found_.End) || CompareDocPos(found_.Start, found_.End) > 0)
    return false;
  TToken& root = FindRoot();
  TToken& replace = ReplaceRoot();
  if (!valid(root.Start) || !valid(root.End) || CompareDocPos(root.Start, root.End) > 0) return false;
  matchFormat_ = GetFragmentCharFormat(doc_, TDocRange{root.Start, root.End});
  bool whole = false;
  for (auto& e : replace.Elements) whole |= e->Kind == tkReference && e->GroupIndex < 0;
  root.Referenced = 0;
  root.Placed = 0;
  if (whole) {
    root.Start = found_.Start;
    root.End = found_.End;
    root.Referenced = 1;
    if (CompareDocPos(root.Start, root.End) < 0) sources_.push_back(&root);
  } else {
    const int32_t n = root.ElementCount();
    const int32_t first = std::max(root.FoundStart, 0);
    const int32_t last = root.FoundEnd == kNoBar ? n : std::min(root.FoundEnd, n);
    for (int32_t i = first; i < last; ++i) {
      TToken& e = root.Element(i);
      e.Referenced = 0;
      e.Placed = 0;
      if (!MatchIsEmpty(e)) sources_.push_back(&e);
    }
    for (auto& e : replace.Elements)
      if (e->Kind == tkReference)
        if (TToken* g = SourceOf(*e)) g->Referenced = 1;
  }
  // The matcher's positions must lie in the document too.
  for (TToken* t : sources_)
    if (!valid(t->Start) || !valid(t->End)) return false;
  return true;
}

TToken* TReplacer::SourceOf(const TToken& reference) const {
  TToken& root = FindRoot();
  if (reference.GroupIndex < 0) return &root;
  if (static_cast<size_t>(reference.GroupIndex) >= root.Groups.size()) return nullptr;
  return root.Groups[static_cast<size_t>(reference.GroupIndex)];
}

int32_t TReplacer::IndexOf(const TToken* t) const {
  const auto it = std::find(sources_.begin(), sources_.end(), t);
  return it == sources_.end() ? -1 : static_cast<int32_t>(it - sources_.begin());
}

bool TReplacer::ServicesAvailable() const {
  const bool canMove = MoveOrCopyFragmentHook() != nullptr;
  const bool canPaste = PasteClipboardHook() != nullptr;
  std::vector<uint8_t> placed(sources_.size(), 0);
  size_t s = 0;
  const TToken& replace = ReplaceRoot();
  for (int32_t j = 0; j < replace.ElementCount(); ++j) {
    const TToken& e = *replace.Elements[static_cast<size_t>(j)];
    if (e.Kind == tkChar && e.Code == pcClipboard) {
      if (!canPaste) return false;
    } else if (e.Kind == tkChar) {
      while (s < sources_.size() && !(sources_[s]->Referenced && !placed[s])) ++s;
    } else if (e.Kind == tkReference) {
      const int32_t k = IndexOf(SourceOf(e));
      if (k < 0) continue;
      if (!placed[static_cast<size_t>(k)] && static_cast<size_t>(k) == s) {
        ++s;
      } else if (!canMove) {
        return false;
      }
      placed[static_cast<size_t>(k)] = 1;
    }
  }
  return true;
}

// The sources from s on that are not placed and start at or after a: the range [a, b) was
// replaced by text ending at c. a, b and the sources are in the form NormalizeSources gave
// them before the change; c is a position of the changed document.
void TReplacer::Adjust(const TDocPos& a, const TDocPos& b, const TDocPos& c0) {
  const TDocPos c = ReplNext(doc_, c0);
  auto move = [&](TDocPos x) {
    if (CompareDocPos(x, a) >= 0 && CompareDocPos(x, b) < 0) {
      x = a;
    } else {
      if (x.Par == b.Par) x.Offset += a.Offset - b.Offset;
      x.Par += a.Par - b.Par;
    }
    if (x.Par == a.Par) {
      x.Offset += c.Offset - a.Offset;
      x.Par = c.Par;
    } else {
      x.Par += c.Par - a.Par;
    }
    return x;
  };
  for (size_t k = s_; k < sources_.size(); ++k) {
    TToken& t = *sources_[k];
    if (t.Placed || CompareDocPos(t.Start, a) < 0) continue;
    t.Start = move(t.Start);
    t.End = move(t.End);
  }
}

// Before a change: positions at or past a paragraph's end become offset 0 of the next one,
// measured in the document as it still is.
void TReplacer::NormalizeSources() {
  for (size_t k = s_; k < sources_.size(); ++k) {
    TToken& t = *sources_[k];
    if (t.Placed) continue;
    t.Start = ReplNext(doc_, t.Start);
    t.End = ReplNext(doc_, t.End);
  }
}

void TReplacer::Literal(int32_t& j) {
  const TToken& replace = ReplaceRoot();
  std::u16string text;
  while (j < replace.ElementCount() && IsLiteral(*replace.Elements[static_cast<size_t>(j)])) {
    text += ReplacementChar(replace.Elements[static_cast<size_t>(j)]->Code);
    ++j;
  }
  // The range to overwrite: up to the end of the last unplaced source that s moves past.
  TDocPos end = caret_;
  bool any = false;
  while (s_ < sources_.size() && !(sources_[s_]->Referenced && !sources_[s_]->Placed)) {
    if (!sources_[s_]->Placed) {
      end = sources_[s_]->End;
      any = true;
    }
    ++s_;
  }
  if (any) end = ReplNext(doc_, end);
  if (CompareDocPos(end, caret_) < 0) end = caret_;
  const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  const TDocPos old = caret_;
  NormalizeSources();
  const int32_t parsAfter = doc_.ParCount() - 1 - end.Par;
  const int32_t tail = doc_.ParLength(end.Par) - end.Offset;
  doc_.ScanFirstParagraph = caret_.Par;
  doc_.ScanLastParagraph = kNone;
  try {
    if (!any || SameDocPos(end, caret_)) {
      UpdateTypingFormat(doc_, caret_, true);
      InsertPlainText(doc_, bytes, caret_, ifUnicode);
    } else {
      ReplaceRange(doc_, caret_, end, bytes, ifUnicode);
    }
  } catch (...) {
    doc_.ScanFirstParagraph = kMixed;
    throw;
  }
  doc_.ScanFirstParagraph = kMixed;
  // The new caret ends the inserted text: what followed the range is unchanged, so it is
  // found again from the document's end (the post-actions' caret may have been moved by the
  // format bookkeeping of a replacement over several paragraphs).
  const int32_t par = doc_.ParCount() - 1 - parsAfter;
  SetCaret(par >= 0 && par < doc_.ParCount()
               ? DocPosAt(par, std::max(doc_.ParLength(par) - tail, 0))
               : Caret());
  Adjust(old, end, caret_);
  TDocRange inserted{old, caret_};
  if (caret_.Offset == 0 && caret_.Par > old.Par)
    inserted.End = DocPosAt(caret_.Par - 1, doc_.ParLength(caret_.Par - 1) - 1);
  if (CompareDocPos(inserted.Start, inserted.End) < 0) FormatFont(doc_, nullptr, &inserted, matchFormat_);
}

void TReplacer::Reference(const TToken& reference) {
  TToken* source = SourceOf(reference);
  const int32_t k = IndexOf(source);
  if (k < 0) return;  // an empty match: nothing to place
  const TDocPos old = caret_;
  NormalizeSources();
  if (source->Placed) {
    MoveOrCopyFragmentHook()(doc_, nullptr, source->PlacedStart, source->PlacedEnd, caret_, 0);
    SetCaret(Caret());
    Adjust(old, old, caret_);
    return;
  }
  if (static_cast<size_t>(k) == s_) {
    source->PlacedStart = source->Start;
    source->PlacedEnd = source->End;
    SetCaret(ReplNext(doc_, source->End));
    ++s_;
  } else {
    const TDocPos from = source->Start;
    const TDocPos to = ReplEndBack(doc_, from, source->End);
    source->Placed = 1;  // not adjusted with the others
    Adjust(from, source->End, from);
    source->PlacedStart = caret_;
    MoveOrCopyFragmentHook()(doc_, nullptr, from, to, caret_, kMoveFragment);
    SetCaret(Caret());
    source->PlacedEnd = caret_;
    Adjust(old, old, caret_);
  }
  source->Placed = 1;
}

void TReplacer::Paste() {
  const TDocPos old = caret_;
  NormalizeSources();
  {
    TFlagScope flags(doc_);
    flags.On(dfInnerPaste);
    PasteClipboardHook()(doc_);
  }
  SetCaret(Caret());
  Adjust(old, old, caret_);
}

TDocRange TReplacer::Run() {
  SetCaret(found_.Start);
  doc_.CurrentPostActions().Caret = caret_;
  doc_.Selection->SetSingle(caret_.Par, caret_.Offset, caret_.Par, caret_.Offset);
  const TToken& replace = ReplaceRoot();
  int32_t j = 0;
  while (j < replace.ElementCount() || s_ < sources_.size()) {
    if (j >= replace.ElementCount()) {
      // Surplus sources: deleted from the first unplaced one to the furthest end.
      size_t first = s_;
      while (first < sources_.size() && sources_[first]->Placed) ++first;
      if (first < sources_.size()) {
        TDocPos end = sources_[first]->End;
        for (size_t k = first; k < sources_.size(); ++k)
          if (!sources_[k]->Placed && CompareDocPos(sources_[k]->End, end) > 0) end = sources_[k]->End;
        DeleteFragment(doc_, nullptr, sources_[first]->Start, ReplNext(doc_, end), 0);
        SetCaret(caret_);
      }
      break;
    }
    const TToken& e = *replace.Elements[static_cast<size_t>(j)];
    if (e.Kind == tkChar && e.Code == pcClipboard) {
      Paste();
      ++j;
    } else if (e.Kind == tkChar) {
      Literal(j);
    } else {
      if (e.Kind == tkReference) Reference(e);
      ++j;
    }
  }
  return TDocRange{found_.Start, caret_};
}

// Step 6: the search scope and origin follow the replacement.
void AdjustSearchFragments(TDoc& doc, const TDocRange& oldRange, TDocRange newRange) {
  newRange.End = ReplEndBack(doc, newRange.Start, newRange.End);
  for (TCompoundFragment* f : {doc.SearchScope, doc.SearchOrigin}) {
    if (!f) continue;
    f->AdjustForReplace(oldRange, newRange);
    f->Normalize();
  }
  if (TCompoundFragment* scope = doc.SearchScope) {
    const TDocPos last = doc.GetBodyAndNotesRange().End;
    TDocPos& end = scope->Last().End;
    if (end.Par > last.Par) end = DocPosAt(last.Par, last.Offset);
    if (end.Par == last.Par && end.Offset > last.Offset) end.Offset = last.Offset;
  }
}

void ApplyReplaceFormat(TDoc& doc, const TFindFormat& format, const TDocRange& range) {
  if (!format.StyleName.empty() && doc.Styles) {
    const int32_t style = doc.Styles->FindByAlias(format.StyleName);
    if (style >= 0) ApplyStyle(doc, nullptr, &range, style, true);
  }
  TParFormat par = format.Par;
  par[paStyle] = kMixed;
  FormatParagraphs(doc, nullptr, &range, par);
  FormatFont(doc, nullptr, &range, format.Char);
  doc.Caret = range.End;
}

// The replacement keeps the found text as it is (an empty replacement, or the whole found
// text alone): a format search with it changes formats only.
bool ReplacementKeepsText() {
  const TToken& replace = ReplaceRoot();
  if (replace.ElementCount() == 0) return true;
  const TToken& only = *replace.Elements[0];
  return replace.ElementCount() == 1 && only.Kind == tkReference && only.GroupIndex == -1;
}

// The found range holds the paragraph mark that ends its story.
bool TakesStoryLastMark(const TDoc& doc, const TFoundRange& found) {
  int32_t par = -1;
  if (found.End.Offset == 0 && found.End.Par > found.Start.Par)
    par = found.End.Par - 1;
  else if (found.End.Offset >= doc.ParLength(found.End.Par))
    par = found.End.Par;
  return par >= 0 && par == doc.StoryLastParagraph(doc.StoryOfParagraph(par));
}

// The found range holds the paragraph mark that ends its story, or the last mark of a
// footnote or endnote (replacing that would merge the note with the next one).
bool TakesLastMark(TDoc& doc, const TFoundRange& found) {
  return TakesStoryLastMark(doc, found) || RangeTouchesNoteEnd(doc, TDocRange{found.Start, found.End});
}

// The next backward attempt: one character before the match or before the last attempt,
// whichever is earlier. A match can start after the position its attempt began at, so
// stepping back from the match alone could try the same place again without end. False at
// the document's start.
bool StepBack(const TDoc& doc, const TFoundRange& found, TDocPos& pos, TDocPos& limit) {
  if (CompareDocPos(found.Start, pos) < 0) pos = found.Start;
  if (CompareDocPos(found.Start, limit) < 0) limit = found.Start;
  if (--pos.Offset < 0) {
    if (pos.Par == 0) return false;
    pos = DocPosAt(pos.Par - 1, doc.ParLength(pos.Par - 1) - 1);
  }
  return true;
}

struct TReplacingFlag {
  explicit TReplacingFlag(TDoc& d) : doc(d) { doc.SetFlag(dfReplacing, true); }
  ~TReplacingFlag() { doc.SetFlag(dfReplacing, false); }
  TDoc& doc;
};

}  // namespace

bool ReplaceMatch(TDoc& doc, const TFoundRange& found, const TFindFormat* replaceFormat) {
  const bool hasFormat = replaceFormat && !IsFindFormatEmpty(*replaceFormat);
  TReplacer replacer(doc, found);
  if (!replacer.Prepare()) return false;
  const bool rebuild = ReplaceRoot().ElementCount() > 0 || !hasFormat;
  if (rebuild && !replacer.ServicesAvailable()) return false;

  TSensitiveOperation sensitive(doc);
  const int32_t stepsBefore = doc.CurrentOperation ? doc.CurrentOperation->Count() : 0;
  TDocRange range{found.Start, found.End};
  if (rebuild) {
    TReplacingFlag replacing(doc);
    range = replacer.Run();
    AdjustSearchFragments(doc, TDocRange{found.Start, found.End}, range);
  }
  if (hasFormat && !DocRangeIsEmpty(range)) ApplyReplaceFormat(doc, *replaceFormat, range);
  if (!doc.CurrentOperation || doc.CurrentOperation->Count() <= stepsBefore)
    RecordStep(doc, std::make_unique<TNullOperation>(doc, doc.Caret.Page));
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Reset();
  post.Caret = doc.Caret;
  return true;
}

int32_t ReplaceAll(TDoc& doc, const TSearchOptions& options, const TFindFormat* replaceFormat,
                   const TDocPos& start, TReplaceAllRun* run) {
  const bool backward = (options.Options & foBackward) != 0;
  const bool progress = run && run->Progress;
  auto* operation = new TOperation(doc, 23);
  if (run) operation->JoinedToPrevious = run->Joined ? 1 : 0;
  doc.BeginOperation(operation);
  int32_t count = 0;
  TDocPos pos = start;
  TDocPos limit = start;
  try {
    while (true) {
      TFoundRange found;
      if (!FindNext(doc, options, pos, limit, found, 0, progress)) {
        if (run && found.TooComplex) run->TooComplex = true;
        break;
      }
      // A match that takes the last mark of its story or of a note stays (unless only
      // formats change).
      const TDocPos end = ReplNext(doc, found.End);
      const bool formatsOnly = PatternState().FormatOnly && ReplacementKeepsText();
      if (!formatsOnly && TakesLastMark(doc, found)) {
        if (backward) {
          if (!StepBack(doc, found, pos, limit)) break;
        } else {
          pos = end;
          if (SameDocPos(end, found.End)) break;
        }
        continue;
      }
      const int32_t parsBefore = doc.ParCount();
      const int32_t lengthBefore = doc.ParLength(found.Start.Par);
      if (!ReplaceMatch(doc, found, replaceFormat)) {
        if (run) run->Refused = true;
        break;
      }
      ++count;
      if (backward) {
        if (!StepBack(doc, found, pos, limit)) break;
      } else {
        // Text before the match is unchanged: the search never goes back before it.
        TDocPos next = CompareDocPos(doc.Caret, found.Start) < 0 ? found.Start : doc.Caret;
        if (CompareDocPos(next, found.End) < 0 && doc.ParCount() == parsBefore &&
            doc.ParLength(found.Start.Par) == lengthBefore) {
          // The text did not change (formats only, or a character the replacement cannot
          // take): go on after the match, which would otherwise be found again without end.
          next = found.End;
        }
        if (SameDocPos(found.Start, found.End)) {
          // An empty match: go on one character past it, or the same place would match (and
          // take the replacement) again without end.
          const TDocPos on = StepOn(doc, next);
          if (SameDocPos(on, next)) break;
          next = on;
        }
        pos = next;
        if (pos.Par >= doc.ParCount()) break;
      }
    }
  } catch (...) {
    doc.EndOperation();
    doc.CommitOperation(operation);
    throw;
  }
  doc.EndOperation();
  if (count > 0) {
    operation->SnapshotFieldResultsAfter();
    doc.ApplyPostActions();
  }
  doc.CommitOperation(operation);
  return count;
}

}  // namespace qv
