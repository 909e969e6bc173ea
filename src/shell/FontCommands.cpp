// The handler of the font commands (ids 12000 to 14999): the Font Format dialog, the font
// format clipboard, the flag and underline toggles, scripts, size, spacing and offset steps,
// languages and the colour buttons. A command builds a new character format and applies it
// to the selection in one undoable step; in Format Brush mode the brush's character format
// takes it instead.
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Formatting.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "shell/CommandManager.h"
#include "shell/CommandTable.h"
#include "shell/FormatCommands.h"

namespace qv {

namespace {

constexpr uint8_t kFontActFormat = 2;
constexpr uint8_t kFontActStep = 3;
constexpr uint8_t kFontActShrinkPages = 5;
constexpr uint8_t kFontActResetFormat = 7;
constexpr uint8_t kFontLanguageCaption = 39;
constexpr int32_t kFontCmdCloseHeaderFooter = 7200;

// The attribute a flag command toggles, -1 for other ids.
int32_t FlagAttributeOfCommand(int32_t id) {
  switch (id) {
    case 12120: return caBold;
    case 12140: return caItalic;
    case 12170: return caStrike;
    case 12171: return caDoubleStrike;
    case 12210: return caSmallCaps;
    case 12215: return caAllCaps;
    case 12285: return caShadow;
    default: return -1;
  }
}

// A flag switched on clears the attributes that cannot go with it.
void ClearOppositeAttributes(TCharFormat& format, int32_t attribute) {
  switch (attribute) {
    case caStrike: format[caDoubleStrike] = 0; break;
    case caDoubleStrike: format[caStrike] = 0; break;
    case caSmallCaps: format[caAllCaps] = 0; break;
    case caAllCaps: format[caSmallCaps] = 0; break;
    case caShadow:
      format[caEmboss] = 0;
      format[caEngrave] = 0;
      break;
    default: break;
  }
}

// One run of the handler (commands may run inside others' dialogs, so nothing is kept in the
// handler itself).
class TFontRun {
 public:
  TFontRun(TDoc& doc, int32_t id)
      : brushMode_(CommandShell().MouseMode() == 2),
        toBrush_(brushMode_ && IsFormatBrushCommand(id)),
        current_(brushMode_ ? FormatBrush().CharFormat : doc.CurrentCharFormat),
        next_(toBrush_ ? FormatBrush().CharFormat : MixedCharFormat()) {}

  void Execute(int32_t id, TDoc& doc, TCommandManager& manager) {
    if (Run(id, doc, manager)) Apply(doc, manager);
  }

 private:
  // The three-state rule of the brush: a current 0 stops the brush carrying the attribute.
  int32_t ToggledFlag(int32_t currentValue) const {
    if (currentValue == kMixed) return 1;
    if (brushMode_ && currentValue == 0) return kMixed;
    return currentValue ? 0 : 1;
  }

