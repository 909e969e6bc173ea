// The backtracking matcher of Find and Replace and the search through the document.
#include <algorithm>

#include "document/editing/Search.h"
#include "foundation/ICommandManager.h"
#include "document/editing/DocPasses.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Constant.h"
#include "foundation/NumUtils.h"
#include "foundation/CompareText.h"
#include "foundation/Units.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

ISearchHost gDefaultHost;
ISearchHost* gHost = nullptr;
uint32_t gLastPump = 0;

bool Before(const TDocPos& a, const TDocPos& b) {
  return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
}
bool Same(const TDocPos& a, const TDocPos& b) { return a.Par == b.Par && a.Offset == b.Offset; }

bool InClass(uint32_t c, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

int ClassOf(uint32_t c) {
  if ((c > 45 && c < 96) || (c > 96 && c < 160)) return 0;
  if (InClass(c, {12, 19, 20, 21, 32, 160, 0x2002, 0x2003, 0x2005})) return 1;
  if (InClass(c, {13, 14, 15, 45, 173, 0x2010, 0x2011, 0x2013, 0x2014, 0x2015})) return 2;
  if (InClass(c, {34, 171, 187, 0x201C, 0x201D, 0x201E})) return 3;
  if (InClass(c, {39, 96, 0x2018, 0x2019})) return 4;
  return 0;
}

// What one FindNext call hands to the matcher.
struct TContext {
  TDoc* Doc = nullptr;
  TToken* Root = nullptr;
  bool Exact = false;
  bool Backward = false;
  TDocPos AttemptStart{};
  TDocPos Limit{};
  int32_t AttemptStory = 0;
  int32_t LastSearchable = 0;  // last paragraph of the body and notes
  bool HasChar = false;
  TCharFormat Char{};
  bool HasPar = false;
  TParFormat Par{};
  int MeasureUnit = 0;
  int64_t Steps = 0;
  int64_t Budget = 0;
  bool Exceeded = false;
};

int32_t ResetCount(const TToken& t) { return t.Min == 0 ? -1 : 0; }
void Reset(TToken& t) {
  t.Count = ResetCount(t);
  t.Limit = kUnboundedRepeat;
  t.Done = 0;
}
bool Started(const TToken& t) { return t.Count > ResetCount(t); }
bool CanRepeat(const TToken& t) { return t.Count < t.Max && t.Done == 0; }
bool HasRepeatable(TToken& t) {
  if (t.Kind != tkSequence || t.Count <= 0) return false;
  for (auto& e : t.Elements)
    if (CanRepeat(*e)) return true;
  return false;
}
void Save(const TToken& t, TTokenState& s) { s = {t.Count, t.Limit, t.Start, t.End}; }
void Restore(TToken& t, const TTokenState& s) {
  t.Count = s.Count;
  t.Limit = s.Limit;
  t.Start = s.Start;
  t.End = s.End;
}

uint8_t CodeAt(const TDoc& doc, int32_t par, int32_t offset) {
  const TPar* p = doc.Par(par);
  return offset >= 0 && offset < p->Length() ? p->Codes.Data()[offset] : uint8_t{pcParMark};
}

char16_t PlainAt(const TDoc& doc, int32_t par, int32_t offset) {
  TPar* p = doc.Par(par);
  p->BuildPlainText();
  return p->PlainChars()[offset];
}

bool ParFormatPasses(const TContext& c, int32_t par) {
  if (!c.HasPar) return true;
  const TParFormat& f = c.Doc->Par(par)->Format;
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    const int32_t want = c.Par[static_cast<size_t>(a)];
    if (want == kMixed) continue;
    int32_t have = f[static_cast<size_t>(a)];
    if (a == paFirstIndent || a == paLeftIndent || a == paRightIndent) {
      if (TwipsToUnit100(want, c.MeasureUnit) != TwipsToUnit100(have, c.MeasureUnit)) return false;
    } else if (want != have) {
      return false;
    }
  }
  return true;
}

bool CharFormatPasses(const TContext& c, int32_t par, int32_t offset) {
  if (!c.HasChar) return true;
  c.Doc->PushFlagOn(dfPlainCharFormat);
  const TCharFormat f = CharFormatAtOffset(*c.Doc, par, offset);
  c.Doc->PopFlag();
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const int32_t want = c.Char[static_cast<size_t>(a)];
    if (want == kMixed) continue;
    const int32_t have = f[static_cast<size_t>(a)];
    if (a == caFont) {
      if (FontIndexInfo().FaceId(want) != FontIndexInfo().FaceId(have)) return false;
    } else if (a == caHighlight && static_cast<uint32_t>(want) == 0xFE000000u) {
      if (static_cast<uint32_t>(have) == 0xFF000000u) return false;
    } else if (want != have) {
      return false;
    }
  }
  return true;
}

