// The handler of the paragraph, list and style commands (ids 9000 to 11999). Most commands
// build a new paragraph format and apply it to the selected paragraphs in one undoable step;
// in Format Brush mode the brush's paragraph format takes it instead. The list commands go
// through the list workers (action kinds 51 to 58).
#include <algorithm>
#include <array>
#include <memory>

#include "document/content/ListOperations.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Formatting.h"
#include "document/editing/Paste.h"
#include "document/editing/SectionSteps.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/EventSounds.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "shell/CommandManager.h"
#include "shell/CommandTable.h"
#include "shell/FormatCommands.h"

namespace qv {

namespace {

// Action kinds for PerformAction. The first five change paragraph formats and styles, the ones
// from 51 on change lists.
constexpr uint8_t kParActFormat = 1;
constexpr uint8_t kParActReset = 7;
constexpr uint8_t kParActStep = 8;
constexpr uint8_t kParActStyles = 10;
constexpr uint8_t kParActUpdateStyle = 11;
constexpr uint8_t kParActApplyList = 51;
constexpr uint8_t kParActRemoveList = 52;
constexpr uint8_t kParActDeleteList = 53;
constexpr uint8_t kParActNewListFrom = 54;
constexpr uint8_t kParActListToText = 55;
constexpr uint8_t kParActLabelSize = 57;
constexpr uint8_t kParActReplaceList = 58;
// The document runs a command: marked from the prologue to the epilogue.
constexpr int32_t kParRunningCommandFlag = dfCommandBarAction;

// The three placeholders are filled in order by ReplaceEachPercentS: the command name, then the
// style name twice. A change to the text has to keep that order.
constexpr const char* kStyleControlledListText =
    "The \"%s\" command formats lists directly. Accordingly, it cannot be used on the selected "
    "bullets/numbers because these are style-controlled. In Quorvane, direct list formatting "
    "cannot be used to override the list formatting characteristics of a style.\r\rIf you want to "
    "change the list formatting characteristics of the selected paragraphs, please open the "
    "\"Format | Style...\" dialog, select the associated \"%s\" style, click \"Modify > List\", "
    "and adjust the list formatting characteristics of this style to your liking.\r\rWould you "
    "like to adjust the list formatting characteristics of the \"%s\" style right now?";
constexpr const char* kStyleListIncludeText =
    "Sorry but you cannot include the document selection in a style-controlled list.";

std::string ReplaceEachPercentS(std::string text, const std::string& a, const std::string& b,
                                const std::string& c) {
  // On each turn the first placeholder still present is replaced, so "%s-%s" with x, y and z
  // becomes "x-y"; the loop ends as soon as none is left.
  const std::string values[3] = {a, b, c};
  for (const std::string& v : values) {
    const size_t at = text.find("%s");
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
  }
  return text;
}

TAutoList* ListOfHandle(int32_t handle) {
  // The list attribute holds a handle: 0 stands for no list, kMixed for a selection whose
  // paragraphs disagree. Both give nullptr here, so code that must tell them apart, such as
  // EditList, looks at the handle itself.
  if (handle == 0 || handle == kMixed) return nullptr;
  return HandleTo<TAutoList>(static_cast<uint32_t>(handle));
}

int32_t ListHandleValue(const TAutoList* list) { return list ? static_cast<int32_t>(HandleOf(list)) : 0; }

// A copy of the list made in the document's list collection (the collection owns it).
TAutoList& AddDocumentListCopy(TDoc& doc, const TAutoList& source) {
  // The copy is a separate object with its own handle. RestartList relies on this: paragraphs
  // moved to the copy no longer share a list with those left behind.
  auto* copy = new TAutoList();
  copy->Assign(source);
  doc.Lists.Add(copy);
  return *copy;
}

// An adjacent list with the same format, else the list itself joined to the document's
// lists. Takes the list.
TAutoList& AdjacentOrJoined(TDoc& doc, std::unique_ptr<TAutoList> list) {
  // On a match the list passed in is freed when the function returns. Callers have to go on with
  // the returned reference and keep no pointer to what they handed over.
  if (TAutoList* adjacent = FindAdjacentMatchingList(doc, *list, nullptr)) return *adjacent;
  TAutoList* joined = list.release();
  doc.Lists.Add(joined);
  return *joined;
}

// These ids bypass Run and Apply and go to RunStyleCheckedListCommand, so an id added here needs a
// branch there; otherwise it opens the list dialog through the default case.
bool IsListCommandWithStyleCheck(int32_t id) {
  return (id >= 9370 && id <= 9373) || id == 9530 || id == 9531 || id == 9535 || id == 9536 ||
         id == 9560 || id == 9561;
}

constexpr int32_t kParCmdCopy = 3340;

// Send bullet picture to clipboard: a scratch document holding the picture bullet of the
// first selected paragraph's level is the Copy command's target; it goes afterwards.
void SendBulletPictureToClipboard(TDoc& doc, TCommandManager& manager) {
  const int32_t par = doc.HasSelection() ? SelectionFirstParagraph(doc) : doc.Caret.Par;
  if (par < 0 || par >= doc.ParCount()) return;
  const TParFormat& format = doc.Par(par)->Format;
  const TAutoList* list = ListOfHandle(format[paList]);
  if (!list) return;
  // A mixed level counts as level 0. UsedLevel then turns the paragraph's level into the index of
  // the level definition that applies.
  const int32_t level = format[paListLevel] == kMixed ? 0 : format[paListLevel];
  const TListLevel& used = list->Levels[static_cast<size_t>(list->UsedLevel(level))];
  const TDocObject* bullet = HandleTo<TDocObject>(used.PictureBullet);
  if (!bullet) return;
  // The scratch document must be declared before the target scope further down. Locals are
  // destroyed in reverse order, so the manager stops pointing at the document before it goes away,
  // even when Copy throws.
  TDoc scratch(true);
  scratch.InitNewDocument();
  TDocObject* picture = scratch.CopyObject(*bullet);
  if (!picture) return;
  AppendPicture(scratch, *picture);
  // Selects offset 0 to 1 of the first paragraph, which is the picture just added.
  SetSelection(scratch, 0, 0, 0, 1, 0);
  struct TTargetScope {
    TCommandManager& Manager;
    ~TTargetScope() { Manager.PopTargetDoc(); }
  };
  manager.PushTargetDoc(&scratch);
  TTargetScope target{manager};
  manager.ExecuteCommand(kParCmdCopy);
}

// The state of one run of the handler.
struct TParRun {
  int32_t Id;
  TDoc& Doc;
  TCommandManager& Manager;
  // BrushMode is true while the mouse is in Format Brush mode. ToBrush also requires a command
  // that can work on the brush, so the two can differ.
  bool BrushMode;
  bool ToBrush;
  // The values in force before the command: the brush's format when ToBrush is set, otherwise that
  // of the selection, where kMixed marks an attribute without one common value.
  TParFormat Current;
  // What the command wants to set. For the document it starts with kMixed throughout, which means
  // "leave alone", so a command fills in just the attributes it changes. For the brush it starts
  // as the brush's present format.
  TParFormat Next;
  TPooledFragment Fragment;
};

// A command takes one of two ways. The style-checked list commands do their own work and return.
// The others go through Run, which either fills run.Next or acts directly, and its true result
// passes run.Next on to Apply.
class TParagraphCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    TDoc* doc = manager.GetTargetDoc();
    if (!doc) return;
    TickEditingTime(*doc);
    const bool brushMode = CommandShell().MouseMode() == 2;
    const bool toBrush = brushMode && IsFormatBrushCommand(id);
    TParRun run{id, *doc, manager, brushMode, toBrush,
                toBrush ? FormatBrush().ParFormat : doc->CurrentParFormat,
                toBrush ? FormatBrush().ParFormat : MixedParFormat(),
                TPooledFragment(GetSelectedParagraphs(*doc))};
    // The mark is cleared by the destructor of the local guard below, so it does not stay set
    // after an early return or an exception.
    doc->SetFlag(kParRunningCommandFlag, true);
    struct TClearMark {
      TDoc& Doc;
      ~TClearMark() { Doc.SetFlag(kParRunningCommandFlag, false); }
    } clearMark{*doc};
    if (IsListCommandWithStyleCheck(id)) {
      RunStyleCheckedListCommand(run);
      return;
    }
    if (Run(run)) Apply(run);
  }

