// Page settings, paragraph steps and styles.
#include "document/editing/PageStyles.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "foundation/MessageBoxes.h"
#include "document/editing/Formatting.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"

namespace qv {

// An explicit range wins over the fragment, and the fragment over the document's selection. The
// result is a list of copies, so workers can go on looping over it while their edits change the
// selection. A fragment that is only a caret at the very start of the document counts as no
// selection.
std::vector<TDocRange> WorkerRanges(TDoc& doc, const TCompoundFragment* fragment,
                                    const TDocRange* range) {
  std::vector<TDocRange> ranges;
  if (range) {
    ranges.push_back(*range);
    return ranges;
  }
  TCompoundFragment copy;
  copy.Assign(fragment ? *fragment : *doc.Selection);
  copy.Normalize();
  // No selection: the empty range at the caret.
  if (copy.IsCaretOnly() && SameDocPos(copy.Range(0).Start, TDocPos{})) {
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
    return ranges;
  }
  for (int32_t i = 0; i < copy.Count(); ++i) ranges.push_back(copy.Range(i));
  return ranges;
}

namespace {

// kMixed marks a value that is not set, or that differs within a selection. In a request it means
// that the attribute is left alone.
bool IsSet(int32_t v) {
  return v != kMixed;
}

// The paragraphs of a range, within the document.
void RangeParagraphs(const TDoc& doc, const TDocRange& range, int32_t& first, int32_t& last) {
  // The two ends may come in either order. The document must have at least one paragraph, because
  // the upper limit of the clamp may not be below 0.
  first = std::clamp(std::min(range.Start.Par, range.End.Par), 0, doc.ParCount() - 1);
  last = std::clamp(std::max(range.Start.Par, range.End.Par), 0, doc.ParCount() - 1);
}

TDocRange ParagraphsRange(const TDoc& doc, int32_t first, int32_t last) {
  TDocRange r;
  // Length() counts the terminator, so the range covers the last paragraph completely.
  MakeDocRange(first, 0, last, doc.Par(last)->Length(), r);
  return r;
}

}  // namespace

// ---- Page settings ----

void ChangePageSettings(TDoc& doc, const TPageSetup& request, int32_t firstPar, int32_t lastPar) {
  // 1. Which value changes.
  const bool left = IsSet(request.MarginLeft);
  // The first value set in this order decides the mode, so a call changes a single value unless
  // all four margins are given. With left and right set but top unset, only the left margin is
  // taken.
  int32_t mode;
  if (left) {
    mode = IsSet(request.MarginRight) && IsSet(request.MarginTop) && IsSet(request.MarginBottom)
               ? ppWholeSetup
               : ppLeftMargin;
  } else if (IsSet(request.MarginRight)) {
    mode = ppRightMargin;
  } else if (IsSet(request.MarginTop)) {
    mode = ppTopMargin;
  } else if (IsSet(request.MarginBottom)) {
    mode = ppBottomMargin;
  } else if (IsSet(request.HeaderDistance)) {
    mode = ppHeaderDistance;
  } else if (IsSet(request.FooterDistance)) {
    mode = ppFooterDistance;
  } else {
    // With no value set the mode is orientation, and each record below stays equal to the
    // section's own setup.
    mode = ppOrientation;
  }
  // 2. One record per section, limited by the section's own page.
  auto step = std::make_unique<TChangePageParamsOperation>(doc);
  MakeDocRange(firstPar, 0, lastPar, 0, step->Range);
  step->Mode = mode;
  // Exactly one record is pushed per section, also when the mode changes nothing in it, so the
  // records keep the order of the sections.
  for (TSection* section : SectionsOfRange(doc, step->Range)) {
    const TPageSetup& own = section->PageSetup;
    TPageSetup record = own;
    // Header and footer distances may take at most 40 percent of the page height: 6336 on a page
    // 15840 high. The product is formed in 64 bits so that it cannot overflow.
    const int32_t distanceLimit = static_cast<int32_t>(int64_t{own.PageHeight} * 40 / 100);
    switch (mode) {
      case ppLeftMargin:
        // At least 180 twips stay between the two margins. On a page 12240 wide with a right
        // margin of 1440, the left margin ends at 10620 at most.
        record.MarginLeft = std::min(request.MarginLeft, own.PageWidth - own.MarginRight - 180);
        break;
      case ppRightMargin:
        record.MarginRight = std::min(request.MarginRight, own.PageWidth - own.MarginLeft - 180);
        break;
      case ppTopMargin:
        record.MarginTop = std::min(request.MarginTop, own.PageHeight - own.MarginBottom - 180);
        break;
      case ppBottomMargin:
        record.MarginBottom = std::min(request.MarginBottom, own.PageHeight - own.MarginTop - 180);
        break;
      case ppHeaderDistance:
        record.HeaderDistance = std::min(distanceLimit, request.HeaderDistance);
        break;
      case ppFooterDistance:
        record.FooterDistance = std::min(distanceLimit, request.FooterDistance);
        break;
      case ppWholeSetup: {
        // Values the request leaves unset stay the section's; the result is brought within
        // the page's limits.
        record = request;
        // The four margins need no filling, because this mode is chosen only when all of them are
        // set.
        const auto fill = [](int32_t& v, int32_t own) {
          if (v == kMixed) v = own;
        };
        fill(record.PageWidth, own.PageWidth);
        fill(record.PageHeight, own.PageHeight);
        fill(record.HeaderDistance, own.HeaderDistance);
        fill(record.FooterDistance, own.FooterDistance);
        ClampPageSetup(record);
        break;
      }
      default:
        break;
    }
    if (mode >= ppLeftMargin && mode <= ppFooterDistance) {
      // On a very small page the limit itself can be negative: a width of 1500 with a right margin
      // of 1440 gives -120, which becomes 0 here.
      int32_t& v = PageSetupValue(record, mode);
      v = std::max(0, v);
    }
    step->PageSetups.push_back(record);
  }
  // 3.
  RecordStep(doc, std::move(step));
  // Tells the pass after the edit to leave the caret where it was.
  doc.CurrentPostActions().Caret = doc.Caret;
}

// ---- Paragraph steps ----

namespace {

// The value a step kind works on, for grouping paragraphs.
std::pair<int32_t, int32_t> StepValue(const TParFormat& f, uint8_t kind) {
  // Kinds 0 and 1 step the indents, 2 and 3 the space before, 4 and 5 the space after, 6 and 7 the
  // list level. Paragraphs with an equal pair can share one request, since StepGroup computes it
  // from the first paragraph of the group alone.
  switch (kind) {
    case 0:
    case 1:
      return {f[paLeftIndent], f[paFirstIndent]};
    case 2:
    case 3:
      return {f[paSpaceBefore], 0};
    case 4:
    case 5:
      return {f[paSpaceAfter], 0};
    default:
      return {f[paList], f[paListLevel]};
  }
}

int32_t SpaceDown(int32_t v) {
  // The value -20 is a special case and drops straight to 0. Other values lose 60 and stop at 0,
  // so 100 becomes 40 and 40 becomes 0.
  if (v == -20) return 0;
  return std::max(0, v - 60);
}

int32_t SpaceUp(int32_t v, int32_t pageHeight) {
  // From -20 the space jumps to 340. Otherwise it grows by 60 up to 40 percent of the page height:
  // with a height of 15840, 6300 becomes 6336 and not 6360.
  if (v == -20) return 340;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{v} + 60, int64_t{pageHeight} * 4 / 10));
}