bool WordStartAt(TDoc& doc, const TDocPos& p) {
  return (p.Offset == 0 || IsWordDelimiterAt(doc, p.Par, p.Offset - 1)) &&
         !IsWordDelimiterAt(doc, p.Par, p.Offset);
}
bool WordEndAt(TDoc& doc, const TDocPos& p) {
  return p.Offset > 0 && !IsWordDelimiterAt(doc, p.Par, p.Offset - 1) &&
         IsWordDelimiterAt(doc, p.Par, p.Offset);
}

bool MatchCode(const TContext& c, uint16_t code, char16_t ch, bool exact, const TDocPos& p) {
  if (code == pcFootnoteMark || code == pcEndnoteMark) {
    if (ch != pcNoteMark) return false;
    const int32_t story = c.Doc->StoryOfParagraph(p.Par);
    const int32_t own = code == pcFootnoteMark ? stFootnotes : stEndnotes;
    const int32_t other = code == pcFootnoteMark ? stEndnotes : stFootnotes;
    if (story == own) return true;
    if (TField* ref = FindInnermostField(*c.Doc, p, nullptr, {}, kAnyField, etNoteReference)) {
      const TField* text = ref->NoteTextField();
      return text && (text->IsEndnote != 0) == (code == pcEndnoteMark);
    }
    return story != other;
  }
  return MatchCharToToken(code, ch, exact);
}

std::u16string TextOf(const TDoc& doc, const TDocPos& a, const TDocPos& b) {
  std::u16string s;
  for (int32_t p = a.Par; p <= b.Par && p < doc.ParCount(); ++p) {
    const int32_t from = p == a.Par ? a.Offset : 0;
    const int32_t to = p == b.Par ? b.Offset : doc.ParLength(p);
    for (int32_t k = from; k < to && k < doc.ParLength(p); ++k) s.push_back(PlainAt(doc, p, k));
  }
  return s;
}

bool Match(TToken& e, TDocPos pos, bool extend, bool inContext, int depth, TContext& c);

bool MatchReference(TToken& e, const TDocPos& pos, bool inContext, TContext& c) {
  TToken& root = *c.Root;
  if (e.GroupIndex < 0 || e.GroupIndex >= static_cast<int32_t>(root.Groups.size())) return false;
  const TToken& g = *root.Groups[static_cast<size_t>(e.GroupIndex)];
  TDoc& doc = *c.Doc;
  TDocPos end = pos;
  if (g.Start.Par == g.End.Par) {
    end.Offset = pos.Offset + (g.End.Offset - g.Start.Offset);
    if (end.Offset > doc.ParLength(pos.Par)) return false;
  } else {
    const int32_t n = g.End.Par - g.Start.Par;
    if (doc.ParLength(pos.Par) - pos.Offset != doc.ParLength(g.Start.Par) - g.Start.Offset)
      return false;
    if (pos.Par + n >= doc.ParCount()) return false;
    for (int32_t k = 1; k < n; ++k)
      if (doc.ParLength(pos.Par + k) != doc.ParLength(g.Start.Par + k)) return false;
    end = DocPosAt(pos.Par + n, g.End.Offset);
    if (doc.StoryOfParagraph(end.Par) != doc.StoryOfParagraph(g.Start.Par) ||
        doc.ParLength(end.Par) < g.End.Offset)
      return false;
  }
  for (const auto& b : g.Elements) {
    if (b->Kind == tkWordStart) {
      if (!WordStartAt(doc, pos)) return false;
    } else if (b->Kind == tkWordEnd) {
      if (!WordEndAt(doc, pos)) return false;
    } else if (b->Kind == tkParStart) {
      if (pos.Offset != 0) return false;
    } else {
      break;
    }
  }
  if (!g.Elements.empty() && g.Elements.back()->Kind == tkWordEnd && !WordEndAt(doc, end))
    return false;
  const std::u16string a = TextOf(doc, pos, end), b = TextOf(doc, g.Start, g.End);
  // A comparison costs the length of the texts: the step budget pays for every position.
  c.Steps += static_cast<int64_t>(a.size() + b.size());
  if (c.Exact) {
    if (a != b) return false;
  } else if (a != b) {
    if (CompareStringW(CompareLocale(), NORM_IGNORECASE | NORM_IGNORENONSPACE | SORT_STRINGSORT,
                       a.data(), static_cast<int>(a.size()), b.data(),
                       static_cast<int>(b.size())) != CSTR_EQUAL)
      return false;
  }
  if (!InSearchScope(doc, end)) return false;
  if (!inContext) {
    for (int32_t p = pos.Par; p <= end.Par; ++p) {
      if (!ParFormatPasses(c, p)) return false;
      if (!c.HasChar) continue;
      const int32_t from = p == pos.Par ? pos.Offset : 0;
      const int32_t to = p == end.Par ? end.Offset : doc.ParLength(p);
      for (int32_t k = from; k < to; ++k)
        if (!CharFormatPasses(c, p, k + 1)) return false;
    }
  }
  e.End = end;
  return true;
}

