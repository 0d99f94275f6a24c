#include <dlfcn.h>
#include <gtest/gtest.h>

#include "codec/FrameHookModules.h"

namespace marten {
namespace {

TEST(HookArguments, SplitRule) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitHookArguments("mod.so|a b|c"), (V{"mod.so", "a b", "c"}));
  EXPECT_EQ(SplitHookArguments("mod.so a b|"), (V{"mod.so a b"}));
  EXPECT_EQ(SplitHookArguments("mod.so a b c"), (V{"mod.so", "a", "b", "c"}));
  EXPECT_EQ(SplitHookArguments("mod.so  a||"), (V{"mod.so  a"}));
  EXPECT_EQ(SplitHookArguments("a  b"), (V{"a", "b"}));  // empty pieces are skipped
  EXPECT_TRUE(SplitHookArguments("").empty());
  std::string many = "mod.so";
  for (int i = 0; i < 70; ++i) many += " x";
  EXPECT_EQ(SplitHookArguments(many).size(), 64u);
}

TEST(FrameHookChain, RefusalsAndTheirCodes) {
  TFrameHookChain chain;
  EXPECT_EQ(chain.AddHook({}), hrMissingEntryPoint);
  EXPECT_EQ(chain.AddHook({"/nonexistent/hook.so"}), hrNotLoadable);
  EXPECT_EQ(chain.AddHook({MARTEN_NO_PROCESS_HOOK}), hrMissingEntryPoint);
  // Without Configure a module takes no arguments beyond its name.
  EXPECT_EQ(chain.AddHook({MARTEN_PROCESS_ONLY_HOOK, "arg"}), hrMissingEntryPoint);
  EXPECT_EQ(chain.AddHook({MARTEN_INVERT_HOOK, "fail"}), hrConfigureFailed);
  EXPECT_TRUE(chain.Empty());
  EXPECT_EQ(chain.AddHook({MARTEN_PROCESS_ONLY_HOOK}), hrOk);
  EXPECT_EQ(chain.Size(), 1u);
}

TEST(FrameHookChain, ModulesAreLoadedOnceAndConfiguredPerChain) {
  TFrameHookChain first, second;
  ASSERT_EQ(first.AddHook({MARTEN_INVERT_HOOK, "a"}), hrOk);
  const size_t loaded = LoadedHookModuleCount();
  ASSERT_EQ(second.AddHook({MARTEN_INVERT_HOOK, "a", "b", "c"}), hrOk);
  EXPECT_EQ(LoadedHookModuleCount(), loaded);

  uint8_t pixels[2 * 4] = {0, 10, 20, 30, 40, 50, 60, 70};
  MartenHookPicture pic = {{pixels, nullptr, nullptr, nullptr}, {4, 0, 0, 0}};
  first.Process(&pic, AV_PIX_FMT_GRAY8, 3, 2, 0);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[2], 235);
  EXPECT_EQ(pixels[3], 30);  // beyond the width: untouched
  second.Process(&pic, AV_PIX_FMT_GRAY8, 3, 2, 0);
  EXPECT_EQ(pixels[0], 0);  // inverted back

  void* module = dlopen(MARTEN_INVERT_HOOK, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto releaseCount = reinterpret_cast<int (*)()>(dlsym(module, "ReleaseCount"));
  const int before = releaseCount();
  first.Release();
  second.Release();
  EXPECT_EQ(releaseCount(), before + 2);
  EXPECT_TRUE(first.Empty());
  dlclose(module);
}

}  // namespace
}  // namespace marten
