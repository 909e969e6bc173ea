/*
 * Resolves paragraph and character styles stored as differences against a parent, and manages the
 * lists that hold them. Effective formats come from merging a based-on chain root first and then
 * applying finishing steps that use the style's own attributes. Links between styles are indexes
 * into the same list, so adding, deleting and importing have to keep those indexes and the self
 * index in ParDiff[paStyle] consistent. An import runs on a work copy, which is written back and
 * given built-in ids once nothing has been cancelled. The installed services and the style manager
 * are process-wide state shared by these paths.
 */
#include "document/model/Styles.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_set>

#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Lists.h"
#include "document/model/ModelAssert.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/StringLists.h"

namespace qv {

namespace {

// Function-local static, so the services exist from the first call whatever the order of static
// initialisation. The individual functions may be empty and are tested before use.
TStyleServices& Services() {
  static TStyleServices services;
  return services;
}

// kMixed marks an attribute as unset; zero is a real value and overrides the parent's.
bool IsSet(int32_t value) {
  return value != kMixed;
}

// Indent arithmetic that cannot overflow on hostile values.
int32_t SaturatedSum(int64_t a, int64_t b) {
  // The addition is done in 64 bits and then clamped, so a sum beyond the range sticks at its end.
  // INT32_MIN itself is not a possible result.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN + 1, INT32_MAX));
}

bool SameName(const std::string& a, const std::string& b) {
  return CompareStrLocaleNoCase(a, b) == 0;
}

TStyleManager* gStyleManager = nullptr;

}  // namespace

// Replaces the whole set, so a function left empty in the argument is uninstalled. Passing the
// returned set back in restores the earlier state.
TStyleServices SetStyleServices(TStyleServices services) {
  TStyleServices previous = std::move(Services());
  Services() = std::move(services);
  return previous;
}

const TStyleServices& StyleServices() {
  return Services();
}

// ---- TStyle
// --------------------------------------------------------------------------------------

TStyle::TStyle(TStyleList* owner) : Owner(owner) {
  CharDiff.fill(kMixed);
  ParDiff.fill(kMixed);
  // Zero means no list, unlike the other attributes, which start unset. HasList treats both values
  // as no list.
  ParDiff[paList] = 0;
}

TStyle::TStyle(TStyleList* owner, const TStyle& source) : TStyle(owner) {
  Assign(source);
}

// ParDiff brings the source's own index in paStyle with it, so a caller copying between positions
// must set it again, as Add and the importer do. Links are copied as plain numbers and mean
// something only in a list with the same order.
void TStyle::Assign(const TStyle& source) {
  StyleId = source.StyleId;
  BasedOn = source.BasedOn;
  NextStyle = source.NextStyle;
  Name = source.Name;
  DisplayName = source.DisplayName;
  HotKey = source.HotKey;
  CharDiff = source.CharDiff;
  ParDiff = source.ParDiff;
}

// The base index is looked up through Item, so a missing owner or an index outside the list counts
// as having no parent. With the parent "Normal" and the text "bold", withBase gives "Normal +
// bold"; with an empty text it gives just "Normal".
std::string TStyle::Describe(bool withBase) const {
  const TStyle* parent = Owner ? Owner->Item(BasedOn) : nullptr;
  std::string text;
  if (Services().DescribeFormat) {
    uint32_t flags = 8;                   // no-break spaces inside values
    if (!parent && withBase) flags |= 1;  // absolute font and size
    text = Services().DescribeFormat(CharDiff, ParDiff, "; ", flags);
  }
  if (withBase && parent)
    text = text.empty() ? parent->DisplayName : parent->DisplayName + " + " + text;
  if (HotKey != 0 && Services().HotKeyText) {
    const std::string key = Services().HotKeyText(HotKey);
    if (!key.empty()) {
      if (!text.empty()) text += "\r\n";
      text += FormatText("Hot key: %s", {key});
    }
  }
  return text;
}

// ---- Formats
// -------------------------------------------------------------------------------------

void MergeCharFormatDiff(TCharFormat& format, const TCharFormat& diff) {
  for (size_t i = 0; i < format.size(); ++i)
    if (IsSet(diff[i])) format[i] = diff[i];
}

// Indents depend on each other because a negative first-line indent is measured back from the left
// indent. Taking first -240 and left 480, the leftmost edge is 240, and the branches below work on
// that edge when one indent is given alone. When the difference sets neither and the format has
// one, both stay as they are.
void MergeParFormatDiff(TParFormat& format, const TParFormat& diff) {
  const bool firstSet = IsSet(diff[paFirstIndent]);
  const bool leftSet = IsSet(diff[paLeftIndent]);
  int32_t& first = format[paFirstIndent];
  int32_t& left = format[paLeftIndent];
  // With both values given, or nothing yet to combine with, the pair is copied as it stands. The
  // copy may carry an unset value, which leaves that indent unset.
  if ((firstSet && leftSet) || (!IsSet(first) && !IsSet(left))) {
    first = diff[paFirstIndent];
    left = diff[paLeftIndent];
  } else if (leftSet) {
    // The left indent given alone is the leftmost edge: a hanging first line keeps hanging.
    left = IsSet(first) && first < 0 ? SaturatedSum(diff[paLeftIndent], -int64_t{first})
                                     : diff[paLeftIndent];
  } else if (firstSet) {
    // Removes the old hang, changes the first-line indent, then adds the new hang. From first -240
    // and left 480, a new first of -360 gives left 240, then 600, so the leftmost edge stays at
    // 240. A new first of 100 leaves left at 240.
    if (IsSet(left) && IsSet(first) && first < 0) left = SaturatedSum(left, first);
    first = diff[paFirstIndent];
    if (IsSet(left) && first < 0) left = SaturatedSum(left, -int64_t{first});
  }
  // Starts at 2 because attributes 0 and 1 are the indents merged above.
  for (size_t i = 2; i < format.size(); ++i)
    if (IsSet(diff[i])) format[i] = diff[i];
}

namespace {

// The values a chain's differences are merged onto.
void StartStyleFormats(TCharFormat& chars, TParFormat& pars, uint32_t flags) {
  // With rsfDifferencesOnly the base is entirely unset, so attributes that no style in the chain
  // sets remain recognisable as unset in the result.
  chars = (flags & rsfDifferencesOnly) ? MixedCharFormat() : DefaultCharFormat();
  pars = (flags & rsfDifferencesOnly) ? MixedParFormat() : DefaultParFormat();
  if (!(flags & rsfDifferencesOnly)) {
    pars[paWidowControl] = 0;
    pars[paTableNesting] = kMixed;
  }
}

// What follows the merge of a style's chain: its own outline level and list, the language,
// the list indents and the list level.
void FinishStyleFormats(const TStyle& style, TCharFormat& chars, TParFormat& pars, uint32_t flags) {
  // Outline level and list are not inherited: the values merged from parents are overwritten with
  // the style's own, even when those are unset. A style based on a heading therefore does not
  // become a heading itself.
  pars[paOutlineLevel] = style.ParDiff[paOutlineLevel];
  pars[paList] = style.ParDiff[paList];
  if (!(flags & rsfKeepLanguage)) chars[caLanguage] = kMixed;
  // Runs after the merge so that the list level's indents win over those from the chain. If the
  // handle gives no list, the merged indents stay.
  if (flags & rsfListIndents) {
    if (const TAutoList* list =
            style.HasList() ? HandleTo<TAutoList>(style.ParDiff[paList]) : nullptr) {
      // An unset list level counts as level 0. The result of UsedLevel indexes Levels directly.
      const int32_t level =
          list->UsedLevel(IsSet(style.ParDiff[paListLevel]) ? style.ParDiff[paListLevel] : 0);
      const TParFormat& levelFormat = list->Levels[static_cast<size_t>(level)].ParFormat;
      pars[paFirstIndent] = levelFormat[paFirstIndent];
      pars[paLeftIndent] = levelFormat[paLeftIndent];
    }
  }
  // The built-in headings use outline levels 0 to 8, so 9 stands apart from them for a style
  // without a level of its own.
  if (!(flags & rsfDifferencesOnly) && !IsSet(pars[paOutlineLevel])) pars[paOutlineLevel] = 9;
  if (!style.HasList()) pars[paListLevel] = (flags & rsfDifferencesOnly) ? kMixed : 0;
}

}  // namespace

void ResolveStyleFormats(const TStyle& style, TCharFormat* charFormat, TParFormat* parFormat,
                         uint32_t flags) {
  // The chain, the style first; a style met again ends it.
  std::vector<const TStyle*> chain{&style};
  if (const TStyleList* list = style.Owner) {
    std::vector<bool> seen(static_cast<size_t>(list->Count()), false);
    // A style may name an owner without having been added to it, so its slot is marked only if the
    // list really holds this object there.
    if (list->Item(style.ParDiff[paStyle]) == &style)
      seen[static_cast<size_t>(style.ParDiff[paStyle])] = true;
    // Item is tested first, which keeps the seen lookup within bounds and ends the chain at -1 or
    // a bad index.
    for (int32_t p = style.BasedOn; list->Item(p) && !seen[static_cast<size_t>(p)];
         p = (*list)[p].BasedOn) {
      seen[static_cast<size_t>(p)] = true;
      chain.push_back(&(*list)[p]);
    }
  }
  // Merging into locals lets either output pointer be null while the finishing steps still work on
  // both formats.
  TCharFormat chars;
  TParFormat pars;
  StartStyleFormats(chars, pars, flags);
  // The chain was collected from the style upwards, so walking it backwards lets nearer styles
  // override their ancestors. The order also matters for indents, which are adjusted rather than
  // just overwritten.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    MergeCharFormatDiff(chars, (*it)->CharDiff);
    MergeParFormatDiff(pars, (*it)->ParDiff);
  }
  FinishStyleFormats(style, chars, pars, flags);
  if (charFormat) *charFormat = chars;
  if (parFormat) *parFormat = pars;
}

