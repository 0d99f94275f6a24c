/* Test module with only a Process entry point: counts calls. */
#include "codec/FrameHookApi.h"

static int calls;

void Process(void* ctx, MartenHookPicture* picture, const char* pix_fmt, int width, int height,
             int64_t pts) {
  (void)ctx, (void)picture, (void)pix_fmt, (void)width, (void)height, (void)pts;
  calls++;
}

int CallCount(void) {
  return calls;
}
