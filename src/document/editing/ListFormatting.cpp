// Applying and removing lists, changing list definitions, and joining neighbouring lists.
#include "document/editing/ListFormatting.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "document/editing/EditServices.h"
#include "document/editing/FormatSteps.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/model/FieldResults.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/ServiceSlot.h"
#include "platform/locale/Collation.h"

namespace qv {

QV_SERVICE_SLOT(IListGallery*, ListGallery)

namespace {

// Returns a pooled fragment when it goes out of scope.
int32_t ListOf(const TParFormat& f) {
  // A mixed value counts as no list, so callers get 0 or the handle of a single list.
  return f[paList] == kMixed ? 0 : f[paList];
}

bool InAList(const TParFormat& f) {
  return ListOf(f) != 0;
}

int32_t LevelOf(const TParFormat& f) {
  return f[paListLevel] == kMixed ? 0 : f[paListLevel];
}

int32_t IndentOf(int32_t v) {
  return v == kMixed ? 0 : v;
}

// True when the style itself brings a list. Applying and removing lists pass over such paragraphs.
bool StyleLinksList(const TDoc& doc, int32_t style) {
  const TStyle* s = doc.Styles ? doc.Styles->Item(style) : nullptr;
  return s && s->HasList();
}

int32_t ListHandleOf(const TAutoList& list) {
  return static_cast<int32_t>(list.Handle());
}

TDocRange WholeParagraphs(const TDoc& doc, int32_t first, int32_t last) {
  TDocRange r;
  MakeDocRange(first, 0, last, doc.ParLength(last), r);
  return r;
}

// The paragraphs of a range, clamped to the document.
std::pair<int32_t, int32_t> ParagraphSpan(const TDoc& doc, const TDocRange& r) {
  // Needs at least one paragraph: with high at -1, std::clamp would get an upper bound below its
  // lower one, so the callers check ParCount first. Start and End may come in either order.
  const int32_t high = doc.ParCount() - 1;
  return {std::clamp(std::min(r.Start.Par, r.End.Par), 0, high),
          std::clamp(std::max(r.Start.Par, r.End.Par), 0, high)};
}

// The paragraph span of each range of the selected paragraphs (the caret's without a
// selection).
std::vector<std::pair<int32_t, int32_t>> SelectedParagraphSpans(const TDoc& doc) {
  std::vector<std::pair<int32_t, int32_t>> spans;
  if (doc.ParCount() == 0) return spans;
  TPooledFragment selected(GetSelectedParagraphs(doc));
  for (int32_t i = 0; i < selected->Count(); ++i)
    spans.push_back(ParagraphSpan(doc, selected->Range(i)));
  return spans;
}

// The story a worker searches around paragraph p: the header or footer being edited when p
// lies in it, else p's story.
std::pair<int32_t, int32_t> SearchStory(const TDoc& doc, int32_t p) {
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0 && p >= doc.EditedFirstPar &&
      p <= doc.EditedLastPar)
    return {doc.EditedFirstPar, std::min(doc.EditedLastPar, doc.ParCount() - 1)};
  const int32_t story = doc.StoryOfParagraph(p);
  return {doc.StoryFirstParagraph(story), std::min(doc.StoryLastParagraph(story), doc.ParCount() - 1)};
}

// The story of the caret, or the header or footer being edited.
std::pair<int32_t, int32_t> CaretStory(const TDoc& doc) {
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0)
    return {doc.EditedFirstPar, std::min(doc.EditedLastPar, doc.ParCount() - 1)};
  return SearchStory(doc, std::clamp(doc.Caret.Par, 0, doc.ParCount() - 1));
}

void KeepListCaretAndSelection(TDoc& doc) {
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = doc.Caret;
  post.Selection->Assign(*doc.Selection);
}

