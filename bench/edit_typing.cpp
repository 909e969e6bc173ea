// Typing into a memo of the EDIT class that holds 10,000 characters: each key is a WM_CHAR
// sent to the memo followed by the repaint it asked for (UpdateWindow), on the headless backend
// with a fake font (7 pixels a character). Each iteration types a character at the caret in the
// text's middle and takes it back with Backspace, so the text keeps its size. Cases: lines of
// some 70 characters ending in line breaks (arg 0), and one paragraph of 10,000 characters
// wrapped at the memo's width (arg 1: every key lays the whole paragraph out again). Reported:
// ms_per_key (goal: under 5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/EditClass.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"

namespace {

namespace win = qv::win;

std::u16string EditBenchText(bool oneParagraph) {
  std::u16string text;
  const std::u16string words[] = {u"lorem ", u"ipsum ", u"dolor ", u"sit ", u"amet, ", u"consectetur "};
  size_t lineLength = 0;
  for (size_t i = 0; text.size() < 10000; ++i) {
    text += words[i % std::size(words)];
    lineLength += words[i % std::size(words)].size();
    if (!oneParagraph && lineLength > 70) {
      text += u"\r\n";
      lineLength = 0;
    }
  }
  text.resize(10000);
  return text;
}

void BM_EditTyping(benchmark::State& state) {
  win::InstallHeadlessBackend();
  qv::fonts::TFakeFontScope fonts;
  qv::fonts::TFakeFontSpec face;
  face.Advance = 7;
  fonts.System().DefaultSpec = face;
  qv::gdi::IGdiTextRenderer* oldRenderer = qv::gdi::SetTextRenderer(&qv::fonts::FontRenderer());
  win::RegisterStandardControlClasses();
  const win::HWND top = win::CreateWindowExW(0, u"STATIC", u"", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 640, 480,
                                             win::HWND(), 0, 0, nullptr);
  const win::HWND memo = win::CreateWindowExW(
      0, u"EDIT", u"", win::WS_CHILD | win::WS_VISIBLE | win::ES_MULTILINE | win::ES_AUTOVSCROLL | win::WS_VSCROLL,
      0, 0, 600, 400, top, 1, 0, nullptr);
  const std::u16string text = EditBenchText(state.range(0) == 1);
  win::SendMessageW(memo, win::EM_LIMITTEXT, 0, 0);
  win::SetWindowTextW(memo, text.c_str());
  win::SetFocus(memo);
  win::SendMessageW(memo, win::EM_SETSEL, 5000, 5000);
  win::SendMessageW(memo, win::EM_SCROLLCARET, 0, 0);
  win::UpdateWindow(memo);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    win::SendMessageW(memo, win::WM_CHAR, u'x', 1);
    win::UpdateWindow(memo);
    win::SendMessageW(memo, win::WM_CHAR, 0x08, 1);
    win::UpdateWindow(memo);
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  state.counters["ms_per_key"] = spent.count() / (static_cast<double>(state.iterations()) * 2);
  state.SetLabel(state.range(0) == 1 ? "one wrapped paragraph" : "lines of 70 characters");
  win::DestroyWindow(top);
  qv::gdi::SetTextRenderer(oldRenderer);
}
BENCHMARK(BM_EditTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