 private:
  // Alignment and line spacing in brush mode: the same value again gives not set.
  static void SetChoice(TParRun& run, int32_t attribute, int32_t value) {
    // In brush mode, choosing the value the brush already holds turns the attribute off. With
    // alignment 1 in the brush, the command for alignment 1 stores kMixed, and the brush then
    // leaves alignment alone.
    run.Next[attribute] = run.BrushMode && run.Current[attribute] == value ? kMixed : value;
  }
  static int32_t ToggledFlag(const TParRun& run, int32_t currentValue) {
    // On the document, mixed becomes 1, and then the value alternates between 0 and 1. In brush
    // mode there is a third state: not set becomes 1, 1 becomes 0, and 0 becomes not set again.
    if (currentValue == kMixed) return 1;
    if (run.BrushMode && currentValue == 0) return kMixed;
    return currentValue ? 0 : 1;
  }
  static void StepFormat(TParRun& run, uint8_t subKind, int32_t step) {
    // The change is made at once by the action, which gets the selected paragraphs, and run.Next
    // is left untouched. Apply, which follows for these commands, therefore finds no document
    // format to set.
    TCompoundFragment* fragment = run.Fragment.get();
    run.Doc.PerformAction(kParActStep, TActionArgs().Add(fragment).AddNil().Add(&subKind).Add(&step));
  }

  bool Run(TParRun& run);
  void Apply(TParRun& run);
  void EditDocumentStyles(TDoc& doc);
  void RunStyleCheckedListCommand(TParRun& run);
  void ToggleGalleryList(TParRun& run);
  void EditList(TParRun& run);
  void EditHighlightedList(TParRun& run);
  void RestartList(TParRun& run);
  void SelectList(TParRun& run);
  void IncludeInHighlightedList(TParRun& run);
  void NewListForSelection(TParRun& run);
  void ChooseBulletForList(TParRun& run, bool picture);
};