bool MatchLeaf(TToken& e, TDocPos pos, bool inContext, TContext& c) {
  TDoc& doc = *c.Doc;
  if (!Started(e)) e.Start = pos;
  const int32_t length = doc.ParLength(pos.Par);
  if (PatternState().SkipOptionalHyphens)
    while (pos.Offset < length && CodeAt(doc, pos.Par, pos.Offset) == pcOptHyphen) ++pos.Offset;
  if (pos.Offset >= length) return false;
  const uint8_t code = CodeAt(doc, pos.Par, pos.Offset);
  if (e.Kind != tkWordEnd && (code == pcCellEnd || code == pcRowEnd)) return false;
  if (pos.Offset == 0 && pos.Par > 0 && !c.Root->Elements.empty()) {
    const TToken& first = *c.Root->Elements.front();
    if (Started(first) && first.Start.Par < pos.Par &&
        doc.Par(pos.Par - 1)->Format[paTableNesting] == 0 &&
        doc.Par(pos.Par)->Format[paTableNesting] != 0)
      return false;
  }
  switch (e.Kind) {
    case tkChar:
    case tkSet:
    case tkExcludedSet: {
      if (!inContext &&
          (!ParFormatPasses(c, pos.Par) || !CharFormatPasses(c, pos.Par, pos.Offset + 1)))
        return false;
      const char16_t ch = PlainAt(doc, pos.Par, pos.Offset);
      bool ok = false;
      if (e.Kind == tkChar) {
        ok = MatchCode(c, e.Code, ch, c.Exact || e.Exact, pos);
      } else {
        for (size_t r = e.Ranges.size(); r-- > 0 && !ok;) {
          const uint32_t first = e.Ranges[r] & 0xFFFF, last = e.Ranges[r] >> 16;
          const bool exact = c.Exact || e.RangeExact[r];
          if (exact || ClassOf(ch) == 0) {
            // Outside the classes a code range is compared directly first, which also
            // keeps a long range from costing one comparison per code.
            if (ch >= first && ch <= last) ok = true;
            if (exact || ok) continue;
          }
          const uint32_t span = last - first;
          for (uint32_t k = 0; k <= span && k < 512 && !ok; ++k)
            ok = MatchCode(c, static_cast<uint16_t>(first + k), ch, exact, pos);
        }
        if (e.Kind == tkExcludedSet) ok = !ok;
      }
      if (!ok) return false;
      const TDocPos after = DocPosAt(pos.Par, pos.Offset + 1);
      if (!InSearchScope(doc, after)) return false;
      if (!c.Root->Elements.empty() && c.Root->Elements.front().get() == &e && e.Kind == tkChar &&
          e.Code == pcAnyChar && e.Max == kUnboundedRepeat && e.Count == 1 &&
          !PatternState().FormatOnly) {
        if (Same(e.Start, c.AttemptStart)) return false;
        if (e.Start.Par == c.AttemptStart.Par + 1 && e.Start.Offset == 0 &&
            c.AttemptStart.Offset >= doc.ParLength(c.AttemptStart.Par))
          return false;
      }
      e.End = after;
      break;
    }
    case tkReference:
      if (!MatchReference(e, pos, inContext, c)) return false;
      break;
    case tkWordStart:
      if (!WordStartAt(doc, pos)) return false;
      e.End = pos;
      break;
    case tkWordEnd:
      if (!WordEndAt(doc, pos)) return false;
      e.End = pos;
      break;
    case tkParStart:
      if (pos.Offset != 0) return false;
      e.End = pos;
      break;
    default:
      return false;
  }
  ++e.Count;
  return true;
}

