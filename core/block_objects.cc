#include "core/block_objects.h"

#include <utility>
#include <vector>

namespace corvane {

namespace {

// Never destroyed, so that what it holds when the process ends is left to
// the system.
std::vector<std::unique_ptr<block_objects_internal::Held>>& HeldObjects() {
  static auto* const held =
      new std::vector<std::unique_ptr<block_objects_internal::Held>>();
  return *held;
}

}  // namespace

namespace block_objects_internal {

void Hold(std::unique_ptr<Held> held) {
  HeldObjects().push_back(std::move(held));
}

}  // namespace block_objects_internal

void ReleaseBlockObjects() {
  std::vector<std::unique_ptr<block_objects_internal::Held>>& held =
      HeldObjects();
  while (!held.empty()) held.pop_back();
}

}  // namespace corvane