// Every paragraph of the document that uses the list at the level has these indents.
bool CommonListIndents(const TDoc& doc, int32_t list, int32_t level, int32_t& first,
                       int32_t& left) {
  // False when no paragraph uses the list at the level or when two of them differ. After a
  // mismatch the outputs still hold the first paragraph's indents, so they count only when the
  // result is true.
  bool found = false;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    // An unset level is read as level 0, as StepGroup does too.
    const int32_t l = f[paListLevel] == kMixed ? 0 : f[paListLevel];
    if (f[paList] != list || l != level) continue;
    if (!found) {
      first = f[paFirstIndent];
      left = f[paLeftIndent];
      found = true;
    } else if (first != f[paFirstIndent] || left != f[paLeftIndent]) {
      return false;
    }
  }
  return found;
}

// Builds one request for a run of paragraphs that agree in the stepped value, and sends it as a
// single paragraph format. The list kinds can end earlier, when there is no list, no further
// level, or a style takes over.
void StepGroup(TDoc& doc, int32_t first, int32_t last, uint8_t kind, int32_t step) {
  const TParFormat& f = doc.Par(first)->Format;
  // Starts with every attribute unset, so only those filled in below reach the paragraphs.
  TParFormat request = MixedParFormat();
  const TSection* section = doc.PageSetupSectionOf(first);
  TPageSetup setup;
  if (section) {
    setup = section->PageSetup;
  } else {
    // Without a section the default page supplies the width and height used as limits.
    InitPageSetup(setup);
  }
  const int32_t textWidth = std::max(0, setup.PageWidth - setup.MarginLeft - setup.MarginRight);
  // Copied before any edit, because f refers to the live paragraph and FormatList below can change
  // it.
  const int32_t l = IsSet(f[paLeftIndent]) ? f[paLeftIndent] : 0;
  const int32_t fi = IsSet(f[paFirstIndent]) ? f[paFirstIndent] : 0;
  const TDocRange range = ParagraphsRange(doc, first, last);
  switch (kind) {
    case 0: {
      // The first line never starts left of 0.
      const int32_t lower = fi < 0 ? -fi : 0;
      // Moves the whole paragraph, first line included. With a first indent of -360 the lower
      // limit is 360, so a left indent of 720 stepped by -720 ends at 360. The lower limit is
      // applied last and wins over the text width.
      const int64_t wanted = std::min<int64_t>(int64_t{l} + step, textWidth);
      request[paLeftIndent] = static_cast<int32_t>(std::max<int64_t>(wanted, lower));
      request[paFirstIndent] = fi;
      break;
    }
    case 1: {
      const int32_t left =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{l} + step, 0, textWidth));
      request[paLeftIndent] = left;
      // Only the left indent moves; the first line keeps its place on the page, which is l + fi.
      // With l 720, fi 0 and a step of 360, the left indent becomes 1080 and the first indent
      // -360.
      request[paFirstIndent] = l + fi - left;
      break;
    }
    case 2:
      request[paSpaceBefore] = SpaceDown(IsSet(f[paSpaceBefore]) ? f[paSpaceBefore] : 0);
      break;
    case 3:
      request[paSpaceBefore] =
          SpaceUp(IsSet(f[paSpaceBefore]) ? f[paSpaceBefore] : 0, setup.PageHeight);
      break;
    case 4:
      request[paSpaceAfter] = SpaceDown(IsSet(f[paSpaceAfter]) ? f[paSpaceAfter] : 0);
      break;
    case 5:
      request[paSpaceAfter] =
          SpaceUp(IsSet(f[paSpaceAfter]) ? f[paSpaceAfter] : 0, setup.PageHeight);
      break;
    case 6:
    case 7: {
      const int32_t listHandle = f[paList];
      TAutoList* list =
          IsSet(listHandle) ? HandleTo<TAutoList>(static_cast<uint32_t>(listHandle)) : nullptr;
      if (!list) return;
      const int32_t level = IsSet(f[paListLevel]) ? f[paListLevel] : 0;
      // Nothing lies above level 0 or below the last level, so the step ends without an edit.
      if ((kind == 6 && level <= 0) || (kind == 7 && level >= kListLevelCount - 1)) return;
      const int32_t newLevel = kind == 6 ? level - 1 : level + 1;
      // A style that links the list: the style of the neighbouring level takes over.
      const int32_t styleIndex = f[paStyle];
      TStyleList* styles = doc.Styles;
      const TStyle* style = styles ? styles->Item(styleIndex) : nullptr;
      if (style && style->HasList()) {
        // The style decides the level of these paragraphs, so setting the attribute directly is no
        // way to move them. If no style links the list at the new level, nothing changes.
        const int32_t other = styles->FindByList(listHandle, newLevel);
        if (other >= 0) ApplyStyle(doc, nullptr, &range, other, true);
        return;
      }
      // A simple list uses level 0 only: demoted, it becomes the gallery's outline list with
      // its own level 0 and the group's indents stepped by 360 twips a level.
      if (list->IsSimple()) {
        // Reached when a paragraph of a simple list stores level 1 and is promoted; it would end
        // at 0, the level the list uses already.
        if (newLevel <= 0) return;
        // The gallery list is of the same kind, bullets or numbers, as the simple one. Without a
        // gallery there is no outline list and the paragraphs keep their level.
        std::unique_ptr<TAutoList> outline = LoadGalleryList(doc, list->LevelIsBullet(0));
        if (!outline) return;
        outline->Levels[0] = list->Levels[0];
        for (int32_t i = 0; i < kListLevelCount; ++i) {
          TParFormat& levelFormat = outline->Levels[static_cast<size_t>(i)].ParFormat;
          levelFormat[paFirstIndent] = fi;
          // With a left indent of 720, level 0 gets 720, level 1 gets 1080 and level 8 gets 3600.
          // The sum is formed in 64 bits and then limited to what the attribute can hold.
          levelFormat[paLeftIndent] =
              static_cast<int32_t>(std::clamp<int64_t>(int64_t{l} + 360 * i, INT32_MIN + 1, INT32_MAX));
        }
        // The list object takes the new contents and keeps its handle, so list->Levels below
        // already shows the outline levels.
        FormatList(doc, *list, *outline);
      }
      request[paListLevel] = newLevel;
      // The new level's format fills what the request leaves open; paListLevel is set before this
      // and so keeps its value.
      FillUnsetParFormat(request, list->Levels[static_cast<size_t>(newLevel)].ParFormat);
      int32_t commonFirst = 0;
      int32_t commonLeft = 0;
      // Indents that the paragraphs already at this level share are preferred to the definition's,
      // so the moved ones line up with them.
      if (CommonListIndents(doc, listHandle, newLevel, commonFirst, commonLeft)) {
        request[paFirstIndent] = commonFirst;
        request[paLeftIndent] = commonLeft;
      }
      // The fill may have brought in values for these three. They are unset again, so the step
      // cannot change the list, the style or the table nesting.
      request[paList] = kMixed;
      request[paStyle] = kMixed;
      request[paTableNesting] = kMixed;
      break;
    }
    default:
      return;
  }
  FormatParagraphs(doc, nullptr, &range, request);
}

}  // namespace