bool MatchSequence(TToken& e, const TDocPos& given, bool extend, bool inContext, int depth,
                   TContext& c) {
  TDoc& doc = *c.Doc;
  TDocPos pos = given;
  const TDocPos remembered = e.End;
  const int32_t n = e.ElementCount();
  const bool wasStarted = Started(e);
  int32_t i = 0;
  if (extend) {
    i = n - 1;
    while (i >= 0 && !CanRepeat(e.Element(i)) && !HasRepeatable(e.Element(i))) Reset(e.Element(i--));
  } else {
    if (wasStarted && depth == 1)
      for (auto& el : e.Elements) Save(*el, el->SavedA);
    for (auto& el : e.Elements) Reset(*el);
  }
  while (i >= 0 && i < n) {
    // Every turn of the loop counts, so that backtracking without matching still ends.
    if (++c.Steps > c.Budget) c.Exceeded = true;
    if (c.Exceeded) break;
    TToken& el = e.Element(i);
    const bool ctx = inContext || (depth == 0 && (i < e.FoundStart || (e.FoundEnd != kNoBar && i >= e.FoundEnd)));
    TDocPos p = Started(el) ? el.End : (i > 0 ? e.Element(i - 1).End : pos);
    // At the end of the story the element takes nothing more: satisfied, the next one is
    // tried; short of its minimum, earlier elements are backtracked as after any failure
    // (stopping the whole sequence here would miss matches that give back a repetition).
    bool atEnd = false;
    if (p.Offset >= doc.ParLength(p.Par)) {
      p = DocPosAt(p.Par + 1, 0);
      if (p.Par >= doc.ParCount() || p.Par > c.LastSearchable ||
          doc.StoryOfParagraph(p.Par) != c.AttemptStory) {
        if (std::max(el.Count, 0) >= el.Min) {
          if (el.Count < 0) {
            el.Start = el.End = i > 0 ? e.Element(i - 1).End : pos;
            el.Count = 0;
          }
          el.Done = 1;
          ++i;
          continue;
        }
        atEnd = true;
      }
    }
    if (c.Backward && !Before(p, c.Limit)) break;
    bool emptyAtEnd = false;
    if (!atEnd && CanRepeat(el)) {
      bool failed = true;
      if (!el.Backtracking || el.Count < el.Limit) {
        if (Match(el, p, false, ctx, depth + 1, c)) {
          failed = false;
          if ((!el.Backtracking && el.Count >= el.Min) || el.Count == el.Max) {
            bool empty = false;
            if (depth == 0 && i == n - 1) {
              empty = true;
              for (auto& x : e.Elements)
                if (!Same(x->Start, x->End)) empty = false;
            }
            if (!empty) {
              ++i;
              continue;
            }
            emptyAtEnd = true;
          } else {
            continue;
          }
        }
      }
      if (failed && el.Count >= el.Min) {
        el.Done = 1;
        ++i;
        continue;
      }
    }
    if (!atEnd && !emptyAtEnd && el.Kind == tkSequence && HasRepeatable(el)) {
      if (Match(el, p, true, ctx, depth + 1, c)) {
        ++i;
        continue;
      }
    }
    // Lazy first: the nearest earlier element that can take one more repetition.
    const int32_t k = std::min(i, n - 1);
    do {
      if (i >= 0 && i < n) {
        Save(e.Element(i), e.Element(i).SavedB);
        Reset(e.Element(i));
      }
      --i;
    } while (i >= 0 && !(e.Element(i).Backtracking == 0 && CanRepeat(e.Element(i))) &&
             !HasRepeatable(e.Element(i)));
    if (i >= 0) continue;
    // Greedy: the nearest element that gives back one repetition.
    for (int32_t j = k; j >= 0; --j) Restore(e.Element(j), e.Element(j).SavedB);
    for (int32_t j = k; j >= 0; --j) {
      TToken& x = e.Element(j);
      if (x.Backtracking && x.Count > x.Min) {
        const int32_t old = x.Count;
        const TDocPos oldStart = x.Start;
        Reset(x);
        x.Limit = old - 1;
        if (j == 0) pos = oldStart;
        i = j;
        break;
      }
      Reset(x);
    }
    if (i < 0) break;
  }
  const bool ok = !c.Exceeded && i >= n && n > 0 &&
                  (!extend || !Same(e.Element(n - 1).End, remembered));
  if (ok) {
    if (e.Count == 0) e.Start = e.Element(0).Start;
    e.End = e.Element(n - 1).End;
    if (!extend) ++e.Count;
    return true;
  }
  if (depth == 1 && wasStarted && !extend)
    for (auto& el : e.Elements) Restore(*el, el->SavedA);
  return false;
}