bool TParagraphCommands::Run(TParRun& run) {
  TDoc& doc = run.Doc;
  IFormatCommandServices& services = FormatCommandServices();
  const int32_t id = run.Id;
  if (id >= 9080 && id <= 9083) {
    // Both numbers come from the id: 9082 sets alignment 2 and plays sound 4002.
    SetChoice(run, paAlignment, id - 9080);
    PlayEventSound(id - 5080);
    return true;
  }
  if (id >= 9270 && id <= 9274) {
    // The order of this table ties the ids to the attributes: 9272 is the third entry,
    // paPageBreakBefore. An insertion in the middle would shift the commands after it.
    static constexpr int32_t kFlags[] = {paKeepNext, paKeepTogether, paPageBreakBefore, paWidowControl,
                                         paNoSpaceSameStyle};
    const int32_t attribute = kFlags[id - 9270];
    run.Next[attribute] = ToggledFlag(run, run.Current[attribute]);
    return true;
  }
  switch (id) {
    case 9000: {
      // The dialog starts from the current values. The style is saved beforehand and written back
      // afterwards, so this command cannot change it whatever the dialog returns.
      run.Next = run.Current;
      const int32_t style = run.Next[paStyle];
      const int32_t kind = run.BrushMode ? 3 : SelectionHasHeadings(doc) ? 2 : 0;
      if (!services.ExecuteParagraphFormatDialog(doc, run.Next, kind, run.BrushMode ? 10100 : 10000)) return false;
      run.Next[paStyle] = style;
      return true;
    }
    case 9001:
    case 9002:
      services.EditFindFormat(0, id == 9002);
      return false;
    case 9020:
      // The store is marked filled, which makes Paste paragraph format available.
      FormatBrush().ParFormat = run.Current;
      // Outside brush mode run.Next is still entirely mixed at this point, so the true result
      // returned below changes no paragraph.
      FormatBrush().ParFormatCopied = true;
      StoreParFormatClipboard(run.Current, std::u16string());
      CommandShell().InvalidateUI();
      run.Manager.NotifyFormatBrushChanged();
      return true;
    case 9040:
      // The stored format is taken over whole; attributes that are kMixed in it stay as they are
      // in the paragraphs.
      run.Next = FormatBrush().ParFormat;
      return true;
    case 9060:
      services.OpenCommandControl(209050);
      return false;
    case 9100:
    case 9120:
      StepFormat(run, 0, id == 9100 ? 360 : -360);
      return true;
    case 9140:
    case 9160:
      StepFormat(run, 1, id == 9140 ? 360 : -360);
      return true;
    case 9170:
      // A value below 1, which includes a negative indent, becomes 720; a positive one goes back
      // to 0.
      run.Next[paFirstIndent] = run.Current[paFirstIndent] < 1 ? 720 : 0;
      return true;
    case 9180:
    case 9200:
    case 9220: {
      // The spacings stand in the ratio 1 to 1.5 to 2. The value has a meaning only together with
      // paMultiple, so the two attributes are set together and, in brush mode, cleared together.
      const int32_t spacing = id == 9180 ? 240 : id == 9200 ? 360 : 480;
      if (run.BrushMode && run.Current[paLineSpacing] == spacing && run.Current[paMultiple] == 1) {
        run.Next[paLineSpacing] = kMixed;
        run.Next[paMultiple] = kMixed;
      } else {
        run.Next[paLineSpacing] = spacing;
        run.Next[paMultiple] = 1;
      }
      return true;
    }
    case 9235:
      services.OpenCommandControl(9235);
      return false;
    case 9240:
      // Switches between 240 and 0. Another value, such as 120, first becomes 240.
      run.Next[paSpaceBefore] = run.Current[paSpaceBefore] == 240 ? 0 : 240;
      return true;
    case 9243:
      run.Next[paSpaceAfter] = run.Current[paSpaceAfter] == 240 ? 0 : 240;
      return true;
    case 9246: {
      // Both spacings have to be 240 before they are removed. With 240 before and 0 after, the
      // command sets both to 240, and a second run sets both to 0.
      const int32_t value = run.Current[paSpaceBefore] == 240 && run.Current[paSpaceAfter] == 240 ? 0 : 240;
      run.Next[paSpaceBefore] = value;
      run.Next[paSpaceAfter] = value;
      return true;
    }
    case 9250:
    case 9251:
      StepFormat(run, static_cast<uint8_t>(id == 9250 ? 2 : 3), 0);
      return true;
    case 9255:
    case 9256:
      StepFormat(run, static_cast<uint8_t>(id == 9255 ? 4 : 5), 0);
      return true;
    case 9260: {
      const uint8_t font = 0;
      TCompoundFragment* fragment = run.Fragment.get();
      doc.PerformAction(kParActReset, TActionArgs().Add(fragment).AddNil().Add(&font));
      return true;
    }
    case 9280: {
      run.Manager.ExecuteCommandWithParam(209100, TCommandParam::FromInt32(kMixed));
      return true;
    }
    case 9300:
      EditDocumentStyles(doc);
      return true;
    case 9301:
    case 9302:
      services.EditFindStyleName(id == 9302);
      return true;
    case 9310: {
      // No particular style is named here, unlike 9609 below, which passes the index of the style
      // highlighted in the panel.
      const int32_t style = -1;
      doc.PerformAction(kParActUpdateStyle, TActionArgs().Add(&style));
      return true;
    }
    case 9315:
      EditList(run);
      return false;
    case 9320:
    case 9321:
    case 9322:
      ToggleGalleryList(run);
      return false;
    case 9330:
      services.SelectListParagraphs(doc);
      return true;
    case 9331:
      IncludeInHighlightedList(run);
      return true;
    case 9332:
      NewListForSelection(run);
      return false;
    case 9333:
      if (TAutoList* list = ListOfHandle(static_cast<int32_t>(CommandPanels().SelectedList()));
          list && IsListFormatStyleControlled(doc)) {
        doc.PerformAction(kParActNewListFrom, TActionArgs().Add(list));
        services.RemoveListHighlight();
        services.FocusDocumentWindow(doc);
      }
      return false;
    case 9334:
      EditHighlightedList(run);
      return false;
    case 9335:
      if (TAutoList* list = ListOfHandle(static_cast<int32_t>(CommandPanels().SelectedList()))) {
        doc.PerformAction(kParActDeleteList, TActionArgs().Add(list));
        services.FocusDocumentWindow(doc);
      }
      return false;
    case 9340:
    case 9342:
      StepFormat(run, 6, 0);
      return true;
    case 9341:
    case 9343:
      StepFormat(run, 7, 0);
      return true;
    case 9350:
    case 9351:
      RestartList(run);
      return false;
    case 9380:
    case 9381:
      if (TAutoList* list = ListOfHandle(doc.CurrentParFormat[paList]))
        doc.PerformAction(kParActListToText, TActionArgs().Add(list));
      return true;
    case 9532:
      SendBulletPictureToClipboard(doc, run.Manager);
      return false;
    case 9562:
    case 9563:
    case 9564:
    case 9565:
      SelectList(run);
      return false;
    case 9600:
    case 9601:
    case 9625:
      services.ExecuteStyleCommand(id);
      return true;
    case 9609: {
      const std::string name = CommandPanels().SelectedStyleName();
      // An empty name, an unknown one or a document without styles gives -1, and the command then
      // does nothing.
      const int32_t style = doc.Styles && !name.empty() ? doc.Styles->FindByAlias(name) : -1;
      if (style >= 0) {
        doc.PerformAction(kParActUpdateStyle, TActionArgs().Add(&style));
        services.RememberPanelStyle(doc, style);
      }
      return true;
    }
    case 9610:
      services.DeleteSelectedStyle();
      return true;
    case 9615: {
      run.Manager.ExecuteCommandWithParam(209050, TCommandParam::FromText(CommandPanels().SelectedStyleName()));
      services.FocusDocumentWindow(doc);
      return true;
    }
    case 9620:
      services.SelectStyleParagraphs();
      return true;
    default:
      // Harmless for an unknown id: run.Next still has its starting value, so Apply finds nothing
      // to set or writes the brush's own format back to it.
      return true;
  }
}