void ResolveStyleListFormats(const TStyleList& list, std::vector<TCharFormat>& charFormats,
                             std::vector<TParFormat>& parFormats, uint32_t flags) {
  const int32_t n = list.Count();
  charFormats.assign(static_cast<size_t>(n), TCharFormat{});
  parFormats.assign(static_cast<size_t>(n), TParFormat{});
  // Each style's chain merged (before the finishing steps), made from its base's: the merge
  // is a fold from the root, so a chain's result is its base's result with its own merged.
  enum : uint8_t { kNew, kOnPath, kMerged, kLoops };
  // A style goes from kNew to kOnPath while its chain is being collected, then to kMerged or
  // kLoops. Leaving kNew only once is what keeps the total work linear.
  std::vector<uint8_t> state(static_cast<size_t>(n), kNew);
  std::vector<int32_t> path;
  for (int32_t i = 0; i < n; ++i) {
    if (state[static_cast<size_t>(i)] != kNew) continue;
    path.clear();
    int32_t cur = i;
    // Climbs until the chain leaves the list or meets a style already visited. With 1 based on 2
    // and 2 on 0, starting at 1 after 0 is merged collects the path 1, 2 and stops with cur at 0.
    while (list.Item(cur) && state[static_cast<size_t>(cur)] == kNew) {
      state[static_cast<size_t>(cur)] = kOnPath;
      path.push_back(cur);
      cur = list[cur].BasedOn;
    }
    const bool base = list.Item(cur) != nullptr;
    // Meeting a style on the current path closes a loop; meeting a kLoops style means the path
    // leads into one. Either way the whole path is marked, since where such a chain is cut depends
    // on the style it starts from.
    const bool loops = base && (state[static_cast<size_t>(cur)] == kOnPath ||
                                state[static_cast<size_t>(cur)] == kLoops);
    // Goes from the root end of the path so that a base is merged before the styles built on it.
    for (size_t k = path.size(); k-- > 0;) {
      const auto s = static_cast<size_t>(path[k]);
      if (loops) {
        state[s] = kLoops;
        continue;
      }
      // The base of a path entry is the entry after it; the last entry uses the merged style where
      // the climb stopped, or -1 to start from the defaults.
      const int32_t below = k + 1 < path.size() ? path[k + 1] : base ? cur : -1;
      if (below >= 0) {
        charFormats[s] = charFormats[static_cast<size_t>(below)];
        parFormats[s] = parFormats[static_cast<size_t>(below)];
      } else {
        StartStyleFormats(charFormats[s], parFormats[s], flags);
      }
      MergeCharFormatDiff(charFormats[s], list[path[k]].CharDiff);
      MergeParFormatDiff(parFormats[s], list[path[k]].ParDiff);
      state[s] = kMerged;
    }
  }
  // Finishing waits until all chains are merged, because it writes values such as the style's own
  // outline level that must not flow into styles based on it.
  for (int32_t i = 0; i < n; ++i) {
    const auto s = static_cast<size_t>(i);
    // A chain that loops, or a style that walks another list, is resolved on its own.
    if (state[s] != kMerged || list[i].Owner != &list)
      ResolveStyleFormats(list[i], &charFormats[s], &parFormats[s], flags);
    else
      FinishStyleFormats(list[i], charFormats[s], parFormats[s], flags);
  }
}