// Splits each range into groups and steps each group by itself, so that paragraphs with different
// indents or spacing keep their differences.
void StepParagraphFormat(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                         uint8_t kind, int32_t step) {
  if (kind > 7) return;
  for (const TDocRange& r : WorkerRanges(doc, fragment, range)) {
    int32_t first = 0;
    int32_t last = 0;
    RangeParagraphs(doc, r, first, last);
    int32_t groupStart = first;
    // Runs one past the last paragraph, so that the final group is closed by the same code as the
    // others.
    for (int32_t p = first + 1; p <= last + 1; ++p) {
      bool cut = p > last;
      if (!cut) {
        const TSection* section =
            doc.StoryOfParagraph(p) == stMain ? doc.SectionOfParagraph(p) : nullptr;
        // A section start also ends a group, because the page size and margins that limit the step
        // come from the section of the group's first paragraph.
        cut = (section && section->FirstPar == p) ||
              StepValue(doc.Par(p)->Format, kind) != StepValue(doc.Par(groupStart)->Format, kind);
      }
      if (!cut) continue;
      StepGroup(doc, groupStart, p - 1, kind, step);
      groupStart = p;
    }
  }
}

// ---- Applying a style ----

namespace {

// Attributes whose value changes from one character run to the next (a lone space is no
// run; fonts compare by face).
std::array<bool, kCharAttrCount> DirectAttributes(TPar& par) {
  // Walks the text with the character format in force and compares each run with the run before
  // it. A paragraph that is bold throughout has no change and so no direct attribute; one bold
  // word among plain ones marks bold.
  std::array<bool, kCharAttrCount> direct{};
  par.Normalize();
  const uint8_t* data = par.Text.Data();
  const int32_t count = par.Text.Count();
  const int32_t lastPos = par.Length() - 1;  // the terminator takes no part
  TCharFormat current = DefaultCharFormat();
  TCharFormat runFormat{};
  int32_t runLength = 0;
  bool runIsSpace = false;
  bool havePrevious = false;
  TCharFormat previous{};
  const auto closeRun = [&]() {
    // The lone space is dropped without becoming the previous run, so the words on both sides are
    // compared with each other: a plain space between two bold words does not mark bold.
    if (runLength == 0 || (runLength == 1 && runIsSpace)) return;
    if (havePrevious)
      for (int32_t a = 0; a < kCharAttrCount; ++a) {
        const int32_t x = previous[static_cast<size_t>(a)];
        const int32_t y = runFormat[static_cast<size_t>(a)];
        if (x == y) continue;
        if (a == caFont && x != kMixed && y != kMixed &&
            FontIndexInfo().FaceId(x) == FontIndexInfo().FaceId(y))
          continue;
        direct[static_cast<size_t>(a)] = true;
      }
    previous = runFormat;
    havePrevious = true;
  };
  const auto position = [&](bool space) {
    if (runLength > 0 && current == runFormat) {
      ++runLength;
      runIsSpace = false;
      return;
    }
    closeRun();
    runFormat = current;
    runLength = 1;
    runIsSpace = space;
  };
  int32_t pos = 0;
  for (int32_t i = 0; i < count && pos < lastPos;) {
    if (data[i] == 0) {
      // A tag cut off by the end of the data ends the walk.
      if (i + kTagSize > count) break;
      const uint8_t code = data[i + 1];
      if (IsAttributeTag(code)) {
        // The code of an attribute tag is itself the index into the character format.
        current[code] = static_cast<int32_t>(TagValue(data + i));
      } else if (!IsZeroWidthTag(code)) {
        position(false);
        ++pos;
      }
      i += kTagSize;
    } else {
      position(data[i] == ' ');
      ++pos;
      ++i;
    }
  }
  closeRun();
  return direct;
}

// Carried from one paragraph to the next within a range, so that a hyperlink or note that spans
// paragraphs is still known in the later ones.
struct TMarkState {
  int32_t Hyperlinks = 0;
  int32_t Notes = 0;
  int32_t Tocs = 0;
  std::set<uint32_t> Counted;  // hyperlinks that count (outside a table of contents)
};

bool IsHyperlink(const TField& f) {
  return f.EntryType == etField && f.FieldCode == kFieldHyperlink;
}
bool IsToc(const TField& f) {
  return f.EntryType == etField && f.FieldCode == kFieldToc;
}
bool IsNoteMark(const TField& f) {
  return f.EntryType == etNoteReference || f.EntryType == etNoteNumber;
}

// The state at the start of a paragraph, from the field index.
void InitialMarkState(TDoc& doc, int32_t par, TMarkState& state) {
  // Needed when a range starts inside the document, where a mark may have been opened earlier. A
  // hyperlink within a table of contents is not counted, the same rule as in ApplyStyleFont.
  TDocPos pos;
  MakeDocPos(par, 0, pos);
  TDocRange hyperlink;
  if (FindInnermostField(doc, pos, &hyperlink, TFieldCodeSet(), kFieldHyperlink, etField)) {
    TDocRange toc;
    const bool inToc = FindInnermostField(doc, hyperlink.Start, &toc, TFieldCodeSet(), kFieldToc,
                                          etField) != nullptr;
    if (!inToc) state.Hyperlinks = 1;
  }
  if (FindInnermostField(doc, pos, nullptr, TFieldCodeSet(), kAnyField, etNoteReference) ||
      FindInnermostField(doc, pos, nullptr, TFieldCodeSet(), kAnyField, etNoteNumber))
    state.Notes = 1;
}

// Gives the paragraph's segments between hyperlink and note marks the style's format.
void ApplyStyleFont(TDoc& doc, int32_t p, const TCharFormat& effective, const TCharFormat& diff,
                    TMarkState& state) {
  TPar& par = *doc.Par(p);
  // Taken before any formatting, since the FormatFont calls below change the runs it looks at.
  const std::array<bool, kCharAttrCount> direct = DirectAttributes(par);
  TCharFormat base = effective;
  // An attribute that varies within the paragraph and that the style does not set itself is left
  // alone. One italic word stays italic under a style that says nothing about italic, but loses it
  // when the style sets that attribute.
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (direct[static_cast<size_t>(a)] && !IsSet(diff[static_cast<size_t>(a)]))
      base[static_cast<size_t>(a)] = kMixed;
  // The segments: [start, end) with the state in force inside.
  struct TSegment {
    int32_t Start, End;
    bool Hyperlink, Note;
  };
  // All segments are collected before the first FormatFont call, because data points into the text
  // which that call changes. The offsets are positions, not bytes.
  std::vector<TSegment> segments;
  int32_t segmentStart = 0;
  bool inHyperlink = state.Hyperlinks > 0;
  bool inNote = state.Notes > 0;
  const uint8_t* data = par.Text.Data();
  const int32_t count = par.Text.Count();
  int32_t pos = 0;
  for (int32_t i = 0; i < count;) {
    if (data[i] != 0) {
      ++pos;
      ++i;
      continue;
    }
    if (i + kTagSize > count) break;
    const uint8_t code = data[i + 1];
    if (code == tcFieldStart || code == tcFieldEnd) {
      const uint32_t handle = TagValue(data + i);
      if (const TField* field = HandleTo<TField>(handle)) {
        const bool start = code == tcFieldStart;
        if (IsToc(*field)) {
          state.Tocs = std::max(0, state.Tocs + (start ? 1 : -1));
        } else if (IsHyperlink(*field)) {
          if (start && state.Tocs == 0) {
            // The handle is noted so that the matching end tag is recognised. Hyperlinks inside a
            // table of contents are not counted, so their text takes the style's colour and
            // underline like other text.
            state.Counted.insert(handle);
            ++state.Hyperlinks;
          } else if (!start && (state.Counted.erase(handle) != 0 || state.Tocs == 0)) {
            // A hyperlink that began before the range ends here too.
            state.Hyperlinks = std::max(0, state.Hyperlinks - 1);
          }
        } else if (IsNoteMark(*field)) {
          state.Notes = std::max(0, state.Notes + (start ? 1 : -1));
        }
        const bool nowHyperlink = state.Hyperlinks > 0;
        const bool nowNote = state.Notes > 0;
        // Cuts only when the text goes into or out of a link or note, not at each nested mark. A
        // link from 4 to 8 in a paragraph of length 13 gives the segments 0 to 4, 4 to 8 and 8 to
        // 13.
        if (nowHyperlink != inHyperlink || nowNote != inNote) {
          if (pos > segmentStart) segments.push_back({segmentStart, pos, inHyperlink, inNote});
          segmentStart = pos;
          inHyperlink = nowHyperlink;
          inNote = nowNote;
        }
      }
    } else if (!IsZeroWidthTag(code)) {
      ++pos;
    }
    i += kTagSize;
  }
  if (par.Length() > segmentStart)
    segments.push_back({segmentStart, par.Length(), inHyperlink, inNote});
  for (const TSegment& s : segments) {
    TCharFormat format = base;
    if (s.Hyperlink) {
      // Link text keeps its own colour and underline, and a note mark keeps its script position;
      // the rest of the style's format still applies to both.
      format[caColor] = kMixed;
      format[caUnderline] = kMixed;
    }
    if (s.Note) format[caScript] = kMixed;
    // With nothing left to set, no step is recorded for the segment.
    if (IsCharFormatAllMixed(format)) continue;
    TDocRange range;
    MakeDocRange(p, s.Start, p, s.End, range);
    FormatFont(doc, nullptr, &range, format);
  }
}

}  // namespace

