// All user options: the one global record TOptions, its groups, and (through
// OptionsHolder.h) the holder that loads, saves and applies them.
#pragma once

#include "foundation/GeneralOptions.h"
#include "foundation/InternalOptions.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/OptionKeys.h"

namespace qv {

// The record is a value: the options editor copies it whole, compares and assigns it back.
// Switches of the running program that are never saved.
struct TRunTimeOptions {
  // Automatic hyphenation while typing; off while the whole document is hyphenated.
  bool AutoHyphenation = true;
  friend bool operator==(const TRunTimeOptions&, const TRunTimeOptions&) = default;
};

struct TOptions {
  TInternalOptions Internal;
  TNewDocOptions NewDoc;
  TGeneralOptions General;
  TViewOptions View;
  TEditOptions Edit;
  TLoadSaveOptions LoadSave;
  TPrintOptions Print;
  TPageNumOptions PageNum;
  TColorOptions Colors;
  TSpellcheckOptions Spellcheck;
  TAutocorrectOptions Autocorrect;
  TSaveAsWebOptions SaveAsWeb;
  TClipLibraryOptions ClipLib;
  TOverusedWordsOptions OverusedWords;
  TRunTimeOptions RunTime;
  friend bool operator==(const TOptions&, const TOptions&) = default;
};

// The global record.
TOptions& Options();

// The "ToolbarAlign" option, or 0 when "ToolbarStyle" is 1 (classic toolbars).
uint8_t EffectiveToolbarAlign(const TOptions& options);

}  // namespace qv

#include "foundation/OptionsHolder.h"