// ---- TStyleList
// ----------------------------------------------------------------------------------

TStyle* TStyleList::Item(int32_t index) const {
  // Returning null for -1 and other bad indexes lets callers follow BasedOn and NextStyle without
  // checking the link first.
  if (index < 0 || index >= Count()) return nullptr;
  return styles_[static_cast<size_t>(index)].get();
}

int32_t TStyleList::Add(std::unique_ptr<TStyle> style) {
  const int32_t index = Count();
  style->Owner = this;
  style->ParDiff[paStyle] = index;
  styles_.push_back(std::move(style));
  return index;
}

void TStyleList::Assign(const TStyleList& list) {
  // Clearing the list first would destroy the source if it were assigned to itself.
  if (&list == this) return;
  styles_.clear();
  for (const auto& style : list.styles_) {
    auto copy = std::make_unique<TStyle>(this, *style);
    // TStyle::Assign leaves out the source number, so it is carried over separately.
    copy->SourceNumber = style->SourceNumber;
    Add(std::move(copy));
  }
}

void TStyleList::Delete(int32_t index) {
  QV_MODEL_ASSERT(index != 0);
  if (index <= 0 || index >= Count()) return;
  const int32_t parent = (*this)[index].BasedOn;
  // Deleting index 3 with parent 1 turns a base of 3 into 1 and a base of 5 into 4; a next style
  // of 3 becomes 0. The loop compares old indexes, so it must finish before the erase.
  auto shifted = [index](int32_t i) { return i > index ? i - 1 : i; };
  for (int32_t i = 0; i < Count(); ++i) {
    if (i == index) continue;
    TStyle& style = (*this)[i];
    int32_t base = style.BasedOn == index ? parent : style.BasedOn;
    style.BasedOn = base == index ? -1 : shifted(base);  // a style based on itself has no base
    style.NextStyle = style.NextStyle == index ? 0 : shifted(style.NextStyle);
  }
  styles_.erase(styles_.begin() + index);
  // Restores the rule that ParDiff[paStyle] equals the style's position, which the erase broke for
  // the styles that moved down.
  for (int32_t i = 0; i < Count(); ++i) (*this)[i].ParDiff[paStyle] = i;
}