// Runs work with the document's selection set to the fragment and puts the selection back
// afterwards, also for the post-actions.
template <class Work>
void WithSelection(TDoc& doc, const TCompoundFragment& fragment, Work work) {
  // The list work copies the temporary selection into the post-actions through
  // KeepListCaretAndSelection, so both places have to be reset. The destructor does this even when
  // the work throws.
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  doc.Selection->Assign(fragment);
  struct TRestore {
    TDoc& Doc;
    TCompoundFragment& Saved;
    ~TRestore() {
      Doc.Selection->Assign(Saved);
      Doc.CurrentPostActions().Selection->Assign(Saved);
    }
  } restore{doc, saved};
  work();
}

// ---- Typed labels ----

bool IsBulletCharacter(TDoc& doc, int32_t p, char16_t c) {
  // The two dash codes lie below 32, so they have to be tested before the line that refuses such
  // codes.
  if (c == u'*' || c == u'-' || c == u'>' || c == 0x2014 || c == 0x2013 || c == pcEmDash ||
      c == pcEnDash)
    return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;
  if (c < 32) return false;
  // Any other character counts only in a symbol font, where an ordinary letter can show as a
  // bullet shape.
  const int32_t font = CharFormatAtOffset(doc, p, 0)[caFont];
  return font != kMixed && FontIndexInfo().CharSet(font) == kSymbolCharSet;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == pcTab;
}

// How many positions at the start of the paragraph are a label the user typed: a bullet
// with its blank, or a number label with its blank; 0 for none.
int32_t TypedLabelLength(TDoc& doc, int32_t p) {
  const int32_t text = doc.ParLength(p) - 1;  // positions before the terminator
  // A bullet label needs text behind it: "- item" gives 2, while a dash and a blank alone do not
  // pass here and go on to the number test.
  if (text >= 3 && IsBlank(doc.CharAt(p, 1)) && IsCharAlphaNumericW(doc.CharAt(p, 2)) &&
      IsBulletCharacter(doc, p, doc.CharAt(p, 0)))
    return 2;
  // The first blank ends the candidate label, which has at most 12 characters. For "1." and a tab,
  // k is 2 and the result is 3 if ParseTypedListLabel accepts the label. A paragraph that starts
  // with a blank, or has none within reach, gives 0.
  for (int32_t k = 0; k <= 12 && k < text; ++k) {
    const char16_t c = doc.CharAt(p, k);
    if (!IsBlank(c)) continue;
    if (k == 0) return 0;
    std::u16string label;
    for (int32_t i = 0; i < k; ++i) label.push_back(doc.CharAt(p, i));
    std::u16string levelText;
    std::vector<int32_t> formats;
    std::vector<int32_t> starts;
    return ParseTypedListLabel(label, levelText, formats, starts) ? k + 1 : 0;
  }
  return 0;
}

// Deletes a typed label at the start of the paragraph and moves the caret and the selection
// back with the text.
void RemoveTypedLabel(TDoc& doc, int32_t p) {
  const int32_t count = TypedLabelLength(doc, p);
  if (count == 0) return;
  const TDocPos start = DocPosAt(p, 0);
  // Read before the deletion and then moved by hand: with a label of 3 positions, offset 5 becomes
  // 2 and offset 1 becomes 0.
  TDocPos caret = doc.Caret;
  DeleteFragment(doc, nullptr, start, DocPosAt(p, count), 0);
  if (caret.Par == p) caret.Offset = std::max(0, caret.Offset - count);
  doc.Caret = caret;
  doc.Selection->ShiftForInsertDelete(start, count, 0);
  if (IEditView* view = EditView()) view->RecomputeFormats(doc);
  KeepListCaretAndSelection(doc);
}

