// What one LayoutRangeIntoBox call shares with the table branch it runs: the stack of layout
// marks (saved page states with their kind and the result flags at the time) and the open
// keep-with-next chain. Internal to box layout and table layout.
#pragma once

#include <cstdint>
#include <vector>

#include "document/layout/Boxes.h"

namespace qv {

enum TMarkKind : int32_t { mkParagraphRun = 0, mkTable = 1, mkTableRow = 2, mkKeepChain = 3 };

struct TLayoutMark {
  TLayoutState* State;
  int32_t Kind;
  uint8_t Flags;
};

// Mark lists are lent by one process-wide pool and keep their room when they come back, so
// that a layout call does not allocate for its marks.
std::vector<TLayoutMark> TakeMarkList();
void GiveMarkList(std::vector<TLayoutMark>&& marks);

// Every mark still open is dropped (without restoring) when the stack goes.
class TMarkStack {
 public:
  explicit TMarkStack(TPage* page) : page_(page), marks_(TakeMarkList()) {}
  ~TMarkStack() {
    while (!marks_.empty()) DropTop();
    GiveMarkList(std::move(marks_));
  }
  TMarkStack(const TMarkStack&) = delete;
  TMarkStack& operator=(const TMarkStack&) = delete;

  void Push(int32_t kind, uint8_t flags) {
    if (!page_) return;
    marks_.push_back({page_->PushLayoutState(), kind, flags});
  }
  bool Has(int32_t kind) const {
    for (const TMark& m : marks_)
      if (m.Kind == kind) return true;
    return false;
  }
  // Restores the newest mark of the kind (dropping newer ones) and drops it; false when there
  // is none. flags receives the result flags recorded with it.
  bool RollBack(int32_t kind, uint8_t& flags) {
    if (!Has(kind)) return false;
    while (marks_.back().Kind != kind) DropTop();
    // Whatever a nested call left above the mark goes first, so that the top is this mark.
    while (!page_->SavedStates.empty() && page_->SavedStates.back().get() != marks_.back().State)
      page_->DropTopLayoutState();
    page_->RestoreLayoutState();
    flags = marks_.back().Flags;
    DropTop();
    return true;
  }
  // Drops the newest mark of the kind without restoring.
  void Release(int32_t kind) {
    for (size_t i = marks_.size(); i-- > 0;)
      if (marks_[i].Kind == kind) {
        page_->DropLayoutState(marks_[i].State);
        marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }

 private:
  using TMark = TLayoutMark;
  void DropTop() {
    page_->DropLayoutState(marks_.back().State);
    marks_.pop_back();
  }
  TPage* page_;
  std::vector<TMark> marks_;
};

struct TKeepChain {
  bool Open = false;
  bool AtTop = false;  // the chain started at the top of its column
  int32_t LastPar = 0;
  TDocPos Start{};
};

// Opens a keep chain at the range's start paragraph when none is open, the range starts at
// the paragraph's beginning, the box holds body or note text and the paragraph keeps with the next one.
void StartKeepChain(TBox* box, const TDocRange& range, TKeepChain& chain, TMarkStack& marks,
                    uint8_t result);

// Lays the table at the range's start into the box (the table branch of LayoutRangeIntoBox;
// entry is where that call's range started). result carries the call's flags in and out; true when the caller goes on with the
// paragraph after the table.
bool LayoutTableIntoBox(TBox* box, TDocRange& range, const TDocPos& entry, TMarkStack& marks,
                        TKeepChain& chain, uint8_t& result);

// The paragraph lies in a row of its table that ends with its row-end mark and row format;
// paragraphs of damaged table structure are laid out as plain text instead.
bool TableRowsNamed(TDoc& doc, int32_t par);

// The table box being laid out, or nullptr.
TTableBox* TableBoxBeingBuilt();

}  // namespace qv
