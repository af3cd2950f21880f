// The action binding table: for each of the 48 actions (ActionId, input.h)
// ten binding codes in the shared code space and the index of the binding
// that matched last. Filled by DefaultBindings, then by the settings file's
// KEYCFG section; edited by the key-definition screen.
#pragma once
#include <array>
#include <cstdint>

constexpr int kActionCount = 48;
constexpr int kBindingsPerAction = 10;

struct ActionBindings {
  std::array<int32_t, kBindingsPerAction> codes;  // 0 = no binding
  int32_t lastBinding;                            // 0-9, set by ActionDown
};

extern std::array<ActionBindings, kActionCount> actionBindings;

// Puts the default keyboard binding of every action in its first code and
// clears all other codes and the last-binding indices. Called by ReadSettings
// before it reads KEYCFG, and by the key-definition screen's reset.
void DefaultBindings();