// The indents a group of level `level` takes from the list: those of the paragraphs of the
// caret's story already in the list at that level when they all agree, else the level's own.
std::pair<int32_t, int32_t> ListIndents(const TDoc& doc, const TAutoList& list, int32_t level) {
  const auto [first, last] = CaretStory(doc);
  const int32_t handle = ListHandleOf(list);
  bool found = false;
  bool agree = true;
  int32_t fi = 0;
  int32_t li = 0;
  // In a simple list the members are compared whatever their level. One member that differs ends
  // the search, and the definition's indents are used.
  for (int32_t p = first; p <= last && agree; ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    if (ListOf(f) != handle || (!list.IsSimple() && LevelOf(f) != level)) continue;
    if (!found) {
      fi = f[paFirstIndent];
      li = f[paLeftIndent];
      found = true;
    } else if (f[paFirstIndent] != fi || f[paLeftIndent] != li) {
      agree = false;
    }
  }
  if (found && agree) return {fi, li};
  const TParFormat& own = list.Levels[static_cast<size_t>(list.UsedLevel(level))].ParFormat;
  return {own[paFirstIndent], own[paLeftIndent]};
}

// Outline lists: two to eight distinct indents among the selected paragraphs outside lists
// become levels 0, 1, ... in increasing order.
void AssignAutomaticLevels(TDoc& doc, const std::vector<std::pair<int32_t, int32_t>>& spans) {
  std::vector<int32_t> pars;
  std::set<int64_t> values;
  const auto value = [&](int32_t p) {
    const TParFormat& f = doc.Par(p)->Format;
    // The sum is where the first line starts, so a hanging indent is ranked by its visible start.
    // It is taken in 64 bits so that it cannot overflow.
    return int64_t{IndentOf(f[paFirstIndent])} + IndentOf(f[paLeftIndent]);
  };
  for (const auto& [first, last] : spans)
    for (int32_t p = first; p <= last; ++p) {
      const TParFormat& f = doc.Par(p)->Format;
      if (InAList(f) || StyleLinksList(doc, f[paStyle])) continue;
      pars.push_back(p);
      values.insert(value(p));
    }
  // A single indent gives no ranking and more than eight are not mapped, so in both cases the
  // levels stay as they are.
  if (values.size() < 2 || values.size() > 8) return;
  const std::vector<int64_t> sorted(values.begin(), values.end());
  for (int32_t p : pars) {
    // The rank among the sorted sums is the level: sums of 0, 720, 360 and 720 give the levels 0,
    // 2, 1 and 2.
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value(p));
    // Only the level is set; the attributes left mixed ask for no change.
    TParFormat request = MixedParFormat();
    request[paListLevel] = static_cast<int32_t>(at - sorted.begin());
    const TDocRange r = WholeParagraphs(doc, p, p);
    FormatParagraphs(doc, nullptr, &r, request);
  }
}

}  // namespace

// Gives one range per paragraph, in document order, in a pooled fragment that the caller has to
// give back; FormatList does so with a TPooledFragment. Without a hit the fragment stays as
// GetFragment returned it, which FormatList recognises by IsCaretOnly.
TCompoundFragment* GetListParagraphs(const TDoc& doc, const TAutoList& list, int32_t selector) {
  TCompoundFragment* f = GetFragment();
  // Headers and footers are the last story, so this one border separates them from all the others.
  const int32_t headers = doc.StoryFirstParagraph(stHeadersFooters);
  int32_t first = 0;
  int32_t last = doc.ParCount() - 1;
  if (selector == kListStoryHeaders) first = headers;
  if (selector == kListStoriesOutsideHeaders) last = std::min(last, headers - 1);
  const int32_t handle = ListHandleOf(list);
  bool any = false;
  for (int32_t p = first; p <= last; ++p) {
    if (ListOf(doc.Par(p)->Format) != handle) continue;
    const TDocRange r = WholeParagraphs(doc, p, p);
    if (any) {
      f->Insert(f->Count(), r);
    } else {
      // The fragment already has one range. The first hit overwrites it, since inserting would
      // leave that range in the result.
      f->Range(0) = r;
      any = true;
    }
  }
  return f;
}

