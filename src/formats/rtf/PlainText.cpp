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
  if (TFontManager* fonts = FontManager())
    if (format[caFont] >= 0 && format[caFont] < fonts->RegistrationCount())
      format[caFont] =
          fonts->RegisteredFontWithCharset(fonts->FaceId(format[caFont]), DefaultCharset);
  const bool hasLanguage = templ->DefaultLanguage != 0;
  if (hasLanguage) {
    format[caLanguage] = templ->DefaultLanguage;
    context.Doc.DefaultLanguage = templ->DefaultLanguage;
  }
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

void StartParagraph(TPar& par, const TMemory& prefix, const TParFormat& format) {
  par.Text.SetContent(prefix.Data(), prefix.Count());
  par.Codes.Clear();
  par.Format = format;
  par.Flags = 0;
}

void AppendSpecial(TPar& par, uint8_t code) {
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
}

}  // namespace

bool ReadPlainText(TLoadContext& context) {
  TDoc& doc = context.Doc;
  if (doc.Flag(dfPropertyPreview)) return true;
  try {
    TMemory prefix;
    TParFormat parFormat{};
    StartingFormat(context, prefix, parFormat);
    TPar* par = context.CurrentParagraph;
    StartParagraph(*par, prefix, parFormat);
    const TCharTable& specials = CharClasses().PlainTextSpecialCode;
    const bool wide = doc.Flag(dfUtf16Text);
    const int32_t unit = wide ? 2 : 1;
    auto unitAt = [&](int32_t pos) -> uint32_t {
      const uint8_t* p = context.Buffer + pos;
      return wide ? uint32_t{p[0]} | uint32_t{p[1]} << 8 : uint32_t{p[0]};
    };
    for (;;) {
      if (context.Limit - context.Pos < 32 && !context.AtEnd) FillInputBuffer(context);
      if (context.Limit - context.Pos < unit) break;
      const uint32_t u = unitAt(context.Pos);
      if (u == 13 || u == 10) {
        context.Pos += unit;
        // Only CR LF and LF CR make one line end.
        if (context.Limit - context.Pos >= unit) {
          const uint32_t next = unitAt(context.Pos);
          if ((next == 13 || next == 10) && next != u) context.Pos += unit;
        }
        AppendSpecial(*par, pcParMark);
        par = AppendReaderParagraph(context, parFormat);
        StartParagraph(*par, prefix, parFormat);
        ShowReadingProgress(context);
        continue;
      }
      if (u == 0) break;
      if (u <= 255 && specials[u] != 0) {
        AppendSpecial(*par, specials[u]);
        context.Pos += unit;
        continue;
      }
      if (u < 32) {
        context.Pos += unit;
        continue;
      }
      if (wide) {
        AppendTag(par->Text, tcUtf16, u);
        par->Codes.AppendByte(pcUtf16);
        context.Pos += unit;
        continue;
      }
      const uint8_t* run = context.Buffer + context.Pos;
      int32_t n = CountPlainTextBytes(run, context.Limit - context.Pos);
      if (n < 1) n = 1;
      par->Text.AppendBuffer(run, n);
      par->Codes.AppendBuffer(run, n);
      context.Pos += n;
    }
    return true;
  } catch (const Exception&) {
    ReportOpeningError(context);
    return false;
  }
}

}  // namespace qv
