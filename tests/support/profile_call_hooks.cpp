/*
 * Swaps each system call's current function for its hooked version.
 */
#include "profile_call_hooks.h"

bool (*callHook)(const char* call) = nullptr;

void hookEveryCall() {
  forEachSystemCall([](auto row) { (systemCalls.*row()).current = Hooked<row()>::call; });
}
