// What the tests of a load's field mark notes share: the field index as the load's first read
// left it against a read of the whole text, taken at the step after the load's first pass that
// reads the index (before later passes change the text), and a load from memory that takes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "document/FieldIndexImage.h"
#include "document/structure/FieldIndex.h"

namespace qv::test {

// The index as it stands and as a read of the whole text makes it.
struct TIndexImages {
  std::string Kept;
  std::string Whole;
};

inline TIndexImages KeptAndWholeImages(TDoc& doc) {
  TIndexImages images;
  UpdateFieldIndex(doc);
  images.Kept = IndexImage(doc);
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
  UpdateFieldIndex(doc);
  images.Whole = IndexImage(doc);
  return images;
}

// Installs itself as the load's step probe while it lives; Load reads the bytes and takes the
// images of the first read on the way.
class TFieldMarkNotesProbe {
 public:
  TFieldMarkNotesProbe() : previous_(SetLoadStepProbe(&Step)) {}
  ~TFieldMarkNotesProbe() {
    SetLoadStepProbe(previous_);
    State() = {};
  }
  TFieldMarkNotesProbe(const TFieldMarkNotesProbe&) = delete;
  TFieldMarkNotesProbe& operator=(const TFieldMarkNotesProbe&) = delete;

  // Loads the bytes in the format; false when the load fails.
  bool Load(TDoc& doc, const std::string& bytes, int32_t format) {
    State() = {};
    State().Doc = &doc;
    const bool ok = LoadMemory(doc, bytes, format);
    State().Doc = nullptr;
    return ok;
  }
  // Whether the load reached the step, and the images taken there.
  bool FirstReadTaken() const { return State().Taken; }
  const TIndexImages& FirstRead() const { return State().Images; }

 private:
  struct TState {
    TDoc* Doc = nullptr;
    TIndexImages Images;
    bool Taken = false;
  };
  static TState& State() {
    static TState state;
    return state;
  }
  static void Step(const char* step) {
    TState& state = State();
    if (!state.Doc || std::string(step) != "picture bullets") return;
    state.Images = KeptAndWholeImages(*state.Doc);
    state.Taken = true;
  }

  TLoadStepProbe previous_ = nullptr;
};

// The files of the fixtures, the fuzz seeds and the data folder with one of the extensions, in
// name order.
inline std::vector<std::filesystem::path> FieldMarkNotesCorpus(std::initializer_list<const char*> extensions) {
  namespace fs = std::filesystem;
  const fs::path fixtures = QV_FIXTURES;
  std::vector<fs::path> files;
  for (const fs::path& root : {fixtures, fixtures / ".." / ".." / "fuzz" / "corpus", fixtures / ".." / ".." / "data"})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file() &&
          std::any_of(extensions.begin(), extensions.end(),
                      [&entry](const char* e) { return entry.path().extension() == e; }))
        files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A corpus file's load, through the probe: false when the passes never indexed the document;
// else the index equals a whole read at the first read and at the end of the load.
inline bool ExpectIndexWholeAfterLoad(TDoc& doc, const TFieldMarkNotesProbe& probe, const std::string& name) {
  if (!probe.FirstReadTaken()) return false;
  EXPECT_EQ(probe.FirstRead().Kept, probe.FirstRead().Whole) << name;
  const TIndexImages end = KeptAndWholeImages(doc);
  EXPECT_EQ(end.Kept, end.Whole) << name;
  return true;
}

// A case's load, through the probe: the notes served the first read (no paragraph with marks
// went unnoted), the index equals a whole read there and at the end of the load, and the load
// made at least `entries` field entries.
inline void ExpectNotesServedTheLoad(TDoc& doc, const TFieldMarkNotesProbe& probe, const std::string& name,
                                     int32_t entries) {
  ASSERT_TRUE(probe.FirstReadTaken()) << name;
  EXPECT_EQ(doc.FieldIndexEdits.NotedReads, 1u) << name;
  EXPECT_EQ(probe.FirstRead().Kept, probe.FirstRead().Whole) << name;
  const TIndexImages end = KeptAndWholeImages(doc);
  EXPECT_EQ(end.Kept, end.Whole) << name;
  EXPECT_GE(doc.FieldEntries.Count(), entries) << name << "\n" << end.Whole;
}

}  // namespace qv::test