bool Match(TToken& e, TDocPos pos, bool extend, bool inContext, int depth, TContext& c) {
  if (++c.Steps > c.Budget) c.Exceeded = true;
  if (c.Exceeded) return false;
  ISearchHost& host = SearchHost();
  // The clock is read every 64 steps: a step takes well under a microsecond.
  if ((c.Steps & 63) == 1 && host.TickCount() - gLastPump >= 1000) {
    host.PumpMessages(*c.Doc);
    gLastPump = host.TickCount();
  }
  if (host.Cancelled()) return false;
  if (e.Count == -1) {
    e.Start = e.End = pos;
    e.Count = 0;
    return true;
  }
  if (pos.Par < 0 || pos.Par >= c.Doc->ParCount()) return false;
  if (e.Kind != tkSequence) return MatchLeaf(e, pos, inContext, c);
  return MatchSequence(e, pos, extend, inContext, depth, c);
}

void ResetTree(TToken& t) {
  Reset(t);
  for (auto& e : t.Elements) ResetTree(*e);
}

}  // namespace

uint32_t ISearchHost::TickCount() { return CurrentTickCount(); }
void ISearchHost::PumpMessages(TDoc& doc) {
  // No message loop below the window framework: the flag keeps the document still all the same.
  doc.PushFlagOn(120);
  doc.PopFlag();
}

bool ISearchHost::Cancelled() { return CommandManager().HasFlag(cmfCancelRequested); }

ISearchHost& SearchHost() { return gHost ? *gHost : gDefaultHost; }
ISearchHost* SetSearchHost(ISearchHost* host) {
  ISearchHost* old = gHost;
  gHost = host;
  return old;
}

void ClearFindFormat(TFindFormat& format) {
  format.Char.fill(kMixed);
  format.Par.fill(kMixed);
  format.StyleName.clear();
}

bool IsFindFormatEmpty(const TFindFormat& format) {
  for (int32_t v : format.Char)
    if (v != kMixed) return false;
  for (int32_t v : format.Par)
    if (v != kMixed) return false;
  return format.StyleName.empty();
}

