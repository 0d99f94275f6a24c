#include <gtest/gtest.h>

#include "base/Releaser.h"

namespace marten {
namespace {

struct TThing {
  int id = 0;
};

// What the release functions below saw; the test thread alone touches it.
TThing* gReleasedThing = nullptr;
int gReleases = 0;

void ReleaseByAddress(TThing** thing) {
  gReleasedThing = *thing;
  ++gReleases;
  *thing = nullptr;
}
void ReleaseByValue(TThing* thing) {
  gReleasedThing = thing;
  ++gReleases;
}
void ReleaseAnything(void* thing) {
  gReleasedThing = static_cast<TThing*>(thing);
  ++gReleases;
}

template <auto Release>
void ExpectReleasedOnce() {
  gReleasedThing = nullptr;
  gReleases = 0;
  TThing thing;
  {
    Owned<TThing, Release> owner(&thing);
    Owned<TThing, Release> empty;
    EXPECT_EQ(gReleases, 0);
  }
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(gReleasedThing, &thing);
}

TEST(Releaser, HandsEachReleaseFunctionTheObjectInTheFormItTakes) {
  ExpectReleasedOnce<ReleaseByAddress>();
  ExpectReleasedOnce<ReleaseByValue>();
  // A void* parameter would also take the pointer's own address: it must get the object.
  ExpectReleasedOnce<ReleaseAnything>();
}

TEST(Releaser, ResetReleasesTheOldObjectOnly) {
  gReleasedThing = nullptr;
  gReleases = 0;
  TThing first, second;
  Owned<TThing, ReleaseByAddress> owner(&first);
  owner.reset(&second);
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(gReleasedThing, &first);
  owner.reset();
  EXPECT_EQ(gReleases, 2);
  EXPECT_EQ(gReleasedThing, &second);
}

}  // namespace
}  // namespace marten
