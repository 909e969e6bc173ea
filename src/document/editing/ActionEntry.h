// The action entry (TDoc::PerformAction): its arguments, the table of action kinds with
// their captions, and the registration of the kinds' workers by the areas that own them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "document/editing/Operations.h"
#include "foundation/Exceptions.h"

namespace qv {

// A wrong argument list given to an action: a missing argument or one of another type.
QV_EXCEPTION_CLASS(EActionArgument, Exception);

// The arguments of an action: references to the caller's values, in the order the kind's
// row gives. A worker reads them by index and type; a missing argument or one of another
// type raises EActionArgument instead of being read as something else.
class TActionArgs {
 public:
  TActionArgs() = default;
  template <class... T>
  explicit TActionArgs(T&... values) {
    (items_.emplace_back(&values), ...);
  }

  // Appends a reference to the value, or a nil argument.
  template <class T>
  TActionArgs& Add(T* value) {
    items_.emplace_back(value);
    return *this;
  }

  TActionArgs& AddNil() {
    items_.emplace_back(nullptr);
    return *this;
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The highest index (-1 when empty).
  int32_t High() const { return Count() - 1; }

  // The argument at i, or nullptr when the list is shorter or the argument nil.
  template <class T>
  T* Find(int32_t i) const {
    if (i < 0 || i >= Count()) return nullptr;
    const std::any& item = items_[static_cast<size_t>(i)];
    if (const auto p = std::any_cast<T*>(&item)) return *p;
    if constexpr (std::is_const_v<T>) {
      if (const auto p = std::any_cast<std::remove_const_t<T>*>(&item)) return *p;
    }
    if (item.type() == typeid(std::nullptr_t)) return nullptr;
    throw EActionArgument("Action argument " + std::to_string(i) + " has another type.");
  }
  template <class T>
  T& Get(int32_t i) const {
    T* p = Find<T>(i);
    if (!p) throw EActionArgument("Action argument " + std::to_string(i) + " is missing.");
    return *p;
  }

 private:
  std::vector<std::any> items_;
};

// The state of one call of the entry, handed to a kind's worker and hooks.
struct TActionCall {
  TDoc& Doc;
  uint8_t Kind;
  const TActionArgs& Args;
  TOperation* Operation;  // the open operation (nullptr once it is committed or freed)
  bool Result = false;    // the worker's result
  bool Committed = false;
  std::any State;  // what a hook before the worker keeps for the hooks after it
};

// What an area registers for a kind: the worker, and optionally the caption chosen from
// the arguments and the kind's own work before the worker, after a commit and in every
// case afterwards. The entry runs the follow-ups of this unit itself.
struct TActionWorker {
  TActionWorker() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a worker is given by its function alone
  TActionWorker(std::function<bool(TActionCall&)> run) : Run(std::move(run)) {}

  std::function<bool(TActionCall&)> Run;
  std::function<uint8_t(const TActionArgs&)> Caption;  // empty: the table's caption
  std::function<void(TActionCall&)> Before;
  std::function<void(TActionCall&)> AfterCommit;
  std::function<void(TActionCall&)> Always;
};

inline constexpr int32_t kActionKindCount = 82;

// Installs the worker of a kind (0 to 81) and returns the previous one; an empty Run
// removes it. A kind without a worker changes nothing.
TActionWorker SetActionWorker(uint8_t kind, TActionWorker worker);
bool HasActionWorker(uint8_t kind);

// The caption index of the kind for these arguments (0 for kinds beyond the table).
uint8_t ActionCaption(uint8_t kind, const TActionArgs& args);

// Runs a follow-up action: sets CaptionOverride, performs the kind on the same document and
// joins the nested operation to the outer one when both committed. outerCommitted is the
// outer action's committed state; returns whether the nested action committed.
bool PerformFollowUp(TDoc& doc, bool outerCommitted, uint8_t kind, const TActionArgs& args,
                     uint8_t captionOverride);

// Runs the steps as one undoable operation with the caption, inside a sensitive operation: an
// operation that changed nothing is dropped; a step that raises has what ran taken back (last
// first) before the exception goes on. True when the operation was kept.
bool RunAsOneOperation(TDoc& doc, uint8_t caption, const std::function<void()>& steps);

// Document flags of the action entry and the undo history.
enum TEditFlag : int32_t {
  efHeaderFooterChanged = 27,  // header/footer text changed while recording
  efPostActionPaginating = 30,
  efRepaginationSuspended = 32,
  efTypedUndone = 39,  // a single typed character or space was undone or redone
  efUndoing = 41,
  efUndoingOrRedoing = 42,
  efFollowingLink = 43,
  efTypingWord = 73,  // looking at the word being typed
  efCheckingPendingWord = 101,
  efSpellMarksRepaint = 102,
  efPerformingAction = 112,
  efRefreshCaret = 118,
  efPaintRequested = 119,
  efPaintDeferred = 120,
  efChangedWhileRecording = 116,
};

}  // namespace qv