bool MatchCharToToken(uint16_t code, char16_t ch, bool exact) {
  switch (code) {
    case pcAnyChar:
      return true;
    case pcAnyDigit:
      return ch >= u'0' && ch <= u'9';
    case pcAnyLetter:
      return IsCharAlphaW(ch);
    case pcAnyUpper:
      return IsCharUpperW(ch);
    case pcAnyLower:
      return IsCharLowerW(ch);
    default:
      break;
  }
  if (exact) return code == ch;
  const int a = ClassOf(code);
  if (a != 0 || ClassOf(ch) != 0) return a == ClassOf(ch);
  if (code == ch) return true;
  if (code < 32 || ch < 32) return false;
  if (code < 128 && ch < 128) {
    // Plain ASCII has no accents: only the two cases of a letter are equal.
    auto lower = [](uint32_t x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
    return lower(code) == lower(ch);
  }
  const char16_t x = static_cast<char16_t>(code);
  return CompareStringW(CompareLocale(), NORM_IGNORECASE | NORM_IGNORENONSPACE | SORT_STRINGSORT,
                        &x, 1, &ch, 1) == CSTR_EQUAL;
}

bool IsWordDelimiterAt(TDoc& doc, int32_t par, int32_t offset) {
  if (par < 0 || par >= doc.ParCount() || offset < 0 || offset >= doc.ParLength(par)) return true;
  const uint8_t code = CodeAt(doc, par, offset);
  if (code == pcUtf16) return !IsCharAlphaNumericW(PlainAt(doc, par, offset));
  // The separator table covers the position codes below 32 too (the non-breaking hyphen
  // separates words, the optional hyphen does not).
  if (CharClasses().WordSeparators[code]) return true;
  if (code < 32) return false;
  const char16_t c = PlainAt(doc, par, offset);
  return !IsCharAlphaNumericW(c) && ApostropheSeparatesWordsAt(doc, par, c, offset);
}

bool InSearchScope(const TDoc& doc, const TDocPos& pos) {
  return doc.SearchInScope == 0 || !doc.SearchScope ||
         DocPosInFragmentInclusive(pos, *doc.SearchScope);
}

bool FindNext(TDoc& doc, const TSearchOptions& options, const TDocPos& start,
              const TDocPos& limit, TFoundRange& found, int32_t progressBase, bool progress) {
  found = TFoundRange{};
  TToken& root = FindRoot();
  if (root.Elements.empty() || doc.ParCount() == 0) return false;
  TContext c;
  c.Doc = &doc;
  c.Root = &root;
  c.Exact = (options.Options & foExactMatch) != 0;
  c.Backward = (options.Options & foBackward) != 0;
  c.Limit = limit;
  c.MeasureUnit = options.MeasureUnit;
  c.LastSearchable = doc.GetBodyAndNotesRange().End.Par;
  if (const TFindFormat* f = options.Format) {
    c.Char = f->Char;
    for (int32_t v : c.Char) c.HasChar |= v != kMixed;
    c.Par = f->Par;
    c.Par[paStyle] = kMixed;
    if (!f->StyleName.empty())
      c.Par[paStyle] = doc.Styles ? doc.Styles->FindByAlias(f->StyleName) : -1;
    for (int32_t v : c.Par) c.HasPar |= v != kMixed;
  }
  TDocRange scope = doc.GetBodyAndNotesRange();
  if (doc.SearchInScope && doc.SearchScope && doc.SearchScope->Count() > 0)
    doc.SearchScope->GetBounds(scope);
  int64_t chars = 0;
  for (int32_t p = std::max(scope.Start.Par, 0); p <= scope.End.Par && p < doc.ParCount(); ++p)
    chars += doc.ParLength(p);
  c.Budget = std::max(options.MinSteps, chars * options.StepsPerChar);

  ISearchHost& host = SearchHost();
  TDocPos p = start;
  const int32_t last = std::min(scope.End.Par, doc.ParCount() - 1);
  while (true) {
    if (!c.Backward) {
      if (p.Par > last || host.Cancelled()) break;
    } else if (p.Par < scope.Start.Par || p.Par < 0) {
      break;
    }
    if (p.Par >= doc.ParCount()) break;
    ResetTree(root);
    c.AttemptStart = p;
    c.AttemptStory = doc.StoryOfParagraph(p.Par);
    if (p.Offset >= 0 && Match(root, p, false, false, 0, c) && InSearchScope(doc, root.Start) &&
        InSearchScope(doc, root.End)) {
      const int32_t n = root.ElementCount();
      TDocPos s = root.Start, e = root.End;
      if (root.FoundStart > 0)
        s = root.FoundStart >= n ? root.End : root.Element(root.FoundStart).Start;
      if (root.FoundEnd > 0) e = root.Element(root.FoundEnd - 1).End;
      if (PatternState().SkipOptionalHyphens) {
        while (Before(s, e) && s.Offset < doc.ParLength(s.Par) &&
               CodeAt(doc, s.Par, s.Offset) == pcOptHyphen)
          ++s.Offset;
        while (Before(s, e) && e.Offset > 0 && CodeAt(doc, e.Par, e.Offset - 1) == pcOptHyphen)
          --e.Offset;
        if (e.Offset == 0 && e.Par > s.Par) e = DocPosAt(e.Par - 1, doc.ParLength(e.Par - 1));
      }
      if (Before(s, e)) {
        found.Found = 1;
        found.Start = s;
        found.End = e;
        break;
      }
    }
    if (c.Exceeded) {
      found.TooComplex = 1;
      break;
    }
    if (!c.Backward) {
      if (p.Offset + 1 >= doc.ParLength(p.Par)) {
        p = DocPosAt(p.Par + 1, 0);
        host.SetProgress(p.Par - scope.Start.Par);
      } else {
        ++p.Offset;
      }
    } else if (p.Offset <= 0) {
      if (p.Par == 0) break;
      p = DocPosAt(p.Par - 1, doc.ParLength(p.Par - 1) - 1);
      if (progress) host.SetProgress(progressBase + scope.Start.Par - p.Par);
    } else {
      --p.Offset;
    }
  }
  if (found.Found) {
    doc.LastMatch.Start = root.Start;
    doc.LastMatch.End = root.End;
  }
  // The cancel request ends with the search it stopped.
  if (host.Cancelled()) CommandManager().RemoveFlags(cmfCancelRequested);
  return found.Found != 0;
}

}  // namespace qv