// Searching from the end means that the last of several styles with the same name is found.
int32_t TStyleList::FindByName(const std::string& name) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameName((*this)[i].Name, name)) return i;
  return -1;
}

int32_t TStyleList::FindByAlias(const std::string& name) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameName((*this)[i].DisplayName, name)) return i;
  return -1;
}

int32_t TStyleList::FindById(int32_t styleId) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if ((*this)[i].StyleId == styleId) return i;
  return -1;
}

// Key 0 matches a style without a hot key, so HotKeyInUse rules it out before calling this.
int32_t TStyleList::FindByHotKey(uint32_t key) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if ((*this)[i].HotKey == key) return i;
  return -1;
}

int32_t TStyleList::FindByList(int32_t list, int32_t level) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TParFormat& diff = (*this)[i].ParDiff;
    if (diff[paList] == list && diff[paListLevel] == level) return i;
  }
  return -1;
}

std::vector<int32_t> TStyleList::AncestorChain(int32_t index) const {
  std::vector<int32_t> chain;
  const TStyle* style = Item(index);
  if (!style) return chain;
  std::vector<bool> seen(static_cast<size_t>(Count()), false);
  // Marking the start first ends a loop that returns to it and keeps the style out of its own
  // chain.
  seen[static_cast<size_t>(index)] = true;
  for (int32_t parent = style->BasedOn; Item(parent) && !seen[static_cast<size_t>(parent)];
       parent = (*this)[parent].BasedOn) {
    seen[static_cast<size_t>(parent)] = true;
    chain.push_back(parent);
  }
  return chain;
}

