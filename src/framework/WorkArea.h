// Windows the program places stay inside the work area of the main window's monitor.
#pragma once

namespace qv {

class TForm;

// Moves a form that the program placed partly outside the work area of the main window's
// monitor just inside it, along each axis on which it fits; a form larger than the work area
// keeps its place on that axis.
void KeepInsideWorkArea(TForm& form);

}  // namespace qv
