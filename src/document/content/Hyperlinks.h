// Hyperlinks: HYPERLINK fields (code 88) whose instruction names a target (a file path, a
// web or mail address), a bookmark part ("\l") and a screen tip ("\o"); a link with an empty
// target and a bookmark part is internal. Inserting, editing, deactivating and showing the
// addresses of links are undoable actions; following a link goes to its bookmark, or hands
// the target to FollowLink, which alone decides what may open without a question.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

// Action kinds of this unit.
inline constexpr uint8_t kSetFieldInstructionAction = 33;
inline constexpr uint8_t kDeactivateHyperlinkAction = 34;
inline constexpr uint8_t kDeactivateSelectedHyperlinksAction = 35;
inline constexpr uint8_t kEditHyperlinkAction = 36;
inline constexpr uint8_t kShowHyperlinkAddressesAction = 37;

inline constexpr int32_t kHyperlinkSound = 10140;       // "Clicking of a hyperlink"
inline constexpr uint8_t kBrokenLinksMessage = 38;      // optional message
extern const char* const kBrokenHyperlinksQuestion;

// The character format of links: every attribute unset except underline kind and colour,
// from the settings "HLinkULine" (1) and "HLinkColor" (0xFF0000), read at start-up.
TCharFormat HyperlinkCharFormat();
void SetHyperlinkFormatSettings(int32_t underline, int32_t color);

// Kind 33: a step that replaces the field's instruction.
void SetFieldInstruction(TDoc& doc, TField* field, const std::u16string& instruction);
// A link over the selection's ranges (last first): the display text, when given or when
// only a caret is selected, replaces the range; else the selected text becomes the link's.
void InsertHyperlink(TDoc& doc, const std::u16string& instruction, const std::u16string& displayText);
// Kind 34: the link at the caret loses its field (its text stays, in the surrounding
// underline and colour). False when there is none.
bool DeactivateHyperlinkAtCaret(TDoc& doc);
// Kind 35: every link the selection touches, last first; selection and caret kept.
void DeactivateSelectedHyperlinks(TDoc& doc);
// Kind 36: the selected links are removed (last first) and one link is inserted.
void EditHyperlink(TDoc& doc, const std::u16string& instruction, const std::u16string& displayText);
// Kind 37: each selected link shows its address (target, "#" and the bookmark part).
void ShowHyperlinkAddresses(TDoc& doc);

// Internal links to bookmarks that do not exist: after the question, they become the
// selection. False when there are none or the answer is No.
bool CheckBrokenHyperlinks(TDoc& doc);
// Goes to an internal link's bookmark (the link enters the history) or opens the target,
// handed on as UTF-8; a target or bookmark holding a zero character is refused with the link
// error.
void FollowHyperlink(TDoc& doc, TField* link);

}  // namespace qv
