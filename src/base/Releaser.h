// One owner template for every C object that a single release function frees.
#pragma once

#include <memory>
#include <type_traits>

namespace marten {

namespace releaser_detail {
template <class F>
struct ReleaseArgument;
template <class R, class A>
struct ReleaseArgument<R (*)(A)> {
  using type = A;
};
}  // namespace releaser_detail

// Calls Release with the pointer, or with its address when Release takes T** (the functions
// that also null the caller's pointer). The argument type is matched exactly, so a release
// function taking void* (av_free) is never handed the address of the pointer.
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    using Argument = typename releaser_detail::ReleaseArgument<decltype(Release)>::type;
    if constexpr (std::is_same_v<Argument, T**>) {
      Release(&object);
    } else {
      static_assert(std::is_convertible_v<T*, Argument>, "the release function takes no T*");
      Release(object);
    }
  }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

}  // namespace marten
