// How the window and view commands and the dispatcher's side-by-side viewing move document
// windows: their show state, their normal-state rectangle, their placement, the front window,
// the MDI arrangements and the main window's full-screen state. The default works on the
// document windows (TDocForm) and the main window; tests install a stand-in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace qv {

class TDoc;

// A window's placement: its show state and normal-state rectangle.
struct TWindowPlacementRecord {
  int32_t State = 0;  // 0 normal, 1 minimised, 2 maximised
  TRect Normal{};
  friend bool operator==(const TWindowPlacementRecord&, const TWindowPlacementRecord&) = default;
};

class IDocWindowArranger {
 public:
  virtual ~IDocWindowArranger() = default;
  // The document has a window that these calls can move.
  virtual bool HasWindow(TDoc& doc);
  // 0 normal, 1 minimised, 2 maximised.
  virtual int32_t WindowState(TDoc& doc);
  virtual void SetWindowState(TDoc& doc, int32_t state);
  virtual TRect NormalRect(TDoc& doc);
  // Places the window in the normal state at the rectangle.
  virtual void SetNormalRect(TDoc& doc, const TRect& rect);
  virtual void BringToFront(TDoc& doc);
  virtual void Activate(TDoc& doc);
  // The main window's document area (its size when maximised).
  virtual TSize DocumentArea();
  // The "Minimize all" bookkeeping of a window: its flag and the state it had.
  virtual bool MinimizedByMinimizeAll(TDoc& doc);
  virtual void SetMinimizedByMinimizeAll(TDoc& doc, bool on, int32_t previousState);
  virtual int32_t StateBeforeMinimizeAll(TDoc& doc);
  // The MDI arrangements: cascade, tile horizontally (one above the other) or vertically.
  virtual void Cascade();
  virtual void Tile(bool horizontal);
  // Full screen: the main window's flag, entering (its placement saved, maximised without
  // border) and leaving (border and placement back).
  virtual bool FullScreen();
  virtual void EnterFullScreen();
  virtual void LeaveFullScreen();
  // Window animation suspended while the windows change.
  virtual void SuspendAnimation(bool suspended) { (void)suspended; }

  TWindowPlacementRecord Placement(TDoc& doc) { return TWindowPlacementRecord{WindowState(doc), NormalRect(doc)}; }
  void SetPlacement(TDoc& doc, const TWindowPlacementRecord& placement) {
    SetNormalRect(doc, placement.Normal);
    SetWindowState(doc, placement.State);
  }
};
IDocWindowArranger& DocWindowArranger();
IDocWindowArranger* SetDocWindowArranger(IDocWindowArranger* arranger);

}  // namespace qv