// Splits each selected span into groups that can share one request; for each group it takes the
// indents, removes typed labels and then formats. Paragraphs whose style links a list are passed
// over. FormatList and MergePendingLists reuse it by setting the selection for the time of the
// call.
void ApplyListFormat(TDoc& doc, TAutoList& list) {
  const std::vector<std::pair<int32_t, int32_t>> spans = SelectedParagraphSpans(doc);
  if (spans.empty()) return;
  // 1.
  bool allEmpty = true;
  for (const auto& [first, last] : spans)
    for (int32_t p = first; p <= last && allEmpty; ++p) allEmpty = doc.ParLength(p) <= 1;
  // 2.
  if (!list.IsSimple()) AssignAutomaticLevels(doc, spans);
  // 3. Ranges last first; groups of one style, one content condition and (outline) one level.
  const auto counts = [&](int32_t p) {
    // An empty paragraph among others is left out, unless it is already in a list. When the whole
    // selection is empty all of it counts, so a list can be started on a blank line.
    const TParFormat& f = doc.Par(p)->Format;
    return doc.ParLength(p) > 1 || allEmpty || InAList(f);
  };
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    const auto [first, last] = *span;
    int32_t p = first;
    while (p <= last) {
      const TParFormat& f = doc.Par(p)->Format;
      if (!counts(p) || StyleLinksList(doc, f[paStyle])) {
        ++p;
        continue;
      }
      const int32_t style = f[paStyle];
      const int32_t level = LevelOf(f);
      int32_t end = p + 1;
      // Paragraphs 3 to 8 in style A, except 6 in style B, make the groups 3-5, 6 and 7-8. An
      // empty paragraph that does not count also ends a group.
      while (end <= last) {
        const TParFormat& g = doc.Par(end)->Format;
        if (g[paStyle] != style || !counts(end) || (!list.IsSimple() && LevelOf(g) != level)) break;
        ++end;
      }
      // 4.
      const auto [firstIndent, leftIndent] = ListIndents(doc, list, level);
      // Groups formatted earlier in this call are already members of the list, so their indents
      // can have decided what ListIndents returned for this one.
      TParFormat request = MixedParFormat();
      request[paList] = ListHandleOf(list);
      request[paFirstIndent] = firstIndent;
      request[paLeftIndent] = leftIndent;
      // 5.
      for (int32_t q = p; q < end; ++q) RemoveTypedLabel(doc, q);
      // 6.
      const TDocRange r = WholeParagraphs(doc, p, end - 1);
      // The typed labels are gone by now, so the range was measured on the shortened text and the
      // list's label does not stand beside a typed one.
      FormatParagraphs(doc, nullptr, &r, request);
      p = end;
    }
  }
  KeepListCaretAndSelection(doc);
}

// Takes the selected paragraphs out of their lists, in groups of one list and one style, and gives
// each group the indents of a comparable paragraph outside lists. Paragraphs that get their list
// from their style are passed over.
void RemoveListFromSelection(TDoc& doc) {
  const std::vector<std::pair<int32_t, int32_t>> spans = SelectedParagraphSpans(doc);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    const auto [first, last] = *span;
    int32_t p = first;
    while (p <= last) {
      const TParFormat f = doc.Par(p)->Format;
      if (!InAList(f) || StyleLinksList(doc, f[paStyle])) {
        ++p;
        continue;
      }
      const int32_t style = f[paStyle];
      int32_t end = p + 1;
      while (end <= last && ListOf(doc.Par(end)->Format) == ListOf(f) &&
             doc.Par(end)->Format[paStyle] == style)
        ++end;
      // The indents to return to. The search stays in the group's story (the caret's, or the
      // header or footer being edited, when the group lies there).
      const auto [storyFirst, storyLast] = SearchStory(doc, p);
      // A model for the indents must have the group's style and lie outside lists.
      const auto plain = [&](int32_t q) {
        const TParFormat& g = doc.Par(q)->Format;
        return !InAList(g) && g[paStyle] == style;
      };
      // The nearest plain paragraph above is the first choice, but one right below the group beats
      // one farther up. For a group 5-7 with plain paragraphs 2 and 8, 8 is taken; with 4 and 8,
      // it is 4. Paragraphs farther below are tried only when there is none above.
      int32_t source = -1;
      for (int32_t q = p - 1; q >= storyFirst; --q)
        if (plain(q)) {
          source = q;
          break;
        }
      if (source >= 0 && source != p - 1 && end <= storyLast && plain(end)) source = end;
      if (source < 0)
        for (int32_t q = end; q <= storyLast; ++q)
          if (plain(q)) {
            source = q;
            break;
          }
      TParFormat request = MixedParFormat();
      request[paList] = 0;
      request[paListLevel] = 0;
      // With dfListDelete set, only the list and level are cleared; the request leaves the indents
      // alone.
      if (!doc.Flag(dfListDelete)) {
        if (source >= 0) {
          request[paFirstIndent] = doc.Par(source)->Format[paFirstIndent];
          request[paLeftIndent] = doc.Par(source)->Format[paLeftIndent];
        } else {
          // Without a model paragraph the group gets the style's indents, resolved on top of the
          // default paragraph format.
          TParFormat resolved = DefaultParFormat();
          if (const TStyle* s = doc.Styles ? doc.Styles->Item(style) : nullptr)
            ResolveStyleFormats(*s, nullptr, &resolved, 0);
          request[paFirstIndent] = resolved[paFirstIndent];
          request[paLeftIndent] = resolved[paLeftIndent];
        }
      }
      const TDocRange r = WholeParagraphs(doc, p, end - 1);
      FormatParagraphs(doc, nullptr, &r, request);
      p = end;
    }
  }
  KeepListCaretAndSelection(doc);
}