// Gives the paragraphs of each range the style. Without formats only the style attribute is
// written; with formats the resolved character format goes over the text first and the paragraph
// format follows. An unknown style raises before anything is changed.
void ApplyStyle(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range, int32_t style,
                bool withFormats, const TCharFormat* charOverride, const TParFormat* parOverride) {
  TStyleList* styles = doc.Styles;
  if (!styles || !styles->Item(style))
    throw Exception("Style " + std::to_string(style) + " does not exist.");
  const std::vector<TDocRange> ranges = WorkerRanges(doc, fragment, range);
  if (!withFormats) {
    TParFormat request = MixedParFormat();
    request[paStyle] = style;
    for (const TDocRange& r : ranges) FormatParagraphs(doc, nullptr, &r, request);
    return;
  }
  const TStyle& s = (*styles)[style];
  TCharFormat diff{};
  TCharFormat effective{};
  TParFormat parFormat{};
  // Two character formats are needed: diff tells which attributes the style sets itself, and
  // effective holds the full values to apply.
  ResolveStyleFormats(s, &diff, nullptr, rsfDifferencesOnly);
  ResolveStyleFormats(s, &effective, nullptr, 0);
  ResolveStyleFormats(s, nullptr, &parFormat, rsfListIndents);
  if (charOverride) effective = *charOverride;
  if (parOverride) parFormat = *parOverride;
  // Set after the override is taken over, so the paragraphs get this style whatever index the
  // override holds.
  parFormat[paStyle] = style;
  // Cleared here so that ReplaceStyleList can see afterwards whether the formatting set it.
  doc.SetFlag(dfCaretLookChanged, false);
  for (const TDocRange& r : ranges) {
    int32_t first = 0;
    int32_t last = 0;
    RangeParagraphs(doc, r, first, last);
    TMarkState state;
    if (first != 0) InitialMarkState(doc, first, state);
    for (int32_t p = first; p <= last; ++p) ApplyStyleFont(doc, p, effective, diff, state);
    // Whole paragraphs are formatted, even when the range covers only a part of them.
    const TDocRange paragraphs = ParagraphsRange(doc, first, last);
    FormatParagraphs(doc, nullptr, &paragraphs, parFormat);
  }
}

