// TPersistent: the root of objects that can copy their state into one another (graphics
// objects, canvases, pictures, components). It holds no data.
#pragma once

namespace qv {

class TReader;
struct TClassInfo;

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // Copies this object's state into dest; the base copies nothing.
  virtual void AssignTo(TPersistent* dest) { (void)dest; }
  // Data that a form description stores beside the published properties: a class that
  // keeps such data takes its property from the reader (TReader::TakePropertyIfNamed,
  // TReader::ReadBinaryIfNamed); the base takes nothing.
  virtual void DefineStoredData(TReader& reader) { (void)reader; }
  // Takes the state of source: nothing for nullptr, otherwise source->AssignTo(this).
  // Classes that know how to read a source override it and fall back to this one.
  virtual void Assign(TPersistent* source) {
    if (source) source->AssignTo(this);
  }

  // The published metadata of this class (Components.h) and of the object's own class.
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const;
};

}  // namespace qv