void TParagraphCommands::Apply(TParRun& run) {
  if (run.ToBrush) {
    // In brush mode the result goes to the brush and no paragraph is touched.
    FormatBrush().ParFormat = run.Next;
    CommandShell().InvalidateUI();
    run.Manager.NotifyFormatBrushChanged();
    return;
  }
  ClearParFormatDefaults(run.Next, run.Current);
  // A command that acted directly, or one that set nothing, ends here without adding an empty step
  // to undo.
  if (IsParFormatAllMixed(run.Next)) return;
  TCompoundFragment* fragment = run.Fragment.get();
  run.Doc.PerformAction(kParActFormat, TActionArgs().Add(fragment).AddNil().Add(&run.Next));
}

void TParagraphCommands::EditDocumentStyles(TDoc& doc) {
  auto info = std::make_unique<TFormatStyleListInfo>();
  const int32_t style = doc.CurrentParFormat[paStyle];
  // A selection with several styles opens the dialog with -1, meaning none is preselected.
  info->Style = style == kMixed ? -1 : style;
  // The worker is checked before release() gives up ownership: with no worker registered there
  // would be nobody to take the info, while here the unique_ptr still frees it.
  if (!FormatCommandServices().EditStyleList(doc, *info) || !HasActionWorker(kParActStyles)) return;
  // The step takes the info.
  doc.PerformAction(kParActStyles, TActionArgs().Add(info.release()));
}

