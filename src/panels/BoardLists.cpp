#include "panels/BoardLists.h"

#include <functional>

#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "panels/ClipLibPanel.h"
#include "panels/ControlBoard.h"

namespace qv {

namespace {

std::function<void()> gBoardListsPreviousRefresh;
bool gBoardListsInstalled = false;

}  // namespace

void RefreshControlBoardLists() {
  TClipLibPanel* clips = ClipLibPanel();
  if (clips && clips->CurrentFolder()) clips->FillClipList();
  TControlBoard* board = ControlBoard();
  if (!board || !Options().View.ControlBoard) return;
  const int32_t page = board->CurrentPage();
  if (page != bpStyles && page != bpLists && page != bpFormatPalette && page != bpClipLibrary) return;
  // Each page's list (or the clip preview) is its scrolling part, the one the wheel goes to.
  const TBoardPageHooks& hooks = board->Page(page);
  if (page == bpClipLibrary) {
    if (clips) clips->ShowPreview();
  } else if (hooks.WheelTarget) {
    hooks.WheelTarget->Invalidate();
  }
}

void InstallControlBoardListsRefresh() {
  if (gBoardListsInstalled) return;
  gBoardListsInstalled = true;
  TOptionsProgram& program = OptionsHolder().Program();
  gBoardListsPreviousRefresh = program.RefreshCommandBar;
  program.RefreshCommandBar = [] {
    if (gBoardListsPreviousRefresh) gBoardListsPreviousRefresh();
    RefreshControlBoardLists();
  };
}

void UninstallControlBoardListsRefresh() {
  if (!gBoardListsInstalled) return;
  gBoardListsInstalled = false;
  OptionsHolder().Program().RefreshCommandBar = gBoardListsPreviousRefresh;
  gBoardListsPreviousRefresh = nullptr;
}

}  // namespace qv
