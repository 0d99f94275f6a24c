// Work shared with a helper thread in two bands.
#include "base/BandHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace marten {
namespace {

// Every row is done once, by the helper below the cut and here above it; with no helper or no
// cut, all here.
TEST(BandHelper, TwoBandsCoverEveryRowOnce) {
  const std::unique_ptr<TBandHelper> helper = MakeBandHelper();
  ASSERT_TRUE(helper);
  struct {
    TBandHelper* Helper;
    int Split;
    bool Shared;
  } const cases[] = {{helper.get(), 40, true}, {helper.get(), 0, false}, {nullptr, 40, false}};
  for (const auto& c : cases) {
    std::vector<int> done(100, 0);
    std::vector<std::thread::id> by(100);
    RunInTwoBands(c.Helper, c.Split, 100, [&](int first, int end) {
      for (int y = first; y < end; ++y) {
        ++done[y];
        by[y] = std::this_thread::get_id();
      }
    });
    for (int y = 0; y < 100; ++y) ASSERT_EQ(done[y], 1) << "row " << y;
    EXPECT_EQ(by[0], std::this_thread::get_id());
    EXPECT_EQ(by[99] != std::this_thread::get_id(), c.Shared) << "split " << c.Split;
  }
}

// A failure in this thread's band waits for the helper's band before it goes on up.
TEST(BandHelper, AFailureHereWaitsForTheHelpersBand) {
  const std::unique_ptr<TBandHelper> helper = MakeBandHelper();
  ASSERT_TRUE(helper);
  std::vector<int> done(100, 0);
  EXPECT_THROW(RunInTwoBands(helper.get(), 50, 100,
                             [&](int first, int end) {
                               if (first == 0) throw std::runtime_error("band");
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               for (int y = first; y < end; ++y) ++done[y];
                             }),
               std::runtime_error);
  EXPECT_EQ(done[99], 1);
}

}  // namespace
}  // namespace marten