// The style question of the list-item rows; the row runs only when the list is not a
// style's.
void TParagraphCommands::RunStyleCheckedListCommand(TParRun& run) {
  TDoc& doc = run.Doc;
  TAutoList* list = ListOfHandle(doc.CurrentParFormat[paList]);
  if (list && IsListUsedByStyle(doc, *list) && doc.Styles) {
    const int32_t handle = ListHandleValue(list);
    // Finds which style the question should name. The style of the first selected paragraph is
    // preferred if its own difference refers to this list; otherwise the loop takes the first
    // style that does. The preference matters when several styles share the list.
    int32_t style = -1;
    const int32_t firstPar = SelectionFirstParagraph(doc);
    if (firstPar >= 0 && firstPar < doc.ParCount()) {
      const int32_t s = doc.Par(firstPar)->Format[paStyle];
      if (s >= 0 && s < doc.Styles->Count() && (*doc.Styles)[s].ParDiff[paList] == handle) style = s;
    }
    for (int32_t s = 0; style < 0 && s < doc.Styles->Count(); ++s)
      if ((*doc.Styles)[s].ParDiff[paList] == handle) style = s;
    const std::string styleName = style >= 0 ? (*doc.Styles)[style].DisplayName : std::string();
    const std::string command = run.Manager.GetCommandName(run.Id, false, false, true);
    const std::string text = ReplaceEachPercentS(kStyleControlledListText, command, styleName, styleName);
    // Whatever the answer, the command itself does not run on a style's list. Yes opens the
    // style's list format instead, provided a style was found.
    if (ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) == mrYes && style >= 0)
      EditStyleListFormat(doc, style);
    return;
  }
  {
    TFlagScope noCaret(doc);
    noCaret.On(dfMovingCaret);
    switch (run.Id) {
      case 9370:
      case 9371:
      case 9372:
      case 9373: {
        // 9371 and 9373 pass 1 to enlarge the labels, 9370 and 9372 pass 0.
        const uint8_t grow = run.Id == 9371 || run.Id == 9373 ? 1 : 0;
        doc.PerformAction(kParActLabelSize, TActionArgs().Add(&grow));
        break;
      }
      case 9530:
      case 9531:
        ChooseBulletForList(run, run.Id == 9531);
        break;
      case 9535:
      case 9536:
        doc.PerformAction(kParActRemoveList, TActionArgs());
        break;
      // 9560 and 9561 arrive here.
      default:
        EditList(run);
        break;
    }
  }
  // Read after the flag scope has ended. If the paragraphs no longer share one list and a refresh
  // was left pending, it is carried out here; the flag is cleared first so that it is not handled
  // a second time.
  const int32_t after = doc.CurrentParFormat[paList];
  if ((after == 0 || after == kMixed) && doc.Flag(efRefreshCaret)) {
    doc.SetFlag(efRefreshCaret, false);
    UpdateCurrentFormats(doc);
    if (doc.Window) doc.Window->Repaint();
  }
}

void TParagraphCommands::ChooseBulletForList(TParRun& run, bool picture) {
  TDoc& doc = run.Doc;
  TAutoList* list = ListOfHandle(doc.CurrentParFormat[paList]);
  if (!list) return;
  // The chooser works on a copy, so the document's list stays unchanged if it is cancelled, and
  // the copy is freed.
  auto copy = std::make_unique<TAutoList>();
  copy->Assign(*list);
  const int32_t firstPar = SelectionFirstParagraph(doc);
  // A simple list has one level, 0. Otherwise the bullet is chosen for the level that the first
  // selected paragraph uses.
  const int32_t level = list->IsSimple() || firstPar < 0 ? 0 : list->UsedLevel(doc.Par(firstPar)->Format[paListLevel]);
  if (!FormatCommandServices().ChooseBullet(doc, *copy, level, picture)) return;
  // With the whole list selected at this level, the definition is replaced and the paragraphs keep
  // their list. The copy stays owned here and is freed after the action.
  if (IsWholeListSelected(doc, *list, level)) {
    doc.PerformAction(kParActReplaceList, TActionArgs().Add(list).Add(copy.get()));
    return;
  }
  // With just a part selected, the copy becomes a list of the document and is applied to the
  // selection, so the remaining paragraphs keep the old bullet.
  TAutoList* joined = copy.release();
  doc.Lists.Add(joined);
  doc.PerformAction(kParActApplyList, TActionArgs().Add(joined));
}