// With 1 and 3 based on 0 and 2 based on 1, the recursive result for 0 is 1, 2, 3; otherwise it is
// 1, 3. The seen marks make looping chains end.
std::vector<int32_t> TStyleList::Descendants(int32_t index, bool recursive) const {
  std::vector<int32_t> out;
  if (!Item(index)) return out;
  std::vector<bool> seen(static_cast<size_t>(Count()), false);
  seen[static_cast<size_t>(index)] = true;
  // Depth first without recursion: each entry is a parent and the next child index to test.
  std::vector<std::pair<int32_t, int32_t>> stack{{index, 0}};
  while (!stack.empty()) {
    auto& [parent, next] = stack.back();
    const int32_t current = parent;
    int32_t i = next;
    while (i < Count() && ((*this)[i].BasedOn != current || seen[static_cast<size_t>(i)])) ++i;
    if (i >= Count()) {
      stack.pop_back();
      continue;
    }
    // The resume position is stored before emplace_back, which may move the stack and leave the
    // references into it dangling.
    next = i + 1;
    seen[static_cast<size_t>(i)] = true;
    out.push_back(i);
    if (recursive) stack.emplace_back(i, 0);
  }
  return out;
}

// The object pointer carries the index as a number and must not be dereferenced or freed.
void TStyleList::GetNames(TStrings& strings) const {
  strings.Clear();
  for (int32_t i = 0; i < Count(); ++i)
    strings.AddObject((*this)[i].DisplayName, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
}

// ---- Import
// ----------------------------------------------------------------------------------------

namespace {

// Thrown from deep inside the importer to abandon the whole run; Import catches it and drops the
// work copy.
struct TImportCancelled {};

// One import into a work copy of the destination. Styles pulled in as parents and next styles
// are imported depth first without recursion, so that a long based-on chain cannot exhaust
// the stack.
class TStyleImporter {
 public:
  // Dereferences info.Source, so it must not be null; Import returns early in that case.
  TStyleImporter(TStyleList& work, TImportStylesInfo& info, bool ask)
      : work_(work), info_(info), source_(*info.Source), ask_(ask) {
    for (int32_t s : info.Requested) requested_.insert(s);
    pending_.assign(info.Requested.begin(), info.Requested.end());
  }

  // Terminates because Begin removes every occurrence of the index it is given from the queue,
  // including duplicates and indexes outside the source. Requested styles already pulled in
  // through a link are not imported a second time.
  void Run() {
    while (!pending_.empty()) ImportStyle(pending_.front());
  }

 private:
  // A style whose parent and next style are still to be imported (both are source indexes
  // until they are replaced by destination indexes).
  struct TFrame {
    int32_t Dest;
    int32_t Parent;
    int32_t Next;
    int Stage = 0;  // 0 parent, 1 next, 2 done
  };

  int32_t SourceLink(int32_t index) const { return source_.Item(index) ? index : -1; }

  // Imports one source style and everything it pulls in; its destination index.
  int32_t ImportStyle(int32_t s) {
    // For A based on B with itself as next style: A is appended and pushed, stage 0 appends B and
    // links it as the base, and stage 1 finds A already handled and links its index without a
    // push. Stage 2 then pops the frame and returns A's index.
    std::vector<TFrame> stack;
    int32_t result = Begin(s, stack);
    while (!stack.empty()) {
      TFrame& frame = stack.back();
      if (frame.Stage == 0) {
        frame.Stage = 1;
        if (frame.Parent >= 0) {
          const int32_t dest = frame.Dest;
          const int32_t parent = Begin(frame.Parent, stack);  // may push (frame is stale)
          if (parent != kPushed) work_[dest].BasedOn = parent;
        }
      } else if (frame.Stage == 1) {
        frame.Stage = 2;
        if (frame.Next >= 0) {
          const int32_t dest = frame.Dest;
          const int32_t next = Begin(frame.Next, stack);
          if (next != kPushed) work_[dest].NextStyle = next;
        }
      } else {
        result = frame.Dest;
        stack.pop_back();
        if (!stack.empty()) {
          // Hand the finished index to the link the parent frame was waiting for.
          TFrame& waiting = stack.back();
          if (waiting.Stage == 1)
            work_[waiting.Dest].BasedOn = result;
          else
            work_[waiting.Dest].NextStyle = result;
        }
      }
    }
    return result;
  }

  // Lies outside the possible results of Begin, which are -1 or a valid index.
  static constexpr int32_t kPushed = INT32_MIN;

  // Looks the style up and appends or replaces it. Returns its destination index, or kPushed
  // when a frame was pushed whose links are still to be imported (the index follows when the
  // frame is done).
  int32_t Begin(int32_t s, std::vector<TFrame>& stack) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), s), pending_.end());
    const TStyle* style = source_.Item(s);
    if (!style) return -1;  // a request outside the source list imports nothing
    const int32_t d = work_.FindByName(style->Name);
    if (d < 0) {
      const int32_t added = work_.Add(std::make_unique<TStyle>(&work_, *style));
      // The copied links are source indexes and would point at unrelated styles here. They stay -1
      // unless the frame later fills in destination indexes.
      work_[added].BasedOn = -1;
      work_[added].NextStyle = -1;
      handled_.insert(added);
      info_.Added.push_back(added);
      return Push(added, *style, stack);
    }
    // An existing style is kept and its index used for the link unless replacing is allowed. The
    // handled_ test also stops loops among source links, since a style already added or treated is
    // not pushed again.
    if (handled_.count(d) || info_.Mode != 1 || noToAll_ ||
        !(requested_.count(s) || !info_.RequestedOnly))
      return d;
    // Marked before the question, so a style answered with No is not asked about again when
    // another link reaches it.
    handled_.insert(d);
    if (ask_ && !yesToAll_) {
      const std::string question = FormatText(
          "Replace style \"%s\" in destination style list with corresponding style from "
          "source style list?",
          {style->DisplayName});
      const int answer = Services().AskReplace ? Services().AskReplace(question) : mrCancel;
      switch (answer) {
        case mrCancel:
          throw TImportCancelled();
        case mrYes:
          break;
        case mrYesToAll:
          yesToAll_ = true;
          break;
        case mrNoToAll:
          // Applies to later name matches in this run; styles already replaced stay replaced, and
          // styles new to the destination are still appended.
          noToAll_ = true;
          return d;
        default:  // No, and any answer the question does not offer
          return d;
      }
    }
    work_[d].Assign(*style);
    // Assign copied the index the style had in the source list.
    work_[d].ParDiff[paStyle] = d;
    work_[d].BasedOn = -1;
    work_[d].NextStyle = -1;
    info_.Replaced.push_back(d);
    return Push(d, *style, stack);
  }

  // Without usable links nothing remains to be done, so the index is returned at once instead of
  // pushing a frame.
  int32_t Push(int32_t dest, const TStyle& style, std::vector<TFrame>& stack) {
    const int32_t parent = SourceLink(style.BasedOn);
    const int32_t next = SourceLink(style.NextStyle);
    if (parent < 0 && next < 0) return dest;
    stack.push_back({dest, parent, next});
    return kPushed;
  }

  TStyleList& work_;
  TImportStylesInfo& info_;
  const TStyleList& source_;
  bool ask_;
  std::unordered_set<int32_t> requested_;
  std::deque<int32_t> pending_;
  std::unordered_set<int32_t> handled_;
  bool noToAll_ = false;
  bool yesToAll_ = false;
};

}  // namespace

