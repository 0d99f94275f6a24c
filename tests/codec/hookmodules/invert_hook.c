/* Test module: inverts the first plane; "fail" as an argument refuses configuration. */
#include <stdlib.h>
#include <string.h>

#include "codec/FrameHookApi.h"

typedef struct {
  int argc;
  int processed;
} Context;

static int releases;

int Configure(void** ctx, int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "fail") == 0) return -1;
  }
  Context* c = calloc(1, sizeof *c);
  c->argc = argc;
  *ctx = c;
  return 0;
}

void Process(void* ctx, MartenHookPicture* picture, const char* pix_fmt, int width, int height,
             int64_t pts) {
  (void)pix_fmt;
  (void)pts;
  Context* c = ctx;
  c->processed++;
  for (int y = 0; y < height; ++y) {
    unsigned char* row = picture->data[0] + y * picture->linesize[0];
    for (int x = 0; x < width; ++x) row[x] = (unsigned char)(255 - row[x]);
  }
}

void Release(void* ctx) {
  releases++;
  free(ctx);
}

int ArgumentCount(void* ctx) {
  return ((Context*)ctx)->argc;
}
int ReleaseCount(void) {
  return releases;
}
