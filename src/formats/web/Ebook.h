// The e-book writer: a document as an EPUB 2 book (XHTML chapter files, one style sheet,
// the pictures and optionally the fonts, the package document, the navigation file and the
// container file, zipped with a stored "mimetype" entry first), and the "Save As eBook"
// command around it with the hand-off to the outside converter.
//
// Chapters are XML that readers parse without a DTD: every character reference other than
// &amp; &lt; &gt; &quot; is written as a numeric reference. Links keep only http, https and
// mailto targets. While a book is written the process-wide decimal separator is "."; it is
// put back on every way out, as is the zip mimetype and the palette switch of the pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/Formats.h"

namespace qv {

class TDoc;
class TDocObject;

// The book's metadata as the dialog gives it (UTF-16 texts).
struct TSaveDocAsEbook_Options {
  std::u16string Title, Author, Subject, Description, Publisher, Identifier, Coverage, Rights, Price, Date;
  friend bool operator==(const TSaveDocAsEbook_Options&, const TSaveDocAsEbook_Options&) = default;
};

// One cover choice: a picture of the main text (its paragraph), and whether it is the chosen
// one.
struct TAvailableCover {
  TDocObject* Object = nullptr;
  int32_t Par = 0;
  bool Chosen = false;
};

// ---- Conversions ----

// A length in em against a font size in half-points: at most three decimals, a leading zero
// dropped (".5em;", "-.25em;"); zero is "0;".
std::string EmLength(int32_t twips, int32_t sizeHalfPoints);
// The paragraph format's declarations (unset values skipped), lengths in em against the
// class level's base size.
std::string EbookParCss(const TParFormat& format, int32_t baseHalfPoints);
// The character format's declarations; class mode gives the font size in percent, run mode
// in em against the level's base size (and 65 percent of the size for super- and
// subscripts).
std::string EbookCharCss(const TCharFormat& format, bool classMode, int32_t levelHalfPoints,
                         int32_t lineHeight = kMixed);
// "Surname, Given names": words at blanks and commas; "Le"/"La" join the surname, and
// "Jr", "Jr.", "II", "III" stay after the given names.
std::u16string AuthorFileAs(std::u16string_view author);
// 1 -> "001.html".
std::string ChapterFileName(int32_t number);
// UTF-8 text for XML: & < > " as named entities, every other entity a numeric reference,
// a lone surrogate U+FFFD, characters XML cannot hold left out.
std::string EbookXmlText(std::u16string_view text);
// The href of a link target, or "" when the target is no web or mail address: "www." gets
// "http://", a bare mail address "mailto:", and only http, https and mailto are kept.
std::string EbookLinkHref(std::u16string_view target);

// ---- Covers ----

// A fit-to-page picture, or one shown at least 200 by 200 pixels (at 96 pixels per inch).
bool IsCoverCandidate(const TDocObject& object);
// Up to ten candidates of the main text outside tables in text order; the picture at the
// start of the "_ebook_cover" bookmark is the chosen one (added when it is not among them),
// else the first.
std::vector<TAvailableCover> CollectCoverCandidates(TDoc& doc);
// Every picture of the main text outside tables in text order, for the user to choose from;
// chosen as above (the bookmark's picture, else the first candidate, else none).
std::vector<TAvailableCover> CollectCoverPictures(TDoc& doc);

// ---- The writer ----

// What one package pass produced.
struct TEbookPackageResult {
  int32_t ChapterCount = 0;
  int32_t SplitForSize = 0;    // chapters started because the size limit was reached
  int64_t TotalBytes = 0;      // of the chapter files
  int64_t LargestBytes = 0;    // the largest chapter file
};

// Runs of the last WriteEbook (for measurements): package passes and the time of the
// temporary edits and of their undoing.
struct TEbookWriteStats {
  int32_t PackagePasses = 0;
  double EditSeconds = 0;
};
const TEbookWriteStats& LastEbookWriteStats();

// Writes the document as an EPUB file. The document comes back unchanged, also when the
// write fails. False when the book could not be written (the target is left alone).
bool WriteEbook(TDoc& doc, const std::string& fileName, const TSaveDocAsEbook_Options& options);

// ---- The command ----

// The metadata block of one document: records of a 3-letter key, a 32-bit little-endian
// length and UTF-16 text, empty fields left out.
std::vector<uint8_t> EncodeEbookMetaRecords(const TSaveDocAsEbook_Options& options);
// Fills the fields the block's records name (all, or only publisher and rights). A record
// running past the block or of odd length ends the reading; earlier records stay.
void DecodeEbookMetaRecords(const std::vector<uint8_t>& block, TSaveDocAsEbook_Options& options,
                            bool publisherAndRightsOnly);
// The converter's arguments: the line split at blanks outside double quotes (the quotes
// removed), each "%1" replaced by the book's file name.
std::vector<std::string> ConverterArguments(const std::string& commandLine, const std::string& bookFile);
// Starts "kindlegen" of the program's folder on the book when it is an executable file
// there (never looked up on PATH); does not wait. True when it was handed to the shell.
bool RunKindlegen(const std::string& bookFile);
// The dialog's cover choices: "(None)", the pictures, "Load\r\nfrom\r\nfile..."; the
// index of the one to select.
int32_t FillCoverChoices(TDoc& doc, std::vector<std::string>& captions, std::vector<TAvailableCover>& covers);
// The caption index of the cover the document has now: the candidate the "_ebook_cover"
// bookmark marks, else 0 ("(None)").
int32_t CurrentEbookCoverChoice(TDoc& doc, const std::vector<TAvailableCover>& covers);
// Applies the dialog's cover choice (0 "(None)", 1.. the candidates, or a picture file put at
// the start of the text) as one undoable operation: the "_ebook_cover" bookmark over the
// chosen picture, or empty at the start for "(None)". Nothing when the choice is the current
// one; false when the document was not changed.
bool ApplyEbookCoverChoice(TDoc& doc, const std::vector<TAvailableCover>& covers, int32_t choice,
                           const std::string& coverFile);
// The "Save Document As eBook..." command. True when a book was written.
bool SaveAsEbook(TDoc& doc);

}  // namespace qv
