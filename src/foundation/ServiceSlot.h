// A process-wide slot for a service that a higher layer installs at start-up (tests install
// stand-ins): QV_SERVICE_SLOT(IFoo*, Foo) defines `IFoo* Foo()` and `IFoo* SetFoo(IFoo*)`,
// which installs a new value and returns the previous one. Use it at namespace scope in one
// .cpp file; the declarations belong in the layer's header.
#pragma once

#include <utility>

#define QV_SERVICE_SLOT(Type, Name)             \
  namespace {                                   \
  Type g##Name##Slot{};                         \
  }                                             \
  Type Name() {                                 \
    return g##Name##Slot;                       \
  }                                             \
  Type Set##Name(Type value) {                  \
    return std::exchange(g##Name##Slot, value); \
  }

// The same for a service that always answers: `Type& Name()` gives the installed service or
// one shared instance of Default (a class with Type's interface) when none is installed;
// `Type* SetName(Type*)` installs (nullptr: back to the default) and returns the previous.
#define QV_SERVICE_SLOT_WITH_DEFAULT(Type, Name, Default) \
  namespace {                                             \
  Type* g##Name##Slot = nullptr;                          \
  }                                                       \
  Type& Name() {                                          \
    if (g##Name##Slot) return *g##Name##Slot;             \
    static Default defaults;                              \
    return defaults;                                      \
  }                                                       \
  Type* Set##Name(Type* value) {                          \
    return std::exchange(g##Name##Slot, value);           \
  }
