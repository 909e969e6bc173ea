// What the two halves of the object-command handler share.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

class TCommandManager;
class TDoc;

// The table and formatting-search ids (15900 to 17999); doc may be nullptr.
void ExecuteTableCommand(int32_t id, TDoc* doc, TCommandManager& manager);
// Delete section (15664) on the section highlighted in the Sections panel.
void DeleteHighlightedSection(TDoc& doc, TCommandManager& manager);
// Runs, when set, inside Delete section's operation just before the deletion (tests make it
// throw to check that a failure leaves the document as it was).
std::function<void()>& TestHookBeforeSectionDelete();

}  // namespace qv
