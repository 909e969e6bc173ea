// The system message box and beep. The visible box is a service installed behind
// IMessageBoxHost; tests install TMessageBoxRecorder, which records each box and beep and
// answers from a script. With no host a box's text goes to standard error and it answers as
// its Cancel button would (MB_OK: IDOK, MB_YESNO: IDNO, MB_ABORTRETRYIGNORE: IDABORT).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2,
                      MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
                      MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10,
                      MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                      MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
                      MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                      MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
                      MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7;
// MessageBeep's simple beep.
inline constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;

// One box as asked for: the texts in UTF-16 (an 8-bit caller's converted from the system code
// page; no caption is "Error").
struct TMessageBoxRequest {
  HWND Owner;
  std::u16string Text;
  std::u16string Caption;
  UINT Type = MB_OK;
  bool Unicode = false;  // asked through MessageBoxW
};

class IMessageBoxHost {
 public:
  virtual ~IMessageBoxHost() = default;
  // The id of the pressed button.
  virtual int Show(const TMessageBoxRequest& request) = 0;
  virtual void Beep(UINT type) = 0;
};
// Installs a host (nullptr: none); gives the previous one.
IMessageBoxHost* SetMessageBoxHost(IMessageBoxHost* host);
IMessageBoxHost* MessageBoxHost();

// The answer of a box's Cancel button, or the nearest to it.
int DefaultMessageBoxAnswer(UINT type);

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
bool MessageBeep(UINT type);

// Records boxes and beeps; answers from Answers in order, then as the Cancel button would.
// Installs itself while it lives.
class TMessageBoxRecorder final : public IMessageBoxHost {
 public:
  TMessageBoxRecorder() : previous_(SetMessageBoxHost(this)) {}
  ~TMessageBoxRecorder() override { SetMessageBoxHost(previous_); }
  TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
  TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

  int Show(const TMessageBoxRequest& request) override {
    Boxes.push_back(request);
    if (Answers.empty()) return DefaultMessageBoxAnswer(request.Type);
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void Beep(UINT type) override { Beeps.push_back(type); }

  std::deque<int> Answers;
  std::vector<TMessageBoxRequest> Boxes;
  std::vector<UINT> Beeps;

 private:
  IMessageBoxHost* previous_;
};

}  // namespace qv::win
