// What the loader-input and cipher tests share: a document with the model's stand-ins, the
// program folders moved into the test's folder, options saved and put back, a scripted
// password dialog and a dispatcher with a remembered Save As.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocObject.h"
#include "platform/files/FileShare.h"
#include "document/model/DocStandIns.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv::test {

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed = 1) {
  std::vector<uint8_t> out(count);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Answers the password dialog from a script: a text is OK with that password, nullopt is
// Cancel. A call past the script fails the test and cancels.
class TScriptedDialogs : public IFormatDialogs {
 public:
  TScriptedDialogs() : scope_(this) {}
  ~TScriptedDialogs() override {
    if (CheckUsed && !script_.empty()) ADD_FAILURE() << script_.size() << " password answer(s) left unused";
  }
  TScriptedDialogs& Answer(std::optional<std::string> password) {
    script_.push_back(std::move(password));
    return *this;
  }
  bool AskPasswordForOpening(TSecretBytes& password) override {
    ++Asked;
    if (script_.empty()) {
      ADD_FAILURE() << "unexpected password dialog";
      return false;
    }
    const std::optional<std::string> answer = script_.front();
    script_.pop_front();
    if (!answer) return false;
    password = TSecretBytes::FromText(*answer);
    return true;
  }
  int Asked = 0;
  bool CheckUsed = true;  // leftover answers fail the test

 private:
  TScopedFormatDialogs scope_;
  std::deque<std::optional<std::string>> script_;
};

class TTestDispatcher : public IDocDispatcher {
 public:
  TTestDispatcher() : scope_(this) {}
  std::string SaveAsFileName() const override { return SaveAsName; }
  TSecretBytes SaveAsPassword() const override {
    return EncryptionManager().EncryptText(
        {reinterpret_cast<const uint8_t*>(SaveAsPlain.data()), SaveAsPlain.size()});
  }
  std::string SaveAsName;
  std::string SaveAsPlain;

 private:
  TScopedDocDispatcher scope_;
};

// The common fixture: program folders in the test's folder, options and the shared flags
// put back afterwards.
class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir.Path("home").c_str(), 1);
    ForceFolders(dir.Path("bin"));
    InitProgramFolders(dir.Path("bin/quorvane"), false);
    savedOptions_ = Options().LoadSave;
    savedMessages_ = OptionsHolder().Data().OptionalMessages;
    SetLoadProgressShown(false);
  }
  void TearDown() override {
    Options().LoadSave = savedOptions_;
    OptionsHolder().Data().OptionalMessages = savedMessages_;
    EncryptionManager().SetOpeningPassword({});
    SetLoadProgressShown(false);
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }

  std::string Path(const std::string& name) { return dir.Path(name); }

  TTestDir dir;
  TStandIns standIns;

 private:
  std::optional<std::string> savedHome_;
  TLoadSaveOptions savedOptions_;
  std::vector<uint8_t> savedMessages_;
};

// One load's document, request and context over a file.
struct TFileLoad {
  explicit TFileLoad(const std::string& path, int32_t format = fcRtf) : doc(true) {
    request.FileName = path;
    request.Format = format;
    doc.FormatCode = format;
  }
  TDoc doc;
  TDocOpeningOptions request;
  TLoadContext context{doc, request};
};

// Reads the whole input the way a reader does: each fill is consumed except a tail of
// keep bytes (kept for the next fill) until the end. Gives the bytes and records each
// fill's Limit.
inline std::vector<uint8_t> ReadToEnd(TLoadContext& context, int32_t keep,
                                      std::vector<int32_t>* limits = nullptr,
                                      int32_t start = 0) {
  std::vector<uint8_t> out;
  bool first = true;
  for (int guard = 0; guard < 100000; ++guard) {
    FillInputBuffer(context);
    if (limits) limits->push_back(context.Limit);
    for (int32_t i = context.Limit; i < kInputBufferSize; ++i)
      if (context.Buffer[i] != 0) {
        ADD_FAILURE() << "stale byte behind Limit at " << i;
        break;
      }
    if (first) context.Pos = std::min(start, context.Limit);
    first = false;
    const int32_t stop = context.AtEnd ? context.Limit : std::max(context.Pos, context.Limit - keep);
    out.insert(out.end(), context.Buffer + context.Pos, context.Buffer + stop);
    context.Pos = stop;
    if (context.AtEnd) return out;
  }
  ADD_FAILURE() << "the input never ended";
  return out;
}

// Holds the file open in another process the way a document holds its file (read-write,
// others may only read) until the guard ends.
class TOtherProcessHoldsFile {
 public:
  explicit TOtherProcessHoldsFile(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(release[1]);
      close(ready[0]);
      const TFileHandle h =
          CreateFileShared(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
      const char ok = h >= 0 ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    held_ = ok == '1';
  }
  ~TOtherProcessHoldsFile() {
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TOtherProcessHoldsFile(const TOtherProcessHoldsFile&) = delete;
  TOtherProcessHoldsFile& operator=(const TOtherProcessHoldsFile&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace qv::test