// Bullets, Numbering and Outline list: the gallery's default entry of the kind, or the list
// removed, so that the command toggles.
void TParagraphCommands::ToggleGalleryList(TParRun& run) {
  TDoc& doc = run.Doc;
  // A true result lets the command go on, here and at the other calls in these handlers, although
  // the name reads the other way round.
  if (!IsListFormatStyleControlled(doc)) return;
  // 9320, 9321 and 9322 give kinds 0, 1 and 2, which are compared with Kind() of the gallery
  // lists.
  const int32_t kind = run.Id - 9320;
  std::unique_ptr<TDoc> gallery;
  if (IListGallery* source = ListGallery()) gallery = source->LoadGalleryDocument();
  // These pointers belong to the gallery document and are valid while it lives. The chosen entry
  // is therefore copied before it goes into the target document.
  std::vector<TAutoList*> entries;
  if (gallery)
    for (int32_t i = 0; i < gallery->Lists.Count(); ++i) {
      auto* entry = gallery->Lists.GetAs<TAutoList>(i);
      if (entry->Kind() == kind) entries.push_back(entry);
    }
  const TInternalOptions& internal = Options().Internal;
  const int32_t index = kind == lkBulleted ? internal.DefBulList
                        : kind == lkNumbered ? internal.DefNumList
                                             : internal.DefOutlList;
  // The configured index counts within one kind: for gallery kinds 0, 1, 0, 1 and kind 1, index 1
  // means the fourth list. Without a gallery, or with an index out of range, nothing can be
  // applied and the command takes the list away instead.
  const bool hasDefault = index >= 0 && index < static_cast<int32_t>(entries.size());
  bool apply = false;
  if (hasDefault) {
    // A choice made in the list gallery is applied as it is; the toggling below is for the plain
    // command.
    if (run.Manager.Flags() & cmfFromListGallery) {
      apply = true;
    } else {
      const int32_t handle = doc.CurrentParFormat[paList];
      TAutoList* current = ListOfHandle(handle);
      // A selection of mixed lists leaves apply false, so the first press removes the lists and
      // the next one applies the default.
      if (handle != kMixed) {
        if (!current) {
          apply = true;
        } else {
          const int32_t levelValue = doc.CurrentParFormat[paListLevel];
          // The list is applied only if the current level is not of the wanted kind yet. Bullets
          // on a numbered level replaces the numbers; Bullets on a bulleted level ends in the
          // removal below.
          const int32_t level = current->UsedLevel(levelValue == kMixed ? 0 : levelValue);
          if (kind == lkBulleted) apply = !current->LevelIsBullet(level);
          if (kind == lkNumbered) apply = !ListLevelIsNumbered(*current, level);
          if (kind == lkOutline) apply = current->IsSimple();
        }
      }
    }
  }
  if (apply) {
    const TAutoList& entry = *entries[static_cast<size_t>(index)];
    auto made = std::make_unique<TAutoList>();
    if (kind == lkBulleted)
      made->AssignToDocument(entry, doc);
    else
      made->Assign(entry);
    // If a neighbouring list has the same format the paragraphs join it, and the copy just made is
    // dropped.
    TAutoList& list = AdjacentOrJoined(doc, std::move(made));
    doc.PerformAction(kParActApplyList, TActionArgs().Add(&list));
  } else {
    doc.PerformAction(kParActRemoveList, TActionArgs());
  }
  if (run.Id == 9320) PlayEventSound(4100);
}

// List (9315): the dialog on a backup-protected list; the old list is restored before the
// change is made through the workers, so that the change is one undoable step.
void TParagraphCommands::EditList(TParRun& run) {
  TDoc& doc = run.Doc;
  const int32_t handle = doc.CurrentParFormat[paList];
  const int32_t levelValue = doc.CurrentParFormat[paListLevel];
  TAutoList* old = ListOfHandle(handle);
  TAutoList backup;
  if (old) {
    backup.Assign(*old);
    // The paragraphs whose indents are compared: the selected ones, or without a selection those
    // of the list in all stories.
    TPooledFragment pars(doc.HasSelection() ? GetSelectedParagraphs(doc)
                                            : GetListParagraphs(doc, *old, kListAllStories));
    const int32_t levels = old->IsSimple() ? 1 : kListLevelCount;
    for (int32_t level = 0; level < levels; ++level) {
      int32_t left = kMixed, first = kMixed;
      bool agree = true, any = false;
      for (int32_t r = 0; r < pars->Count() && agree; ++r)
        for (int32_t p = pars->Range(r).Start.Par; p <= pars->Range(r).End.Par && p < doc.ParCount(); ++p) {
          const TParFormat& f = doc.Par(p)->Format;
          // Paragraphs of other lists or levels do not count. If the rest of a level have left
          // indents 720 and 720 and equal first indents, the dialog shows 720; with 720 and 1080
          // the level keeps the indents of its definition.
          if (f[paList] != handle || old->UsedLevel(f[paListLevel]) != level) continue;
          if (!any) {
            left = f[paLeftIndent];
            first = f[paFirstIndent];
            any = true;
          } else if (left != f[paLeftIndent] || first != f[paFirstIndent]) {
            agree = false;
            break;
          }
        }
      if (any && agree) {
        // Written into the live list just so that the dialog shows what the paragraphs really use.
        // The restore after the dialog takes it out again.
        old->Levels[static_cast<size_t>(level)].ParFormat[paLeftIndent] = left;
        old->Levels[static_cast<size_t>(level)].ParFormat[paFirstIndent] = first;
      }
    }
  }
  IListDialog* dialog = ListDialog();
  TListDialogRequest request;
  request.List = old;
  request.Mixed = handle == kMixed;
  request.Level = levelValue == kMixed ? 0 : levelValue;
  request.Caption = "List";
  request.Flags = 11;
  const bool ok = dialog && IsListFormatStyleControlled(doc) && dialog->ExecuteListDialog(doc, request);
  // This has to happen before the returns and actions below. It removes the temporary indents and
  // whatever the dialog did to the list, so the action starts from the true old definition and
  // undo can return to it.
  if (old) old->Assign(backup);
  if (!ok) return;
  TAutoList* chosen = request.Chosen;
  // A selection of several lists comes back still mixed when nothing was chosen (left as it
  // is), or no longer mixed when "no list" was chosen (taken out of its lists).
  const bool noListForMixed = !chosen && handle == kMixed && !request.Mixed;
  if (chosen == old && !noListForMixed) return;
  if (!chosen) {
    doc.PerformAction(kParActRemoveList, TActionArgs());
    return;
  }
  // Decides ownership: a list already in the document belongs to its collection, while another one
  // is now this method's to free or to hand on.
  const bool documentList = doc.Lists.Contains(chosen);
  if (!documentList && old && request.WholeList) {
    // The whole list is to change, so its definition is replaced and the paragraphs stay in it.
    // The new definition is just the source for the action and is freed on return.
    std::unique_ptr<TAutoList> definition(chosen);
    doc.PerformAction(kParActReplaceList, TActionArgs().Add(old).Add(definition.get()));
    return;
  }
  TAutoList& list = documentList ? *chosen : AdjacentOrJoined(doc, std::unique_ptr<TAutoList>(chosen));
  doc.PerformAction(kParActApplyList, TActionArgs().Add(&list));
}

