// The search engine behind Find and Replace: the pattern compiler (find and replace
// patterns, with and without wildcards), the backtracking matcher and the search through
// the document. The window owns the options and runs the commands; this is what it calls.
//
// Patterns are outside input (typed, kept in the find history), so both halves are
// bounded: groups do not nest, so the compiler and the matcher recurse at most three
// levels, and every search has a budget of matcher steps that grows with the text it
// covers; a pattern that exhausts it ends the search with TFoundRange::TooComplex set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/Document.h"

namespace qv {

enum TTokenKind : uint8_t {
  tkSequence = 0,  // the root, or a group
  tkChar = 1,      // one character or character class
  tkSet = 2,
  tkExcludedSet = 3,
  tkReference = 4,  // a group reference; group index -1 = the whole found text
  tkWordStart = 5,
  tkWordEnd = 6,
  tkParStart = 7,
};

// Pattern codes beside the position codes below 22 and the characters of 32 and more.
enum TPatternCode : uint16_t {
  pcAnyChar = 22,
  pcAnyDigit = 23,
  pcAnyLetter = 24,
  pcAnyUpper = 25,
  pcAnyLower = 26,
  pcWhiteSpace = 27,
  pcFootnoteMark = 28,
  pcEndnoteMark = 29,
  pcFoundText = 30,
  pcClipboard = 31,
};

inline constexpr int32_t kUnboundedRepeat = 2147483647;
inline constexpr int32_t kNoBar = INT32_MIN;

// Option bits of the find-and-replace window (the setting FindTextFlags).
enum TFindOption : uint8_t {
  foExactMatch = 0x01,
  foWholeWords = 0x02,
  foBackward = 0x04,
  foWildcards = 0x08,
};

struct TTokenState {
  int32_t Count = 0;
  int32_t Limit = kUnboundedRepeat;
  TDocPos Start{};
  TDocPos End{};
};

// One node of a compiled pattern; the matcher keeps its whole state in these.
class TToken {
 public:
  TToken() = default;
  TToken(const TToken&) = delete;
  TToken& operator=(const TToken&) = delete;

  uint8_t Kind = tkSequence;
  int32_t Count = 0;  // repetitions matched in this attempt; -1: optional, nothing yet
  int32_t Min = 1;
  int32_t Max = 1;  // kUnboundedRepeat = no limit
  uint8_t Backtracking = 0;  // 1 greedy, 0 lazy
  int32_t Limit = kUnboundedRepeat;
  uint8_t Done = 0;
  TDocPos Start{};
  TDocPos End{};
  std::vector<std::unique_ptr<TToken>> Elements;  // sequences
  std::vector<TToken*> Groups;  // root: the groups in the order of their closing brackets
  uint16_t Code = 0;            // character kind
  uint8_t Exact = 0;            // written as a caret sequence
  std::vector<uint32_t> Ranges;     // sets: low 16 bits first code, high 16 bits last
  std::vector<uint8_t> RangeExact;  // parallel to Ranges
  int32_t GroupIndex = 0;           // references
  uint8_t Referenced = 0;
  uint8_t Placed = 0;
  int32_t FoundStart = kNoBar;  // root: first element inside the found part
  int32_t FoundEnd = kNoBar;    // root: first element after it
  TTokenState SavedA;
  TTokenState SavedB;
  TDocPos PlacedStart{};
  TDocPos PlacedEnd{};