// Changes the definition and then brings the member paragraphs into line in two passes. The second
// pass is needed because ListIndents prefers indents the members already agree on, which can still
// be the old ones, so new level indents might not arrive through ApplyListFormat alone.
void FormatList(TDoc& doc, TAutoList& list, const TAutoList& definition) {
  // 1.
  TAutoList old;
  // Copied first, because the step changes the list itself and the comparison at the end needs the
  // old indents and kind.
  old.Assign(list);
  auto step = std::make_unique<TFormatAutoListOperation>(doc);
  step->List = &list;
  step->Stored.Assign(definition);
  RecordStep(doc, std::move(step));
  // 2.
  TPooledFragment pars(GetListParagraphs(doc, list, kListAllStories));
  // For a list without paragraphs the work ends with the changed definition.
  if (pars->IsCaretOnly()) return;
  WithSelection(doc, *pars, [&] { ApplyListFormat(doc, list); });
  // 3.
  const bool kindChanged = old.IsSimple() != list.IsSimple();
  const int32_t levels = list.IsSimple() ? 1 : kListLevelCount;
  for (int32_t level = 0; level < levels; ++level) {
    const TParFormat& now = list.Levels[static_cast<size_t>(level)].ParFormat;
    const TParFormat& before = old.Levels[static_cast<size_t>(level)].ParFormat;
    // A level with unchanged indents is skipped: if only level 2 got a new left indent, only
    // paragraphs of level 2 are formatted here. After a change between simple and outline no level
    // is skipped.
    if (!kindChanged && now[paFirstIndent] == before[paFirstIndent] &&
        now[paLeftIndent] == before[paLeftIndent])
      continue;
    const TParFormat request = now;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      const TParFormat& f = doc.Par(p)->Format;
      if (ListOf(f) != ListHandleOf(list) || (!list.IsSimple() && LevelOf(f) != level)) continue;
      const TDocRange r = WholeParagraphs(doc, p, p);
      FormatParagraphs(doc, nullptr, &r, request);
    }
  }
}

// ---- Neighbouring lists ----

