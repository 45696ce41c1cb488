#include "common/kernel_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace common {
namespace {

// The test programs run once as they are and, in the test script, once with
// each lower level forced through TESSEL_KERNEL: every run checks that the
// level it runs at is the one asked for, or the processor's if that is lower.
TEST(KernelLevel, IsTheLowerOfTheProcessorsAndTheRequest) {
  const char* asked = std::getenv("TESSEL_KERNEL");
  KernelLevel expected = KernelLevel::kAvx512;
  if (asked != nullptr && std::strcmp(asked, "portable") == 0) expected = KernelLevel::kPortable;
  if (asked != nullptr && std::strcmp(asked, "avx2") == 0) expected = KernelLevel::kAvx2;
  EXPECT_EQ(RequestedKernelLevel(), expected);
  EXPECT_EQ(ChosenKernelLevel(), std::min(ProcessorKernelLevel(), expected));
}

TEST(KernelLevel, NamesEveryLevel) {
  EXPECT_STREQ(KernelLevelName(KernelLevel::kPortable), "portable");
  EXPECT_STREQ(KernelLevelName(KernelLevel::kAvx2), "AVX2");
  EXPECT_STREQ(KernelLevelName(KernelLevel::kAvx512), "AVX-512");
}

#if defined(TESSEL_NO_X86_KERNELS) || !(defined(__x86_64__) || defined(__i386__))
TEST(KernelLevel, ABuildWithoutTheVectorKernelsRunsOnlyThePortableOnes) {
  EXPECT_EQ(ProcessorKernelLevel(), KernelLevel::kPortable);
}
#endif

}  // namespace
}  // namespace common
