// TPersistent: the root of objects that can copy their state into one another (graphics
// objects, canvases, pictures, components). It holds no data.
#pragma once

namespace qv {

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // Copies this object's state into dest; the base copies nothing.
  virtual void AssignTo(TPersistent* dest) { (void)dest; }
  // Takes the state of source: nothing for nullptr, otherwise source->AssignTo(this).
  // Classes that know how to read a source override it and fall back to this one.
  virtual void Assign(TPersistent* source) {
    if (source) source->AssignTo(this);
  }
};

}  // namespace qv