// ---- The style list ----

void ReplaceStyleList(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                      TFormatStyleListInfo* info) {
  // Takes over info from the first line, so it is freed on every way out, an exception included. A
  // nil info does nothing.
  std::unique_ptr<TFormatStyleListInfo> owned(info);
  if (!owned) return;
  // 1. Replacement list definitions are handed to the list code, which records them.
  for (size_t i = 0; i < owned->ListReplacements.size() && i < owned->ListTargets.size(); ++i) {
    // Targets and replacements are paired by index. Equal definitions are passed over, so they add
    // no step to the undo history.
    TAutoList* target = HandleTo<TAutoList>(owned->ListTargets[i]);
    const TAutoList* replacement = owned->ListReplacements[i].get();
    if (target && replacement && !ListDefinitionsEqual(*target, *replacement, 0))
      FormatList(doc, *target, *replacement);
  }
  // Read now, because owned gives the info away to the step below and is empty from then on.
  const int32_t style = owned->Style;
  // 2.
  if (owned->NewStyles) {
    auto step = std::make_unique<TFormatStyleListOperation>(doc, owned.release());
    RecordStep(doc, std::move(step));
  }
  // 3.
  if (style != -1) ApplyStyle(doc, fragment, range, style, true);
  // 4.
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = doc.Caret;
  post.Selection->Assign(*doc.Selection);
  if (!doc.Flag(dfCaretLookChanged)) doc.SetFlag(dfKeepCharFormat, false);
}

