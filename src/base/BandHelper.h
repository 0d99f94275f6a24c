// A second thread for one piece of work at a time: the owner hands it over, goes on with its own
// and waits. Used where every picture of a conversion is worked on: for one band of a picture
// (the hook's conversions and effects) and for the hook's conversions beside the encoder, so
// that another core that is free takes its share.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace marten {

class TBandHelper {
 public:
  TBandHelper();
  ~TBandHelper();  // waits for a band still running
  TBandHelper(const TBandHelper&) = delete;
  TBandHelper& operator=(const TBandHelper&) = delete;

  // Owner's thread: hands over band, which must not throw; one at a time.
  void Start(std::function<void()> band);
  // Owner's thread: returns when the band handed over has been done.
  void Wait();

 private:
  void Loop();  // the helper thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> band_;  // guarded by mutex_; empty once done
  bool quit_ = false;           // guarded by mutex_
  std::thread thread_;          // last: starts once the rest is made
};

// A helper, or null when no thread can be had (the work is then done in one piece).
std::unique_ptr<TBandHelper> MakeBandHelper();

// band(first, end) on rows split..height-1 on the helper and on rows 0..split-1 here at once;
// without a helper, or with split 0, on all rows here. The helper's band must not throw.
void RunInTwoBands(TBandHelper* helper, int split, int height,
                   const std::function<void(int first, int end)>& band);

// Where to cut a picture of height rows into two bands (an even row, for 4:2:0), or 0 when it is
// too small for the hand-over to pay.
int BandSplitRow(int width, int height);

}  // namespace marten