// The source is read while only the work copy changes, so source indexes stay valid throughout the
// run.
bool TStyleList::Import(TImportStylesInfo& info, bool ask) {
  info.Added.clear();
  info.Replaced.clear();
  if (!info.Source) return true;
  TStyleList work(Document);
  work.Assign(*this);
  try {
    TStyleImporter(work, info, ask).Run();
  } catch (const TImportCancelled&) {
    info.Added.clear();
    info.Replaced.clear();
    return false;
  }
  // The importer only appends or overwrites, so old positions still match. Existing TStyle objects
  // are updated in place, which keeps pointers to them valid and preserves fields that Assign does
  // not copy.
  for (int32_t i = 0; i < Count(); ++i) (*this)[i].Assign(work[i]);
  for (int32_t i = Count(); i < work.Count(); ++i) Add(std::make_unique<TStyle>(this, work[i]));
  StyleManager().AssignStyleIds(*this);
  return true;
}

// ---- TStyleManager
// -------------------------------------------------------------------------------

TStyleManager::TStyleManager(int32_t normalFontIndex) {
  // The returned reference survives later additions because the list holds its styles through
  // unique_ptr.
  auto add = [this](const char* name, int32_t basedOn, int32_t next) -> TStyle& {
    auto style = std::make_unique<TStyle>(&template_);
    style->Name = name;
    style->DisplayName = name;
    style->BasedOn = basedOn;
    style->NextStyle = next;
    return template_[template_.Add(std::move(style))];
  };
  add("Normal", -1, 0).CharDiff[caFont] = normalFontIndex;
  for (int n = 1; n <= 9; ++n) {
    TStyle& heading = add(BuiltinStyleNames[static_cast<size_t>(n)], 0, 0);
    // "Heading 1" gets level 0 and "Heading 9" level 8, the same mapping AssignStyleIds applies
    // from the style id.
    heading.ParDiff[paOutlineLevel] = n - 1;
    heading.ParDiff[paListLevel] = n - 1;
  }
  add("Header", 0, -1);
  add("Footer", 0, -1);
  TStyle& tocTitle = add("TOC Title", -1, -1);
  tocTitle.CharDiff[caSize] = 24;
  tocTitle.CharDiff[caBold] = 1;
  tocTitle.ParDiff[paAlignment] = 1;
  tocTitle.ParDiff[paKeepNext] = 1;
  tocTitle.ParDiff[paSpaceBefore] = 120;
  // For n = 3 the name comes from row siToc1 + 2, which is 21, and the left indent is 480.
  for (int n = 1; n <= 9; ++n)
    add(BuiltinStyleNames[static_cast<size_t>(siToc1 + n - 1)], -1, -1).ParDiff[paLeftIndent] =
        (n - 1) * 240;
  for (int n = 1; n <= 9; ++n) {
    TStyle& index = add(BuiltinStyleNames[static_cast<size_t>(siIndex1 + n - 1)], 0, -1);
    // The own index is known only after add has put the style into the list, so the link to itself
    // is set here.
    index.NextStyle = index.ParDiff[paStyle];
    // For n = 1 the left indent is 480 and the first line hangs back by 240, starting at 240; each
    // further level moves both by 240.
    index.ParDiff[paLeftIndent] = (n + 1) * 240;
    index.ParDiff[paFirstIndent] = -240;
    index.ParDiff[paWidowControl] = 1;
  }
  TStyle& indexHeading = add("Index Heading", 0, -1);
  indexHeading.NextStyle = indexHeading.ParDiff[paStyle];
  indexHeading.CharDiff[caBold] = 1;
  indexHeading.ParDiff[paAlignment] = 1;
  indexHeading.ParDiff[paKeepNext] = 1;
  indexHeading.ParDiff[paSpaceBefore] = 144;
  indexHeading.ParDiff[paSpaceAfter] = 72;
  add("Footnote Text", 0, -1);
  add("Endnote Text", 0, -1);
  AssignStyleIds(template_);
}