namespace {

// Some paragraph whose style is another one that links no list uses the list.
bool ListUsedOutsideStyle(const TDoc& doc, int32_t list, int32_t style) {
  // Paragraphs whose style links a list of its own do not count, while a paragraph whose style
  // cannot be found does.
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    if (f[paList] != list || f[paStyle] == style) continue;
    const TStyle* other = doc.Styles ? doc.Styles->Item(f[paStyle]) : nullptr;
    if (!other || !other->HasList()) return true;
  }
  return false;
}

// Adds a copy of the list with the indents at the level to the document's lists.
int32_t AddListCopy(TDoc& doc, const TAutoList& list, int32_t level, int32_t first, int32_t left,
                    bool setIndents) {
  auto* copy = new TAutoList();
  copy->AssignToDocument(list, doc);
  if (setIndents) {
    TParFormat& f = copy->Levels[static_cast<size_t>(level)].ParFormat;
    f[paFirstIndent] = first;
    f[paLeftIndent] = left;
  }
  doc.Lists.Add(copy);
  // The handle is what attribute paList stores, so the caller can put it straight into a format.
  return static_cast<int32_t>(copy->Handle());
}

}  // namespace

// Turns the look of the selection into the style's new definition: it takes the current formats,
// removes what the parent style gives, settles the list, and passes a changed copy of the style
// list to ReplaceStyleList.
void UpdateStyleFromSelection(TDoc& doc, int32_t style) {
  TStyleList* styles = doc.Styles;
  if (!styles) return;
  // 1.
  if (style == -1) {
    // The value -1 asks for the selection's own style, which is mixed when the selected paragraphs
    // have different styles.
    style = doc.CurrentParFormat[paStyle];
    if (style == kMixed) {
      ShowInformation(std::string("The \"") + OperationCaption(27) +
                      "\" operation can only be applied to a selection of paragraphs of the "
                      "same style.");
      return;
    }
  }
  const TStyle* target = styles->Item(style);
  if (!target) return;
  // 2. Only what the style would not get anyway.
  TParFormat p = doc.CurrentParFormat;
  TCharFormat c = doc.CurrentCharFormat;
  // A style without a parent is compared with the default formats instead.
  TParFormat baseP = DefaultParFormat();
  TCharFormat baseC = DefaultCharFormat();
  if (const TStyle* parent = styles->Item(target->BasedOn))
    ResolveStyleFormats(*parent, &baseC, &baseP, 0);
  ClearParFormatDefaults(p, baseP);
  ClearCharFormatDefaults(c, baseC);
  // 3.
  if (target->IsHeading()) p[paOutlineLevel] = target->StyleId - 1;
  p[paStyle] = style;
  // Table nesting and language are unset, so the style takes neither from the selection.
  p[paTableNesting] = kMixed;
  c[caLanguage] = kMixed;
  // 4. Lists.
  if (IsSet(p[paList]) && p[paList] != 0) {
    if (TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(p[paList]))) {
      // Maps the stored level to the one the list works with, since a simple list uses level 0
      // only.
      const int32_t level = list->UsedLevel(IsSet(p[paListLevel]) ? p[paListLevel] : 0);
      const TParFormat& levelFormat = list->Levels[static_cast<size_t>(level)].ParFormat;
      // An unset indent here may be one just cleared for being equal to the parent's, so the
      // parent's value stands in for it. Otherwise it would look like a difference from the level.
      const int32_t first = IsSet(p[paFirstIndent]) ? p[paFirstIndent] : baseP[paFirstIndent];
      const int32_t left = IsSet(p[paLeftIndent]) ? p[paLeftIndent] : baseP[paLeftIndent];
      const bool differ = levelFormat[paFirstIndent] != first || levelFormat[paLeftIndent] != left;
      const bool outside = ListUsedOutsideStyle(doc, p[paList], style);
      // A list that other paragraphs use as it is gets a copy for the style; else the list
      // itself takes the new indents.
      if (outside) {
        // The other paragraphs keep the old list untouched, and only the style is pointed at the
        // copy.
        p[paList] = AddListCopy(doc, *list, level, first, left, differ);
      } else if (differ) {
        TAutoList changed;
        changed.Assign(*list);
        TParFormat& f = changed.Levels[static_cast<size_t>(level)].ParFormat;
        f[paFirstIndent] = first;
        f[paLeftIndent] = left;
        // The list is changed in place and keeps its handle, so p[paList] stays right.
        FormatList(doc, *list, changed);
      }
    }
  }
  // 5. A style without a list names list 0.
  if (!IsSet(p[paList])) p[paList] = 0;
  // When the style would come out the same, nothing is recorded and no paragraph is formatted
  // again.
  if (SameParFormat(p, target->ParDiff) && c == target->CharDiff) return;
  // 6.
  auto info = std::make_unique<TFormatStyleListInfo>();
  // The edit is made in a full copy. The document's own list changes only through the recorded
  // step, which is what makes the update undoable.
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*styles);
  TStyle& changed = (*info->NewStyles)[style];
  changed.ParDiff = p;
  changed.CharDiff = c;
  info->Changed.push_back(style);
  // Styles based on this one inherit from it, so they are listed as changed too.
  for (int32_t d : styles->Descendants(style, true)) info->Changed.push_back(d);
  ReplaceStyleList(doc, doc.Selection, nullptr, info.release());
}