  int32_t ElementCount() const { return static_cast<int32_t>(Elements.size()); }
  TToken& Element(int32_t i) { return *Elements[static_cast<size_t>(i)]; }
};

// Process-wide compiler state and the window's inputs that the compiler reads.
struct TPatternState {
  std::string ErrorText;          // message of the first refusal; empty after a silent one
  bool FormatOnly = false;        // the find pattern is the built-in pattern of a format search
  bool SkipOptionalHyphens = true;  // cleared by ^- in the find pattern
  uint8_t Options = 0;             // TFindOption bits
  bool FindFormatHasParValues = false;  // the find format has paragraph values or a style
};
TPatternState& PatternState();

// The two compiled patterns of the process, reused by every compile.
TToken& FindRoot();
TToken& ReplaceRoot();

// Compiles the text into the root. position is 1-based, passed by reference and left on
// the last character used; the top-level call passes 1 and nesting false. On failure
// PatternState().ErrorText holds the message, or is empty for a silent refusal.
bool CompilePattern(TToken& root, std::u16string_view text, int32_t& position, bool wildcards,
                    bool replacePattern, bool nesting);
// Flat entry: the pattern as UTF-16 little-endian bytes (an odd last byte is ignored),
// compiled at top level into the find or the replace root.
bool CompilePatternBytes(const uint8_t* data, size_t size, bool wildcards, bool replacePattern);

// Reads one character or caret sequence at the 1-based position and leaves the position on
// its last character; 0 on a refusal.
uint16_t ParseCaretCode(std::u16string_view text, int32_t& position, bool replacePattern,
                        bool& exact);
// "^" and a letter: the caret table; one character: the special-character mapping; 0 when
// not found or not allowed in this pattern.
uint16_t CaretLetterToCode(std::u16string_view text, bool replacePattern);

// What a search asks of the window and the rest of the program: the message pump, Esc,
// the status-bar progress and the tick count. Tests install stand-ins.
class ISearchHost {
 public:
  virtual ~ISearchHost() = default;
  virtual uint32_t TickCount();
  // Lets queued messages run once (the window's busy flag set, Esc registered).
  virtual void PumpMessages(TDoc& doc);
  // The command manager's cancel flag (Esc pressed while the messages ran); a search that it
  // stopped clears it.
  virtual bool Cancelled();
  virtual void SetProgress(int32_t /*value*/) {}
};
ISearchHost& SearchHost();
ISearchHost* SetSearchHost(ISearchHost* host);

// A find or replace format: kMixed in a value means any value.
struct TFindFormat {
  TCharFormat Char{};
  TParFormat Par{};
  std::string StyleName;
};
void ClearFindFormat(TFindFormat& format);
bool IsFindFormatEmpty(const TFindFormat& format);

struct TFoundRange {
  uint8_t Found = 0;
  uint8_t TooComplex = 0;  // the pattern exhausted the search's step budget
  TDocPos Start{};
  TDocPos End{};
};

// Everything one search reads beside the document and the compiled find root.
struct TSearchOptions {
  uint8_t Options = 0;               // TFindOption bits
  const TFindFormat* Format = nullptr;  // the find format; nullptr = none
  int MeasureUnit = 0;               // the user's unit for comparing indents
  // Matcher steps allowed per character of the searched text, and a floor.
  int64_t StepsPerChar = 64;
  int64_t MinSteps = 1000000;
};

// The code and the text character match (the classes of quotes, dashes and spaces, or the
// comparison that ignores case and accents, unless exact).
bool MatchCharToToken(uint16_t code, char16_t ch, bool exact);

// The word-delimiter test of the paragraph's position (beyond the end: a delimiter): a
// word separator of the class table (position codes included), a UTF-16 character that is
// not a letter or digit, or an apostrophe-like character in French or Italian text.
bool IsWordDelimiterAt(TDoc& doc, int32_t par, int32_t offset);

// True when the document's search-in-scope flag is clear or the position lies in the
// search scope, both ends included.
bool InSearchScope(const TDoc& doc, const TDocPos& pos);

// Searches with the compiled find root from start: forward to the end of the scope or
// backward (no element at or after limit). Sets the document's last match on a find.
bool FindNext(TDoc& doc, const TSearchOptions& options, const TDocPos& start,
              const TDocPos& limit, TFoundRange& found, int32_t progressBase, bool progress);

// ---- Replacing ----

// What a replacement needs of the paste engine, which installs both at start-up (tests
// install stand-ins). Each leaves the caret (the current post-actions' caret) at the end of
// what it pasted. A replacement that would need one that is not installed is refused before
// anything changes.
//
// Moves (flags 0x2000) or copies the fragment, or with none the range start..end, to target,
// as the paste engine does.
using TMoveOrCopyFragment = void (*)(TDoc& doc, const TCompoundFragment* fragment,
                                     const TDocPos& start, const TDocPos& end,
                                     const TDocPos& target, uint16_t flags);
TMoveOrCopyFragment MoveOrCopyFragmentHook();
TMoveOrCopyFragment SetMoveOrCopyFragmentHook(TMoveOrCopyFragment hook);
// Pastes the clipboard at the document's caret with the plain paste.
using TPasteClipboard = void (*)(TDoc& doc);
TPasteClipboard PasteClipboardHook();
TPasteClipboard SetPasteClipboardHook(TPasteClipboard hook);

inline constexpr uint16_t kMoveFragment = 0x2000;

// Turns the found text into what the compiled replace root describes, inside the undo
// operation the caller has opened, then applies the replace format (nullptr or empty: none).
// The caret ends after the replacement. Always leaves at least one step in the open
// operation. False, with nothing changed, when the range is not a range of the document or
// the replacement needs a move, copy or paste that no service is installed for.
bool ReplaceMatch(TDoc& doc, const TFoundRange& found, const TFindFormat* replaceFormat);

// What one Replace All pass is told and tells back.
struct TReplaceAllRun {
  bool Joined = false;    // the operation is undone together with the previous one
  bool Progress = false;  // the host's progress follows the paragraphs passed
  // Out: the pass ended on a pattern out of its step budget, or on a refused replacement.
  bool TooComplex = false;
  bool Refused = false;
};

// Replace All of the find-and-replace window, without its questions and messages: from
// start (forward, or backward with foBackward) every match in the search scope is replaced
// inside one undo operation (caption 23), which is committed when anything was replaced.
// Returns the number of replacements; stops early on a refused replacement or a search that
// was cancelled or ran out of steps.
int32_t ReplaceAll(TDoc& doc, const TSearchOptions& options, const TFindFormat* replaceFormat,
                   const TDocPos& start, TReplaceAllRun* run = nullptr);

}  // namespace qv
