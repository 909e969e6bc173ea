// A document-window host that hands every call to the host installed before it (the
// defaults when there is none). The program's hosts stack up: each overrides what it serves
// and passes the rest on, so a call the upper host does not know still reaches the one that
// serves it. A method added to IDocFormHost is added here too; a default that asks the host
// for something else runs on the chain's top instead of being passed on.
#pragma once

#include <string>
#include <vector>

#include "docwindow/DocForm.h"

namespace qv {

class TChainedDocFormHost : public IDocFormHost {
 public:
  IDocFormHost* Previous = nullptr;
  IDocFormHost& P() const { return Previous ? *Previous : fallback_; }

  TPopupMenu* ResourcePopupMenu(const std::string& name) override { return P().ResourcePopupMenu(name); }
  TSize DocumentAreaSize() override { return P().DocumentAreaSize(); }
  TPoint NextWindowPosition() const override { return P().NextWindowPosition(); }
  void SetNextWindowPosition(TPoint position) override { P().SetNextWindowPosition(position); }
  bool FullScreen() const override { return P().FullScreen(); }
  void InvalidateUI() override { P().InvalidateUI(); }
  void SetActivationFlag() override { P().SetActivationFlag(); }
  void ClearStatusMessage(TDoc& doc) override { P().ClearStatusMessage(doc); }
  void SetActiveWindowDocument(TDoc* doc) override { P().SetActiveWindowDocument(doc); }
  void WindowDocumentFreed(const TDoc& doc) override { P().WindowDocumentFreed(doc); }
  bool PrintSnapshot(gdi::HDC& dc, TPoint& mainClientOrigin) override { return P().PrintSnapshot(dc, mainClientOrigin); }
  void DrawRulerHighlight(gdi::HDC dc, int32_t width, int32_t height) override { P().DrawRulerHighlight(dc, width, height); }
  bool SaveDocument(TDoc& doc) override { return P().SaveDocument(doc); }
  void CloseDocument(TDoc& doc) override { P().CloseDocument(doc); }
  bool IsClipBank(const TDoc& doc) const override { return P().IsClipBank(doc); }
  void CancelFragmentPreview() override { P().CancelFragmentPreview(); }
  bool CompletionPopupShown() override { return P().CompletionPopupShown(); }
  void HideCompletionPopup() override { P().HideCompletionPopup(); }
  void HideClipNamePopup() override { P().HideClipNamePopup(); }
  bool IsPopupWindow(win::HWND wnd) override { return P().IsPopupWindow(wnd); }
  bool ClipNamePopupShown() override { return P().ClipNamePopupShown(); }
  TDocRange ClipNamePrefixRange() override { return P().ClipNamePrefixRange(); }
  void ShowClipNamePopup(TDoc& doc, const std::string& folder) override { P().ShowClipNamePopup(doc, folder); }
  void SetCurrentClip(const std::string& name) override { P().SetCurrentClip(name); }
  std::vector<std::string> PopupItems() override { return P().PopupItems(); }
  int32_t PopupIndex() override { return P().PopupIndex(); }
  void SetPopupIndex(int32_t index) override { P().SetPopupIndex(index); }
  int32_t PopupRows() override { return P().PopupRows(); }
  std::string CompletionText() override { return P().CompletionText(); }
  void SetCompletionText(const std::string& text) override { P().SetCompletionText(text); }
  bool RefreshCompletionCandidates(TDoc& doc) override { return P().RefreshCompletionCandidates(doc); }
  void ShowCompletionPopup(TDoc& doc) override { P().ShowCompletionPopup(doc); }
  bool AltNumPadMarked() override { return P().AltNumPadMarked(); }
  void ClearAltNumPadMark() override { P().ClearAltNumPadMark(); }
  bool CollectingAltCode() override { return P().CollectingAltCode(); }
  void AltCodeKeyUp(TMessageRecord& message) override { P().AltCodeKeyUp(message); }
  bool SysKeyUp(TMessageRecord& message) override { return P().SysKeyUp(message); }
  int32_t MouseTool() override { return P().MouseTool(); }
  void RefreshCursorAtIdle() override { P().RefreshCursorAtIdle(); }
  void SetNavigationFlag(bool on) override { P().SetNavigationFlag(on); }
  void SetStatusMessage(const std::string& text) override { P().SetStatusMessage(text); }
  int32_t BrowseObject() override { return P().BrowseObject(); }
  void SetBrowseObject(int32_t object) override { P().SetBrowseObject(object); }
  bool RulerDragged(bool vertical) override { return P().RulerDragged(vertical); }
  int32_t RulerMarginDistance(bool vertical, bool atEnd) override { return P().RulerMarginDistance(vertical, atEnd); }
  void CancelRulerDrags() override { P().CancelRulerDrags(); }
  void EraseRulerGuides() override { P().EraseRulerGuides(); }
  // The sections' menus are asked of this host (the top of the chain), so each comes from the
  // host that serves it.
  void ShowPopupSections(const std::vector<std::string>& sections, TPoint screen, const TRect* exclude) override {
    IDocFormHost::ShowPopupSections(sections, screen, exclude);
  }
  void LoadMenuResource(TMenuItem* into, const std::string& name) override { P().LoadMenuResource(into, name); }
  void TrackSpellingMenu(TPopupMenu& menu, TPoint anchor, const TRect& exclude) override { P().TrackSpellingMenu(menu, anchor, exclude); }
  void StartOleDrag(TDocForm& form) override { P().StartOleDrag(form); }
  bool ControlBoardWheel(TMessageRecord& message) override { return P().ControlBoardWheel(message); }
  void AddToFormatPalette(const TCharFormat& format) override { P().AddToFormatPalette(format); }
  void ShowInsertSymbol(const std::string& font, int32_t code) override { P().ShowInsertSymbol(font, code); }
  void SetMiddlePanTimer(TDocForm* form) override { P().SetMiddlePanTimer(form); }
  void SetCaptionOverride(int32_t caption) override { P().SetCaptionOverride(caption); }
  void RebuildMarkedCommandBars() override { P().RebuildMarkedCommandBars(); }
  void SetSuggestionFlag() override { P().SetSuggestionFlag(); }

 private:
  mutable IDocFormHost fallback_;
};

}  // namespace qv