namespace {

bool ListUsedByAnyStyle(const TDoc& doc, const TAutoList& list) {
  if (!doc.Styles) return false;
  for (int32_t i = 0; i < doc.Styles->Count(); ++i)
    if ((*doc.Styles)[i].ParDiff[paList] == ListHandleOf(list)) return true;
  return false;
}

// Half to even.
int32_t RoundedQuotient(int64_t num, int64_t den) {
  // Expects num not negative and den positive. 7/2 has the quotient 3 and an exact half, so the
  // odd 3 goes up to 4; 5/2 stays at 2.
  int64_t q = num / den;
  const int64_t twice = 2 * (num % den);
  if (twice > den || (twice == den && (q & 1) != 0)) ++q;
  return static_cast<int32_t>(q);
}

// M's paragraphs lie close enough to the fragment's ranges (paragraph spans).
bool CloseEnough(const TDoc& doc, const TAutoList& m,
                 const std::vector<std::pair<int32_t, int32_t>>& spans) {
  std::vector<int32_t> pars;
  const int32_t headers = doc.StoryFirstParagraph(stHeadersFooters);
  for (int32_t p = 0; p < std::min(headers, doc.ParCount()); ++p)
    if (ListOf(doc.Par(p)->Format) == ListHandleOf(m)) pars.push_back(p);
  if (pars.empty()) return false;
  const auto within = [&](int32_t distance) {
    for (int32_t p : pars)
      for (const auto& [first, last] : spans)
        if (std::abs(p - first) <= distance || std::abs(p - last) <= distance) return true;
    return false;
  };
  for (int32_t p : pars)
    for (const auto& [first, last] : spans)
      if (p >= first - 1 && p <= last + 1) return true;
  // A single paragraph may lie up to 10 paragraphs from the first or last paragraph of a span.
  if (pars.size() == 1) return within(10);
  bool contiguous = true;
  for (size_t i = 1; i < pars.size(); ++i) contiguous = contiguous && pars[i] - pars[i - 1] <= 1;
  // An unbroken block that neither touches nor overlaps a span is refused, however near it is.
  if (contiguous) return false;
  // Twice the average gap: paragraphs 10, 14 and 20 give 2 * 10 / 2 = 10, so the edge of a span
  // may lie up to 10 paragraphs from one of them. A widely spread list thus reaches farther than a
  // dense one.
  const int32_t t = RoundedQuotient(2 * int64_t{pars.back() - pars.front()},
                                    static_cast<int64_t>(pars.size() - 1));
  return within(t);
}

}  // namespace

// Searches outwards from the last span only, first up and then down to the borders of its story,
// and returns the first list that passes, or null. A candidate must have an equal definition, be
// linked to no style and not be in skip.
TAutoList* FindAdjacentMatchingList(TDoc& doc, const TAutoList& list,
                                    const TCompoundFragment* fragment,
                                    const std::vector<const TAutoList*>* skip) {
  if (doc.ParCount() == 0) return nullptr;
  // 1. Whole paragraphs.
  std::vector<std::pair<int32_t, int32_t>> spans;
  if (!fragment || fragment->IsCaretOnly()) {
    spans = SelectedParagraphSpans(doc);
  } else {
    for (int32_t i = 0; i < fragment->Count(); ++i)
      spans.push_back(ParagraphSpan(doc, fragment->Range(i)));
    // Sorted so that back() is the span that starts farthest down.
    std::sort(spans.begin(), spans.end());
  }
  if (spans.empty()) return nullptr;
  const auto [lastFirst, lastLast] = spans.back();
  const auto [storyFirst, storyLast] = SearchStory(doc, lastFirst);
  const bool inHeaders = doc.StoryOfParagraph(lastFirst) == stHeadersFooters;
  const auto inside = [&](int32_t p) {
    for (const auto& [first, last] : spans)
      if (p >= first && p <= last) return true;
    return false;
  };
  // 3. The verdict per list, once.
  std::map<const TAutoList*, bool> verdicts;
  const auto matches = [&](TAutoList* m) {
    // Neighbouring paragraphs often share a list and a verdict may scan many paragraphs, so it is
    // kept for the next one.
    const auto known = verdicts.find(m);
    if (known != verdicts.end()) return known->second;
    bool ok = !(skip && std::find(skip->begin(), skip->end(), m) != skip->end()) &&
              ListDefinitionsEqual(*m, list, 0) && !ListUsedByAnyStyle(doc, *m);
    // The distance test is left out in headers and footers and for lists without a numbered level;
    // these match anywhere in the searched story.
    if (ok && !ListWithoutNumberedLevel(*m) && !inHeaders) ok = CloseEnough(doc, *m, spans);
    verdicts[m] = ok;
    return ok;
  };
  const auto listAt = [&](int32_t p) -> TAutoList* {
    const int32_t h = ListOf(doc.Par(p)->Format);
    return h ? HandleTo<TAutoList>(static_cast<uint32_t>(h)) : nullptr;
  };
  // 2.
  for (int32_t p = lastFirst - 1; p >= storyFirst; --p) {
    if (inside(p)) continue;
    TAutoList* m = listAt(p);
    if (m && matches(m)) return m;
  }
  for (int32_t p = lastLast + 1; p <= storyLast; ++p) {
    if (inside(p)) continue;
    TAutoList* m = listAt(p);
    if (m && matches(m)) return m;
  }
  return nullptr;
}