  // The row of the id; true when the epilogue applies the new format.
  bool Run(int32_t id, TDoc& doc, TCommandManager& manager) {
    IFormatCommandServices& services = FormatCommandServices();
    if (const int32_t attribute = FlagAttributeOfCommand(id); attribute >= 0) {
      next_[attribute] = ToggledFlag(current_[attribute]);
      if (next_[attribute] == 1) ClearOppositeAttributes(next_, attribute);
      if (id == 12120) PlayEventSound(4200);
      if (id == 12140) PlayEventSound(4220);
      return true;
    }
    if (id >= 12160 && id <= 12169) {
      const int32_t kind = TCommandManager::UnderlineKindOfCommand(id);
      const int32_t now = current_[caUnderline];
      if (now == kMixed)
        next_[caUnderline] = kind;
      else if (brushMode_ && now == 0)
        next_[caUnderline] = kMixed;
      else
        next_[caUnderline] = now == kind ? 0 : kind;
      PlayEventSound(4240);
      return true;
    }
    switch (id) {
      case 12000: {
        next_ = current_;
        next_[caLanguage] = kMixed;
        return services.ExecuteFontFormatDialog(doc, next_, brushMode_, brushMode_ ? 9100 : 9000);
      }
      case 12001:
      case 12002:
        services.EditFindFormat(1, id == 12002);
        return false;
      case 12020:
        // The store is marked filled, which makes Paste font format available.
        FormatBrush().CharFormat = current_;
        FormatBrush().CharFormatCopied = true;
        CommandShell().InvalidateUI();
        manager.NotifyFormatBrushChanged();
        return false;
      case 12040:
        next_ = FormatBrush().CharFormat;
        return true;
      case 12060:
      case 12080:
        services.OpenCommandControl(id == 12060 ? 212100 : 212200);
        return false;
      case 12180:
      case 12200: {
        const int32_t script = id == 12180 ? 1 : 2;
        const int32_t now = current_[caScript];
        if (brushMode_ && now == 0)
          next_[caScript] = kMixed;
        else if (brushMode_ && now == script)
          next_[caScript] = 0;
        else
          next_[caScript] = now == script ? 0 : script;
        return true;
      }
      case 12220:
      case 12240:
        Step(doc, caSize, id == 12220 ? -2 : 2);
        return false;
      case 12260:
      case 12280:
        Step(doc, caSize, id == 12260 ? -2000 : 2000);
        return false;
      case 12300: {
        int32_t percent = 100;
        if (services.ExecuteScaleFontDialog(percent) && percent != 100 && percent > 0)
          Step(doc, caSize, 2000 + percent);
        return false;
      }
      case 12310:
        if (doc.IsHeaderFooterEdited()) manager.ExecuteCommand(kFontCmdCloseHeaderFooter);
        doc.PerformAction(kFontActShrinkPages, TActionArgs());
        return false;
      case 12320: {
        const uint8_t font = 1;
        doc.PerformAction(kFontActResetFormat, TActionArgs().AddNil().AddNil().Add(&font));
        return false;
      }
      case 12340:
      case 12360:
        Step(doc, caSpacing, id == 12340 ? -2 : 2);
        return false;
      case 12380:
      case 12400:
        Step(doc, caVertOffset, id == 12380 ? 1 : -1);
        return false;
      case 12440: {
        int32_t language = doc.CurrentCharFormat[caLanguage];
        if (services.ChooseLanguage(language, "Language", 16000)) {
          TCharFormat format = MixedCharFormat();
          format[caLanguage] = language;
          const uint8_t flags = 0;
          doc.CaptionOverride = kFontLanguageCaption;
          doc.PerformAction(kFontActFormat, TActionArgs().AddNil().AddNil().Add(&format).Add(&flags));
          doc.CaptionOverride = 255;
        }
        return false;
      }
      case 12441:
      case 12442:
        services.EditFindFormat(2, id == 12442);
        return false;
      case 12445:
        services.ExecuteDefaultLanguageDialog();
        return false;
      case 12500: {
        const int32_t color = Options().Internal.HiliteCol;
        next_[caHighlight] = doc.HasSelection() && current_[caHighlight] == color ? kAutoColor : color;
        flags_ = 1;
        return true;
      }
      case 12520: {
        const int32_t color = Options().Internal.FontCol;
        next_[caColor] = doc.HasSelection() && current_[caColor] == color ? kAutoColor : color;
        flags_ = doc.HasSelection() ? 0 : 1;
        return true;
      }
      case 12600:
        LangManager().ClearHistory();
        return true;
      default:
        // Ids without a row run the epilogue with nothing set.
        return true;
    }
  }

  void Step(TDoc& doc, int32_t attribute, int32_t step) {
    doc.PerformAction(kFontActStep, TActionArgs().Add(&attribute).Add(&step));
  }

  void Apply(TDoc& doc, TCommandManager& manager) {
    if (toBrush_) {
      FormatBrush().CharFormat = next_;
      CommandShell().InvalidateUI();
      manager.RefreshToolbars();
      manager.NotifyFormatBrushChanged();
      return;
    }
    ClearCharFormatDefaults(next_, current_);
    next_[caLanguage] = kMixed;
    if (IsCharFormatAllMixed(next_)) return;
    const uint8_t flags = flags_;
    doc.PerformAction(kFontActFormat, TActionArgs().AddNil().AddNil().Add(&next_).Add(&flags));
  }

  const bool brushMode_;
  const bool toBrush_;
  const TCharFormat current_;
  TCharFormat next_;
  uint8_t flags_ = 0;
};

class TFontCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    TDoc* doc = manager.GetTargetDoc();
    if (!doc) return;
    TickEditingTime(*doc);
    TFontRun(*doc, id).Execute(id, *doc, manager);
  }
};

}  // namespace

ICommandBlockHandler& FontCommandHandler() {
  static TFontCommands handler;
  return handler;
}

}  // namespace qv
