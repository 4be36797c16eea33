// Objects that live until the driver starts the next block of the script:
// the model of a study and the .RData trees a conversion builds.
//
// Releasing them is slow: millions of small blocks handed back to the
// allocator one by one, a tenth of a second or more for an exome-scale
// study. When the last block is done the process ends and the system takes
// its whole address space back at once, so whatever is held then is never
// released one by one. Held objects stay reachable from here, so leak
// checkers do not count them.
//
// Used from the thread that runs the conversions.

#ifndef CORVANE_CORE_BLOCK_OBJECTS_H_
#define CORVANE_CORE_BLOCK_OBJECTS_H_

#include <memory>

namespace corvane {

namespace block_objects_internal {

struct Held {
  virtual ~Held() = default;
};

template <typename T>
struct HeldObject : Held {
  T object;
};

// Takes ownership of `held` until the next ReleaseBlockObjects().
void Hold(std::unique_ptr<Held> held);

}  // namespace block_objects_internal

// A new value-initialized T, held until the next ReleaseBlockObjects().
template <typename T>
T& MakeBlockObject() {
  auto held = std::make_unique<block_objects_internal::HeldObject<T>>();
  T& object = held->object;
  block_objects_internal::Hold(std::move(held));
  return object;
}

// Releases every object made since the previous call, newest first.
void ReleaseBlockObjects();

}  // namespace corvane

#endif  // CORVANE_CORE_BLOCK_OBJECTS_H_
