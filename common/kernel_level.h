#pragma once
// Which machine code the vector kernels of the programs run: the portable
// C++ loops, AVX2 or AVX-512. Decided once per process from what the
// processor runs, and capped by the environment variable TESSEL_KERNEL
// ("portable", "avx2" or "avx512"), so that a machine with AVX-512 can test
// and measure the paths that most users' machines take. A build without the
// x86 kernels (TESSEL_X86_KERNELS off, and every build for another
// processor) always runs the portable ones.

namespace common {

enum class KernelLevel { kPortable = 0, kAvx2 = 1, kAvx512 = 2 };

// The highest level this processor and this build run. AVX-512 means the
// foundation, byte and word, and VBMI instructions (Ice Lake, Zen 4 and
// later); AVX2 includes the carry-less multiplication of every AVX2 processor.
KernelLevel ProcessorKernelLevel();
// The cap TESSEL_KERNEL sets: kAvx512 when it is unset, empty or names no
// level (an unknown value is told once on standard error).
KernelLevel RequestedKernelLevel();
// The level the kernels run at: the lower of the two.
KernelLevel ChosenKernelLevel();

// "portable", "AVX2", "AVX-512".
const char* KernelLevelName(KernelLevel level);

}  // namespace common