void TParagraphCommands::EditHighlightedList(TParRun& run) {
  TDoc& doc = run.Doc;
  TAutoList* list = ListOfHandle(static_cast<int32_t>(CommandPanels().SelectedList()));
  if (!list) return;
  TAutoList backup;
  backup.Assign(*list);
  std::array<TParFormat, kListLevelCount> parFormats;
  std::array<TCharFormat, kListLevelCount> charFormats;
  CollectListLevelFormats(doc, *list, parFormats, charFormats);
  for (int32_t level = 0; level < kListLevelCount; ++level) {
    const TParFormat& f = parFormats[static_cast<size_t>(level)];
    // A level whose paragraphs disagree on one of the two indents keeps both values of its
    // definition.
    if (f[paLeftIndent] == kMixed || f[paFirstIndent] == kMixed) continue;
    list->Levels[static_cast<size_t>(level)].ParFormat[paLeftIndent] = f[paLeftIndent];
    list->Levels[static_cast<size_t>(level)].ParFormat[paFirstIndent] = f[paFirstIndent];
  }
  IListDialog* dialog = ListDialog();
  TListDialogRequest request;
  request.List = list;
  request.Caption = "Edit List Format";
  request.Flags = Options().View.LstMan_ShowLists == 3 ? 1 : 5;
  const bool ok = dialog && dialog->ExecuteListDialog(doc, request);
  if (!ok) {
    list->Assign(backup);
    return;
  }
  TAutoList edited;
  // The result is either a separate list or the highlighted one edited in place. It is copied out
  // first, because the next two lines free the separate list and reset the highlighted one.
  edited.Assign(request.Chosen && request.Chosen != list ? *request.Chosen : *list);
  if (request.Chosen && request.Chosen != list && !doc.Lists.Contains(request.Chosen)) delete request.Chosen;
  // The old definition is put back so that the replacement is made, and can be undone, by the
  // action alone.
  list->Assign(backup);
  doc.PerformAction(kParActReplaceList, TActionArgs().Add(list).Add(&edited));
}

void TParagraphCommands::IncludeInHighlightedList(TParRun& run) {
  TDoc& doc = run.Doc;
  TAutoList* list = ListOfHandle(static_cast<int32_t>(CommandPanels().SelectedList()));
  if (!list || !IsListFormatStyleControlled(doc)) return;
  // A list that belongs to a style is refused with a message, since direct list formatting cannot
  // override a style.
  if (IsListUsedByStyle(doc, *list)) {
    ShowMessageBox(kStyleListIncludeText, mkInformation, MsgButtonBit(mbOK));
    return;
  }
  doc.PerformAction(kParActApplyList, TActionArgs().Add(list));
  FormatCommandServices().FocusDocumentWindow(doc);
}

void TParagraphCommands::NewListForSelection(TParRun& run) {
  TDoc& doc = run.Doc;
  if (!IsListFormatStyleControlled(doc)) return;
  const int32_t filter = Options().View.LstMan_ShowLists;
  int32_t kind = filter;
  // Filter 3 names no single kind, so the kind is taken from the highlighted list, or is 0 when
  // none is highlighted.
  if (filter == 3) {
    const TAutoList* highlighted = ListOfHandle(static_cast<int32_t>(CommandPanels().SelectedList()));
    kind = highlighted ? highlighted->Kind() : 0;
  }
  std::unique_ptr<TDoc> gallery;
  if (IListGallery* source = ListGallery()) gallery = source->LoadGalleryDocument();
  auto copy = std::make_unique<TAutoList>();
  if (gallery) {
    const int32_t index = kind == lkBulleted ? Options().Internal.DefBulList
                          : kind == lkNumbered ? Options().Internal.DefNumList
                                               : Options().Internal.DefOutlList;
    int32_t n = 0;
    for (int32_t i = 0; i < gallery->Lists.Count(); ++i) {
      auto* entry = gallery->Lists.GetAs<TAutoList>(i);
      if (entry->Kind() != kind) continue;
      // n counts just the lists of the wanted kind, so index 0 is the first of them. If the index
      // matches none, the copy stays as it was constructed and the dialog opens on that.
      if (n++ == index) copy->Assign(*entry);
    }
  }
  IListDialog* dialog = ListDialog();
  TListDialogRequest request;
  request.List = copy.get();
  request.Caption = "New List Format";
  request.Flags = filter == 3 ? 1 : 5;
  if (!dialog || !dialog->ExecuteListDialog(doc, request)) return;
  // Ownership passes to the document's collection only after the dialog is confirmed; a cancelled
  // dialog frees the copy.
  TAutoList* joined = copy.release();
  doc.Lists.Add(joined);
  doc.PerformAction(kParActApplyList, TActionArgs().Add(joined));
}

