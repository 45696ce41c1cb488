/*
 * Picks the kernel level from two answers, what the processor supports and what the environment
 * asks for, and takes the lower. The three level functions keep their result in a function-local
 * static, so detection and the environment lookup run once, on first use, and later changes to the
 * variable have no effect.
 */
#include "common/kernel_level.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(TESSEL_NO_X86_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define COMMON_X86_KERNELS 1
#endif

namespace common {
namespace {

KernelLevel DetectProcessor() {
#if COMMON_X86_KERNELS
  // The compiler's check also asks whether the operating system saves the
  // wide registers, so a "yes" here is safe to act on.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                    __builtin_cpu_supports("sse4.1");
  // AVX2 is the base for the next level: without all three features the AVX-512 ones are not even
  // asked about.
  if (!avx2) return KernelLevel::kPortable;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi");
  return avx512 ? KernelLevel::kAvx512 : KernelLevel::kAvx2;
#else
  return KernelLevel::kPortable;
#endif
}

KernelLevel ReadRequest() {
  const char* value = std::getenv("TESSEL_KERNEL");
  // The highest level acts as no cap, since the minimum then leaves the processor's own level.
  if (value == nullptr || *value == '\0') return KernelLevel::kAvx512;
  if (std::strcmp(value, "portable") == 0) return KernelLevel::kPortable;
  if (std::strcmp(value, "avx2") == 0) return KernelLevel::kAvx2;
  if (std::strcmp(value, "avx512") == 0) return KernelLevel::kAvx512;
  std::fprintf(stderr, "TESSEL_KERNEL=%s names no kernel (portable, avx2 or avx512); the fastest is used\n", value);
  return KernelLevel::kAvx512;
}

}  // namespace

KernelLevel ProcessorKernelLevel() {
  static const KernelLevel level = DetectProcessor();
  return level;
}

KernelLevel RequestedKernelLevel() {
  static const KernelLevel level = ReadRequest();
  return level;
}

KernelLevel ChosenKernelLevel() {
  // Relies on the enumerators rising in value: a request for avx512 on an AVX2 processor gives
  // min(1, 2), which is kAvx2.
  static const KernelLevel level = std::min(ProcessorKernelLevel(), RequestedKernelLevel());
  return level;
}

const char* KernelLevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::kPortable: return "portable";
    case KernelLevel::kAvx2: return "AVX2";
    case KernelLevel::kAvx512: return "AVX-512";
  }
  // Reached for a value outside the enumerators.
  return "portable";
}

}  // namespace common
