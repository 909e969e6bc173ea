/*
 * Checks that text input reports the language of the active keyboard layout once a layout manager
 * is set, and the base class's answer before that. Registry, home directory and layout list are
 * redirected during the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/editing/KeyboardInput.h"
#include "document/model/Languages.h"
#include "foundation/OptionsHolder.h"
#include "platform/keyboard/Keyboard.h"

namespace qv {
namespace {

TEST(KeyboardTextInput, AnswersTheCurrentLayoutsLanguage) {
  test::TTestDir dir;
  test::TPrivateRegistry registry(dir.Path("registry"));
  const char* home = std::getenv("QV_HOME");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedHome = home ? home : "";
  setenv("QV_HOME", dir.Path("home").c_str(), 1);
  SetLayoutListSource([] { return std::string("de,ru"); });

  TKeyboardTextInput input;
  const uint32_t fallback = input.ITextInputSystem::KeyboardLayoutLanguage();
  EXPECT_EQ(input.KeyboardLayoutLanguage(), fallback);  // no layout manager yet
  {
    TLayoutManager layouts;
    SetLayoutManager(&layouts);
    ActivateKeyboardLayout(layouts.Layout(1).Handle);
    EXPECT_EQ(input.KeyboardLayoutLanguage(), 0x0419u);
    ActivateKeyboardLayout(layouts.Layout(0).Handle);
    EXPECT_EQ(input.KeyboardLayoutLanguage(), 0x0407u);
    // Cleared before the block ends, since the manager is a local and the global pointer would
    // dangle.
    SetLayoutManager(nullptr);
  }

  SetLayoutListSource(nullptr);
  FreeLangManager();
  FreeOptionsHolder();
  if (home)
    setenv("QV_HOME", savedHome.c_str(), 1);
  else
    unsetenv("QV_HOME");
}

}  // namespace
}  // namespace qv