// Start new list (9350) and Resume previous list (9351) over one paragraph.
void TParagraphCommands::RestartList(TParRun& run) {
  TDoc& doc = run.Doc;
  TAutoList* list = ListOfHandle(doc.CurrentParFormat[paList]);
  if (!list) return;
  // A selection that reaches over several paragraphs names no single place to restart at, so
  // nothing is done.
  if (doc.HasSelection()) {
    TDocRange bounds;
    doc.Selection->GetBounds(bounds);
    if (bounds.Start.Par != bounds.End.Par) return;
  }
  const int32_t caretPar = doc.Caret.Par;
  const int32_t story = doc.StoryOfParagraph(caretPar);
  const int32_t first = doc.StoryFirstParagraph(story);
  const int32_t last = doc.StoryLastParagraph(story);
  const int32_t handle = ListHandleValue(list);
  TAutoList* target = nullptr;
  if (run.Id == 9351) {
    // Looks upwards from the caret, within the story, for the nearest other list with the same
    // number formats. Without one there is nothing to resume.
    for (int32_t p = caretPar - 1; p >= first && !target; --p) {
      TAutoList* other = ListOfHandle(doc.Par(p)->Format[paList]);
      if (other && other != list && ListDefinitionsEqual(*other, *list, kListNumberFormatsOnly)) target = other;
    }
    if (!target) return;
  } else {
    target = &AddDocumentListCopy(doc, *list);
  }
  TPooledFragment pars;
  pars->SetCount(0);
  // Starting new moves the list's paragraphs from the caret on; resuming moves those of the whole
  // story. With the list in paragraphs 3, 4 and 6 and the caret in 4, 9350 gives 4 and 6 the copy
  // and leaves 3 alone, while 9351 moves all three.
  for (int32_t p = run.Id == 9350 ? caretPar : first; p <= last; ++p)
    if (doc.Par(p)->Format[paList] == handle) pars->Insert(pars->Count(), TDocRange{TDocPos{p, 0, 0, 0}, TDocPos{p, doc.ParLength(p), 0, 0}});
  if (pars->Count() == 0) return;
  // Just the list handle is set, so the paragraphs keep their levels and indents.
  TParFormat format = MixedParFormat();
  format[paList] = ListHandleValue(target);
  ClearParFormatDefaults(format, MixedParFormat());
  TCompoundFragment* fragment = pars.get();
  doc.PerformAction(kParActFormat, TActionArgs().Add(fragment).AddNil().Add(&format));
}

// Select list (9562, 9563) and Select list level (9564, 9565) in the current story.
void TParagraphCommands::SelectList(TParRun& run) {
  TDoc& doc = run.Doc;
  const int32_t handle = doc.CurrentParFormat[paList];
  if (!ListOfHandle(handle)) return;
  // 9564 and 9565 also require the level of the current paragraph format.
  const bool byLevel = run.Id >= 9564;
  const int32_t level = doc.CurrentParFormat[paListLevel];
  auto inList = [&](int32_t p) {
    const TParFormat& f = doc.Par(p)->Format;
    return f[paList] == handle && (!byLevel || f[paListLevel] == level);
  };
  const int32_t story = doc.StoryOfParagraph(doc.Caret.Par);
  TPooledFragment ranges;
  ranges->SetCount(0);
  for (int32_t p = doc.StoryFirstParagraph(story); p <= doc.StoryLastParagraph(story); ++p) {
    if (!inList(p)) continue;
    int32_t end = doc.ParLength(p);
    // The end of a cell's last paragraph includes the cell mark. It is selected only if the whole
    // cell is in the list; otherwise the range stops one position earlier, for example at 5 in a
    // paragraph of length 6, so that the cell itself is not taken in.
    if (IsTableParagraph(doc, p) && EndsWithCellMark(doc, p)) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      bool whole = true;
      for (int32_t q = cell.Start.Par; q <= cell.End.Par; ++q) whole = whole && inList(q);
      if (!whole) end = std::max(end - 1, 0);
    }
    ranges->Insert(ranges->Count(), TDocRange{TDocPos{p, 0, 0, 0}, TDocPos{p, end, 0, 0}});
  }
  if (ranges->Count() == 0) return;
  NormalizeSelectionFragment(doc, *ranges);
  doc.Selection->Assign(*ranges);
  // Caret and anchor go to the start of the first range, because the old caret position need not
  // be inside the new selection. The formats are updated after that.
  doc.Caret = doc.Selection->Range(0).Start;
  doc.Anchor = doc.Caret;
  UpdateCurrentFormats(doc);
  if (doc.Window) doc.Window->Repaint();
  CommandShell().InvalidateUI();
}

TParagraphCommands& ParagraphHandler() {
  static TParagraphCommands handler;
  return handler;
}

}  // namespace

ICommandBlockHandler& ParagraphCommandHandler() { return ParagraphHandler(); }

}  // namespace qv