void MergePendingLists(TDoc& doc) {
  if (doc.PendingLists.Count() == 0) return;
  int32_t first = 0;
  int32_t last = doc.MainLastParagraph();
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0) {
    first = doc.EditedFirstPar;
    last = doc.EditedLastPar;
  }
  last = std::min(last, doc.ParCount() - 1);
  std::vector<const TAutoList*> pending;
  for (int32_t i = 0; i < doc.PendingLists.Count(); ++i)
    pending.push_back(doc.PendingLists.GetAs<TAutoList>(i));
  struct TJoin {
    std::unique_ptr<TCompoundFragment> Pars;
    TAutoList* Neighbour;
  };
  // All neighbours are found before a list is applied, because applying changes the paragraph
  // formats that the searches read.
  std::vector<TJoin> joins;
  for (const TAutoList* list : pending) {
    if (!list) continue;
    auto pars = std::make_unique<TCompoundFragment>();
    bool any = false;
    for (int32_t p = first; p <= last; ++p) {
      if (ListOf(doc.Par(p)->Format) != ListHandleOf(*list)) continue;
      const TDocRange r = WholeParagraphs(doc, p, p);
      if (any) {
        pars->Insert(pars->Count(), r);
      } else {
        pars->Range(0) = r;
        any = true;
      }
    }
    // The pending lists are also the ones to skip, so a new list joins neither itself nor another
    // new one.
    TAutoList* neighbour = FindAdjacentMatchingList(doc, *list, any ? pars.get() : nullptr, &pending);
    if (neighbour && any) joins.push_back({std::move(pars), neighbour});
  }
  for (TJoin& join : joins)
    WithSelection(doc, *join.Pars, [&] { ApplyListFormat(doc, *join.Neighbour); });
  doc.PendingLists.Clear();
}

// Gives the caller a copy of the gallery's first outline list whose levels are all bullets, or all
// something else when bullets is false. The result is null without a gallery, a gallery document
// or a match. The copy is not added to doc.Lists here.
std::unique_ptr<TAutoList> LoadGalleryList(TDoc& doc, bool bullets) {
  IListGallery* gallery = ListGallery();
  if (!gallery) return nullptr;
  std::unique_ptr<TDoc> source = gallery->LoadGalleryDocument();
  if (!source) return nullptr;
  for (int32_t i = 0; i < source->Lists.Count(); ++i) {
    const TAutoList* list = source->Lists.GetAs<TAutoList>(i);
    if (!list || list->IsSimple()) continue;
    bool all = true;
    for (int32_t level = 0; level < kListLevelCount && all; ++level)
      all = list->LevelIsBullet(level) == bullets;
    if (!all) continue;
    auto copy = std::make_unique<TAutoList>();
    // The gallery document is freed on return, so the list has to be handed out as a copy made for
    // the target document.
    copy->AssignToDocument(*list, doc);
    return copy;
  }
  return nullptr;
}

}  // namespace qv
