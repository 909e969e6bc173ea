/*
 * Keeps a single hook for the whole program, which one function swaps and the other calls.
 */
#include "framework/DefaultTemplate.h"

#include <utility>

namespace qv {

namespace {
TApplyToDefaultTemplateHook gApplyToDefaultTemplate;
}

TApplyToDefaultTemplateHook SetApplyToDefaultTemplateHook(TApplyToDefaultTemplateHook hook) {
  // Moved out before the overwrite, so the caller can reinstall it later.
  TApplyToDefaultTemplateHook previous = std::move(gApplyToDefaultTemplate);
  gApplyToDefaultTemplate = std::move(hook);
  return previous;
}

bool ApplyToDefaultTemplate(const std::string& question, const std::function<void(TDoc&)>& apply) {
  // Calling an empty std::function would throw.
  if (!gApplyToDefaultTemplate) return false;
  gApplyToDefaultTemplate(question, apply);
  // True means only that the hook ran, not that the user agreed.
  return true;
}

}  // namespace qv
