/*
 * Reads plain text into document paragraphs, as single bytes, UTF-8 or UTF-16. ReadPlainText takes
 * the starting formats from the template, settles the encoding by flag or byte-order mark, then
 * walks the shared input buffer, refilling it as it runs low. Each character goes into a paragraph
 * twice, as content in Text and as one byte in Codes, and the two must stay in step. A line end
 * closes the paragraph and opens the next with the same starting tags.
 */
#include "formats/rtf/PlainText.h"

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/ReaderSupport.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// The attribute tags every paragraph starts with and the paragraph format, from the
// template when there is one.
void StartingFormat(TLoadContext& context, TMemory& prefix, TParFormat& parFormat) {
  parFormat = context.DefaultParFormat;
  TDoc* templ = context.TemplateDoc;
  if (!templ || templ->ParCount() == 0) return;
  TCharFormat format = CharFormatAt(*templ, TDocPos{});
  // The face is kept but registered with the default charset. A font index outside the
  // registrations is left as it is.
  if (TFontManager* fonts = FontManager())
    if (format[caFont] >= 0 && format[caFont] < fonts->RegistrationCount())
      format[caFont] =
          fonts->RegisteredFontWithCharset(fonts->FaceId(format[caFont]), DefaultCharset);
  // A language of 0 means that the template names none; the document then keeps its own, and no
  // language tag is written.
  const bool hasLanguage = templ->DefaultLanguage != 0;
  if (hasLanguage) {
    format[caLanguage] = templ->DefaultLanguage;
    context.Doc.DefaultLanguage = templ->DefaultLanguage;
  }
  // Only attributes that differ from the load's defaults get a tag, so a template with default
  // formatting leaves the prefix empty.
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    if (a == caLanguage && !hasLanguage) continue;
    if (format[static_cast<size_t>(a)] != context.DefaultCharFormat[static_cast<size_t>(a)])
      AppendTag(prefix, static_cast<uint8_t>(a), static_cast<uint32_t>(format[static_cast<size_t>(a)]));
  }
  parFormat = templ->Par(0)->Format;
  // The template's list belongs to the template, which goes when the load ends.
  parFormat[paList] = 0;
  parFormat[paListLevel] = 0;
}

// The prefix tags have no bytes in Codes, so a started paragraph has formatting but a length of 0.
void StartParagraph(TPar& par, const TMemory& prefix, const TParFormat& format) {
  par.Text.SetContent(prefix.Data(), prefix.Count());
  par.Codes.Clear();
  par.Format = format;
  par.Flags = 0;
}

// One tag in Text goes with one byte in Codes.
void AppendSpecial(TPar& par, uint8_t code) {
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
}

bool IsUtf8Continuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// The UTF-16 units of the UTF-8 sequence that starts at p with a lead byte of 0x80 or above
// (avail bytes at p). count receives 0, 1 or 2 units; the result is the bytes the sequence
// takes (a malformed lead or continuation: one byte, giving nothing).
int32_t DecodeUtf8Sequence(const uint8_t* p, int32_t avail, char16_t out[2], int32_t& count) {
  count = 0;
  const uint8_t lead = p[0];
  int32_t length = 0;
  uint32_t least = 0;
  // Leads C0 and C1 could only start overlong forms, and those above F4 lie beyond Unicode, so
  // they count as malformed.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  }
  if (length == 0 || avail < length) return 1;
  // The shift leaves the lead's data bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. C3
  // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t code = lead & (0x7Fu >> length);
  for (int32_t i = 1; i < length; ++i) {
    // Only the lead is skipped, so the byte that broke the sequence is read again as a character
    // of its own.
    if (!IsUtf8Continuation(p[i])) return 1;
    code = code << 6 | (p[i] & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF) return length;  // overlong, or beyond Unicode
  if (code >= 0x10000) {
    // For U+1F600 this leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
    // 0x200, give DE00.
    code -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    count = 2;
    return length;
  }
  if (code >= 0xD800 && code <= 0xDFFF) {
    // A pair written as two three-byte sequences; a half alone gives nothing.
    char16_t low[2];
    int32_t lowCount = 0;
    // The recursive call returns 3 with no units for a lone half, and a second byte from B0 up
    // makes it a low half. ED A0 BD ED B8 80 thus gives D83D DE00.
    if (code <= 0xDBFF && avail >= 6 && p[3] == 0xED &&
        DecodeUtf8Sequence(p + 3, avail - 3, low, lowCount) == 3 && lowCount == 0 &&
        p[4] >= 0xB0) {
      out[0] = static_cast<char16_t>(code);
      out[1] = static_cast<char16_t>(0xDC00 | ((p[4] & 0x0Fu) << 6) | (p[5] & 0x3Fu));
      count = 2;
      return 6;
    }
    return 3;
  }
  out[0] = static_cast<char16_t>(code);
  count = 1;
  return length;
}

}  // namespace

TTextMark TextByteOrderMark(const uint8_t* data, int32_t length, int32_t* markLength) {
  TTextMark mark = tmNone;
  int32_t n = 0;
  // Lengths are tested before the bytes, so short or null data simply has no mark.
  if (data && length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    mark = tmUtf8;
    n = 3;
  } else if (data && length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    mark = tmUtf16Le;
    n = 2;
  } else if (data && length >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
    mark = tmUtf16Be;
    n = 2;
  }
  if (markLength) *markLength = n;
  return mark;
}