const TStyle* TStyleManager::TemplateStyle(int32_t styleId) const {
  // An id not found gives -1, which Item turns into null.
  return template_.Item(template_.FindById(styleId));
}

void TStyleManager::AssignStyleIds(TStyleList& list) const {
  if (Suspended) return;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TStyle& style = list[i];
    // Ids are derived afresh from the names, so a renamed style loses its old id. The first
    // matching row wins.
    style.StyleId = -1;
    // The display table and the file table hold the same texts.
    for (int id = 0; id < kBuiltinStyleCount; ++id) {
      if (CompareTextFolded(style.Name, BuiltinStyleNames[static_cast<size_t>(id)]) == 0) {
        style.StyleId = id;
        break;
      }
    }
    if (style.StyleId >= 0) {
      style.Name = BuiltinStyleNames[static_cast<size_t>(style.StyleId)];
      style.DisplayName = style.Name;
      // A recognised heading has its outline level forced to match its id, replacing a different
      // level it carried.
      if (style.IsHeading()) style.ParDiff[paOutlineLevel] = style.StyleId - 1;
    } else {
      style.DisplayName = style.Name;
    }
  }
}

void TStyleManager::AddBuiltinStyles(TStyleList& list) const {
  TImportStylesInfo info;
  info.Mode = 0;
  info.Source = &template_;
  // Index 0 is the template's "Normal". Its next style is itself, which the importer resolves to
  // the destination's index. Even when the list already has the style, the import still reassigns
  // the ids of the whole list.
  info.Requested = {0};
  list.Import(info, false);
}

