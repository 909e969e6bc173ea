// "Apply Document Template": the styles and page settings of a template or another open
// document applied to the active document as one undoable operation, optionally previewed
// while the user picks a source (each preview undone before the next, a preview taken back
// on Cancel without leaving anything to redo).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

inline constexpr uint8_t kApplyTemplateCaption = 37;  // "apply document template"

// One source: a template (its name below the templates folder) or an open document.
struct TTemplateSource {
  std::string FileName;
  std::string Name;           // the template's name below the folder, or the file name
  bool IsTemplate = false;
  TDoc* OpenDocument = nullptr;  // an open document (not owned)
};

struct TApplyTemplateHooks {
  // Loads a source that is not open: a document owned by the caller, nullptr when it could not
  // be loaded (the loader said why).
  std::function<std::unique_ptr<TDoc>(const TTemplateSource& source)> Load;
};

// The list's caption of a source: "Template \"%s\"" or "Document \"%s\"".
std::string TemplateSourceCaption(const TTemplateSource& source);

// Applies the page settings of the source's first section to the whole document and imports
// its styles (same-named styles replaced), as one operation with caption 37. True when the
// operation was kept.
bool ApplyTemplateSource(TDoc& doc, TDoc& source);

class TApplyTemplateForm : public TStdDlgForm {
 public:
  // sources: every candidate (the caller leaves out the active document's own file).
  TApplyTemplateForm(TComponent* owner, TDoc& doc, std::vector<TTemplateSource> sources, TApplyTemplateHooks hooks);
  ~TApplyTemplateForm() override;
  TListBox* DocLstBx = nullptr;
  TCheckBox* PreviewChkBx = nullptr;
  TDoc& Doc;
  std::vector<TTemplateSource> Sources;  // in list order
  TApplyTemplateHooks Hooks;
  int32_t Applied = -1;  // the source applied now (-1 none)

  // Applies the selected source (reverting a previous one first); false when it could not be
  // loaded or changed nothing.
  bool ApplySelected();
  // Takes back the source applied: undone, nothing left to redo.
  void Revert();
  void DocLstBxClick(TControl* sender);
  void PreviewChkBxClick(TControl* sender);
  // OK applies the selection when it is not applied yet.
  void DlgButtonClick(TControl* sender) override;

 private:
  TDoc* SourceDocument(int32_t index);
  uint32_t appliedSerial_ = 0;
  std::unique_ptr<TDoc> loaded_;  // a source loaded only for the dialog
  int32_t loadedIndex_ = -1;
};

// The dialog on the document; true when OK applied a source.
bool ExecuteApplyTemplateDialog(TDoc& doc, std::vector<TTemplateSource> sources, const TApplyTemplateHooks& hooks);

}  // namespace qv
