// The default-template hand-over that dialogs of several areas offer with their "&Default..."
// button: asks the question and, on Yes, runs the procedure on the default template document
// and saves it. Installed by the shell (the document dispatcher); without one the buttons do
// nothing.
#pragma once

#include <functional>
#include <string>

namespace qv {

class TDoc;

using TApplyToDefaultTemplateHook =
    std::function<void(const std::string& question, const std::function<void(TDoc&)>& apply)>;
// Installs the hook and returns the one installed before.
TApplyToDefaultTemplateHook SetApplyToDefaultTemplateHook(TApplyToDefaultTemplateHook hook);
// False when no hook is installed (nothing was asked).
bool ApplyToDefaultTemplate(const std::string& question, const std::function<void(TDoc&)>& apply);

}  // namespace qv