namespace {

class TStyleManagerDocStyles : public IDocStyles {
 public:
  void CreateStyleList(TDoc& doc) override {
    // Frees an earlier list, so references into it end here; deleting a null pointer does nothing.
    delete doc.Styles;
    doc.Styles = new TStyleList(&doc);
  }
  void AddBuiltinStyles(TDoc& doc) override {
    if (!doc.Styles) CreateStyleList(doc);
    StyleManager().AddBuiltinStyles(*doc.Styles);
  }
  void FreeStyleList(TDoc& doc) override {
    delete doc.Styles;
    // Cleared so that a later AddBuiltinStyles makes a new list instead of using the freed one.
    doc.Styles = nullptr;
  }
};

}  // namespace

IDocStyles& StyleManagerDocStyles() {
  static TStyleManagerDocStyles styles;
  return styles;
}

TStyleManager& CreateStyleManager(int32_t normalFontIndex) {
  // References obtained from an earlier manager become invalid here.
  delete gStyleManager;
  gStyleManager = new TStyleManager(normalFontIndex);
  return *gStyleManager;
}

TStyleManager& StyleManager() {
  if (!gStyleManager) {
    // A missing font manager or a negative "Arial" index falls back to font index 0.
    const TFontManager* fonts = FontManager();
    gStyleManager = new TStyleManager(fonts && fonts->ArialIndex() >= 0 ? fonts->ArialIndex() : 0);
  }
  return *gStyleManager;
}

void FreeStyleManager() {
  delete gStyleManager;
  // The null pointer makes a later call to StyleManager build a new manager.
  gStyleManager = nullptr;
}

}  // namespace qv
