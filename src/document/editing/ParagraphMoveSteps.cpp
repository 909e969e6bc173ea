// Moving paragraph blocks and replacing special characters as recorded steps.
#include "document/editing/ParagraphMoveSteps.h"

#include <memory>

#include "document/editing/Operations.h"
#include "document/editing/TextSteps.h"
#include "foundation/Exceptions.h"

namespace qv {

void MoveParagraphsStep(TDoc& doc, int32_t first, int32_t last, bool acrossStories, int32_t target) {
  const int32_t count = doc.ParCount();
  if (first < 0 || last < first || last >= count || target < 0 || target > count ||
      (target > first && target <= last))
    throw Exception("Paragraph move outside the document");
  auto step = std::make_unique<TMoveParsOperation>(doc);
  step->First = first;
  step->Count = last - first + 1;
  step->Target = target;
  if (acrossStories) {
    const int32_t source = doc.StoryOfParagraph(first);
    const int32_t dest = doc.StoryOfParagraph(target < count ? target : count - 1);
    if (source != dest) {
      step->StoryChange = 1;
      step->SourceStory = static_cast<uint8_t>(source);
      step->TargetStory = static_cast<uint8_t>(dest);
    }
  }
  if (!step->StoryChange && (target == first || target == last + 1)) return;  // already there
  RecordStep(doc, std::move(step));
}

void ReplaceSpecialCharStep(TDoc& doc, int32_t par, int32_t offset, uint8_t code) {
  if (par < 0 || par >= doc.ParCount()) throw Exception("Text step outside the document");
  // The step checks the code and the character at the position when it first runs; a step
  // whose first run raises is freed by RecordStep and nothing is recorded.
  RecordStep(doc, std::make_unique<TFastReplaceTextOperation2>(doc, par, offset, code));
}

}  // namespace qv
