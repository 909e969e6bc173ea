// The AutoCorrect command: every rule over the selection or the whole document, asking the
// user about each change through the confirmation pop-up.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

// Answers of the confirmation.
enum TAutocorrectAnswer : int32_t {
  aaAccept = 1,
  aaAcceptAll = 2,
  aaAutocorrectAll = 3,
  aaReject = 4,
  aaRejectAll = 5,
  aaCancel = 6,
};

// The confirmation pop-up as the document run sees it. The proofing dialogs install the
// window; tests install scripted answers. Without one every question is answered Cancel, so
// that nothing changes unasked.
class IAutocorrectConfirm {
 public:
  virtual ~IAutocorrectConfirm() = default;
  // Asks about the change that is selected on screen: the caption of its kind, the word that
  // the add-to-exceptions button would take, the language. One of TAutocorrectAnswer.
  virtual int32_t AskAutocorrectChange(const std::u16string& caption, const std::string& lastWord,
                                       int32_t language) = 0;
  // Lets the shown pop-up handle pending input once; true when the user cancelled there.
  virtual bool PollAutocorrectCancel() { return false; }
  // The run ended: the pop-up hides.
  virtual void HideAutocorrectPopup() {}
};
IAutocorrectConfirm* AutocorrectConfirm();
// Installs (nullptr: none) and returns the previous one; the caller keeps ownership.
IAutocorrectConfirm* SetAutocorrectConfirm(IAutocorrectConfirm* confirm);

// The state of one document run.
struct TAutocorrectDocumentRun {
  int32_t Accepted = 0;       // changes the user kept
  bool Cancelled = false;
  bool CorrectAll = false;    // the answer AutoCorrect All was given
  bool Asked = false;         // the pop-up was shown during the run
};

// One paragraph of the document run: both passes over it with a question for each change.
// False when the user cancelled.
bool AutocorrectParagraph(TDoc& doc, int32_t par, TAutocorrectDocumentRun& run);

// The AutoCorrect command over the selection's paragraphs, or else over the body from the
// caret's paragraph to its end and on from its start to the paragraph before the caret's.
// Returns the number of accepted changes, -1 when cancelled. Shows "AutoCorrect complete."
// with the count unless cancelled.
int32_t AutocorrectDocument(TDoc& doc);

}  // namespace qv