// ---- Registration ----

namespace {

// A fragment argument given as the fragment itself or as a reference to one.
const TCompoundFragment* FragmentArg(const TActionArgs& args, int32_t i) {
  // An argument of the other type raises EActionArgument, which here only means that the second
  // form is tried. A nil result makes the workers fall back to the selection, unless a range is
  // given.
  try {
    return args.Find<const TCompoundFragment>(i);
  } catch (const EActionArgument&) {
  }
  TCompoundFragment* const* p = args.Find<TCompoundFragment* const>(i);
  return p ? *p : nullptr;
}

// A paragraph given as an index, a position or a section (its break's paragraph).
int32_t ParagraphArg(TDoc& doc, const TActionArgs& args, int32_t i) {
  // The forms are tried in turn; the last attempt is not caught, so an argument of none of the
  // three types raises to the caller.
  try {
    return args.Get<const int32_t>(i);
  } catch (const EActionArgument&) {
  }
  try {
    return args.Get<const TDocPos>(i).Par;
  } catch (const EActionArgument&) {
  }
  // Brings the section index up to date before LastPar is read from the section.
  doc.RebuildSectionIndex();
  return args.Get<const TSection>(i).LastPar;
}

}  // namespace

// Ties action numbers to the functions above. Each worker only unpacks its arguments by position
// and type, so callers must pass them in the order read here.
void RegisterPageWorkers() {
  SetActionWorker(0, {[](TActionCall& call) {
                    // The setup comes first and the range second; only the paragraph numbers of
                    // the range are used.
                    const TDocRange& range = call.Args.Get<const TDocRange>(1);
                    ChangePageSettings(call.Doc, call.Args.Get<const TPageSetup>(0),
                                       range.Start.Par, range.End.Par);
                    return true;
                  }});
  SetActionWorker(8, {[](TActionCall& call) {
                    StepParagraphFormat(
                        call.Doc, FragmentArg(call.Args, 0), call.Args.Find<const TDocRange>(1),
                        call.Args.Get<const uint8_t>(2), call.Args.Get<const int32_t>(3));
                    return true;
                  }});
  SetActionWorker(9, {[](TActionCall& call) {
                    // Acts on the selection; a second argument other than 0 applies the style's
                    // formats as well as its index.
                    ApplyStyle(call.Doc, call.Doc.Selection, nullptr,
                               call.Args.Get<const int32_t>(0),
                               call.Args.Get<const uint8_t>(1) != 0);
                    return true;
                  }});
  TActionWorker styles([](TActionCall& call) {
    // Hands the info over: ReplaceStyleList frees it, so it must come from new and the caller must
    // not touch it after the call.
    ReplaceStyleList(call.Doc, call.Doc.Selection, nullptr,
                     &call.Args.Get<TFormatStyleListInfo>(0));
    return true;
  });
  styles.Caption = [](const TActionArgs& args) -> uint8_t {
    const TFormatStyleListInfo* info = args.Find<const TFormatStyleListInfo>(0);
    // Caption 8, "format document styles", when the info brings a new style list, otherwise 7,
    // "apply style". It reads the info, so it has to be asked before the worker runs.
    return info && info->NewStyles ? 8 : 7;
  };
  SetActionWorker(10, styles);
  SetActionWorker(11, {[](TActionCall& call) {
                    UpdateStyleFromSelection(call.Doc, call.Args.Get<const int32_t>(0));
                    return true;
                  }});
  SetActionWorker(28, {[](TActionCall& call) {
                    const TDocRange& range = call.Args.Get<const TDocRange>(0);
                    SetSectionFormat(call.Doc, range.Start.Par, range.End.Par,
                                     call.Args.Get<const TSectFormat>(1));
                    return true;
                  }});
  SetActionWorker(43, {[](TActionCall& call) {
                    // The break may be named by a paragraph index, a position or the section
                    // itself; ParagraphArg turns each into a paragraph number.
                    ChangeSectionBreak(call.Doc, ParagraphArg(call.Doc, call.Args, 0),
                                       call.Args.Get<const uint8_t>(1));
                    return true;
                  }});
  SetActionWorker(45, {[](TActionCall& call) {
                    AssignSection(call.Doc, &call.Args.Get<TSection>(0),
                                  &call.Args.Get<TSection>(1));
                    return true;
                  }});
  SetActionWorker(79, {[](TActionCall& call) {
                    SetDocumentProperties(call.Doc, call.Args.Get<const TDocProps>(0));
                    return true;
                  }});
}

}  // namespace qv
