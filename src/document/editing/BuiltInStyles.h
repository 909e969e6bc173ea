// Importing built-in styles that generated content needs (headers and footers, tables of
// contents, indexes, notes) from the document format's default template or, failing that,
// from the style manager's built-in styles.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TDoc;
class TStyleList;

// A template document loaded through the document shell for the duration of a scope; freed
// afterwards unless the dispatcher holds it. Doc() is nullptr when there is none (no name, no
// shell, not found) and when it is the document itself.
class TLoadedTemplate {
 public:
  TLoadedTemplate(const TDoc& doc, const std::string& name);
  ~TLoadedTemplate();
  TLoadedTemplate(const TLoadedTemplate&) = delete;
  TLoadedTemplate& operator=(const TLoadedTemplate&) = delete;
  TDoc* Doc() const { return doc_; }

 private:
  TDoc* doc_ = nullptr;
};
// The name of the default template of the document's format ("" without a shell).
std::string DefaultTemplateName(const TDoc& doc);

// Imports the style with that built-in id from the list when the document lacks it and the
// list has it (one undoable style-list replacement). True when the document has it afterwards.
bool ImportStyleIdFrom(TDoc& doc, const TStyleList& source, int32_t id);
// When the document has no style with that built-in id: imported from the default template of
// the document's format, and when still missing, from the built-in styles.
void ImportBuiltInStyle(TDoc& doc, int32_t id);

// "Header" and "Footer" when the document lacks them: from the default template of the
// document's format, else from the built-in styles, which then get a centre tab at half and a
// right tab at all of the text width of the caret's page setup. One style-list replacement.
void ImportMissingBuiltInStyles(TDoc& doc);

// The styles a table of contents of levels 1 to `levels` needs: "TOC Title" and "TOC 1" to
// "TOC levels". Imported from source (every style), named and templ (those styles only), in
// that order, each a style-list replacement; a nil document is skipped. source and named
// replace existing styles unless useExistingSettings is set; templ never does. What is still
// missing afterwards is made (CreateBuiltInStyle) in one more replacement.
void ImportTOCStyles(TDoc& doc, const TDoc* source, const TDoc* named, const TDoc* templ,
                     int32_t levels, bool useExistingSettings);

// Appends a new style of the built-in id to the list (names from the style manager, its next
// style itself) and assigns the built-in ids again. "TOC 2" to "TOC 9" follow the previous
// level when the list has it, indented 240 twips more; other TOC styles are based on
// "Normal" and indented 240 twips per level below 1. Returns the new style's index.
int32_t CreateBuiltInStyle(TStyleList& list, int32_t id);

}  // namespace qv