bool ReadPlainText(TLoadContext& context) {
  TDoc& doc = context.Doc;
  // A property preview needs no text, so it succeeds with the paragraph untouched.
  if (doc.Flag(dfPropertyPreview)) return true;
  try {
    TMemory prefix;
    TParFormat parFormat{};
    StartingFormat(context, prefix, parFormat);
    TPar* par = context.CurrentParagraph;
    StartParagraph(*par, prefix, parFormat);
    const TCharTable& specials = CharClasses().PlainTextSpecialCode;
    // The flag decides on UTF-16 without looking for a mark; otherwise only the very start of a
    // file is examined, and input without a mark is read byte by byte.
    TTextMark encoding = doc.Flag(dfUtf16Text) ? tmUtf16Le : tmNone;
    if (encoding == tmNone && context.Request.Source == lsFile && context.Consumed == 0) {
      int32_t markLength = 0;
      encoding = TextByteOrderMark(context.Buffer + context.Pos, context.Limit - context.Pos,
                                   &markLength);
      context.Pos += markLength;
    }
    const bool wide = encoding == tmUtf16Le || encoding == tmUtf16Be;
    const int32_t unit = wide ? 2 : 1;
    auto unitAt = [&](int32_t pos) -> uint32_t {
      const uint8_t* p = context.Buffer + pos;
      if (encoding == tmUtf16Le) return uint32_t{p[0]} | uint32_t{p[1]} << 8;
      if (encoding == tmUtf16Be) return uint32_t{p[0]} << 8 | uint32_t{p[1]};
      return uint32_t{p[0]};
    };
    // A character of UTF-16 or UTF-8 input other than a line end or a zero.
    auto appendCharacter = [&](uint32_t u) {
      // The table has entries for 0 to 255 only, so the range test must come first.
      if (u <= 255 && specials[u] != 0) {
        AppendSpecial(*par, specials[u]);
      } else if (u >= 32) {
        // One unit makes one tag and one code, so a surrogate pair counts as two characters.
        AppendTag(par->Text, tcUtf16, u);
        par->Codes.AppendByte(pcUtf16);
      }
    };
    for (;;) {
      // The 32 bytes in reserve keep a UTF-8 sequence or a two-unit line end from being split
      // between two blocks.
      if (context.Limit - context.Pos < 32 && !context.AtEnd) FillInputBuffer(context);
      // A single byte left over at the end of UTF-16 input is dropped here.
      if (context.Limit - context.Pos < unit) break;
      const uint32_t u = unitAt(context.Pos);
      if (u == 13 || u == 10) {
        context.Pos += unit;
        // Only CR LF and LF CR make one line end.
        if (context.Limit - context.Pos >= unit) {
          // CR CR LF makes two line ends: the second CR equals the first, so it stays for the next
          // round, where it pairs with LF.
          const uint32_t next = unitAt(context.Pos);
          if ((next == 13 || next == 10) && next != u) context.Pos += unit;
        }
        AppendSpecial(*par, pcParMark);
        // Opened even when no text follows; step 12 of the loader removes such an empty last
        // paragraph.
        par = AppendReaderParagraph(context, parFormat);
        StartParagraph(*par, prefix, parFormat);
        ShowReadingProgress(context);
        continue;
      }
      // A zero character ends the text, and whatever follows it is ignored.
      if (u == 0) break;
      if (wide) {
        appendCharacter(u);
        context.Pos += unit;
        continue;
      }
      if (encoding == tmUtf8 && u >= 0x80) {
        char16_t units[2];
        int32_t count = 0;
        context.Pos += DecodeUtf8Sequence(context.Buffer + context.Pos, context.Limit - context.Pos,
                                          units, count);
        for (int32_t i = 0; i < count; ++i) appendCharacter(units[i]);
        continue;
      }
      if (u <= 255 && specials[u] != 0) {
        AppendSpecial(*par, specials[u]);
        context.Pos += unit;
        continue;
      }
      // Control characters without a special code are skipped. The table must be asked first, or
      // the ones it maps would be lost.
      if (u < 32) {
        context.Pos += unit;
        continue;
      }
      const uint8_t* run = context.Buffer + context.Pos;
      int32_t n = CountPlainTextBytes(run, context.Limit - context.Pos);
      if (encoding == tmUtf8)  // a run of UTF-8 holds characters below 128 only
        for (int32_t i = 0; i < n; ++i)
          if (run[i] >= 0x80) {
            n = i;
            break;
          }
      // The position has to advance by at least one byte, or the loop would never end.
      if (n < 1) n = 1;
      // An ordinary byte serves as its own code, so the same run goes into both.
      par->Text.AppendBuffer(run, n);
      par->Codes.AppendBuffer(run, n);
      context.Pos += n;
    }
    return true;
  } catch (const Exception&) {
    // The loader expects a reader to report its own failure, so the exception ends here.
    ReportOpeningError(context);
    return false;
  }
}

}  // namespace qv
