// SPDX-License-Identifier: BSD-2-Clause
// Every level dispatches its own kernels: a test of a level must not compare
// the scalar kernels with themselves.
#include "tests/kernels/kernel_test.h"

namespace qvkernels {
namespace {

// This instantiation also runs the KernelTest cases of other source files linked into the same
// program, such as the comb row tests, once for each level.
INSTANTIATE_TEST_SUITE_P(Levels, KernelTest,
                         testing::Values(CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512),
                         LevelName);

// Compares the function pointers of the two tables entry by entry. A kernel added to the tables is
// covered only once it gets a line here.
TEST_P(KernelTest, DispatchesNoScalarKernelWhereTheLevelHasItsOwn) {
  // Asks for SSE2 or better, not for the very level of the parameter.
  EXPECT_GE(fast_.level, CpuLevel::kSse2);
  for (int mode : {0, 1})
    for (int ring : {0, 1})
      EXPECT_NE(fast_.smooth.smoothRow[mode][ring], scalar_.smooth.smoothRow[mode][ring]);
  // These six are the kernels the comb row test compares byte by byte; with equal pointers it
  // would pass whatever they compute.
  EXPECT_NE(fast_.comb.secondDifferenceRow, scalar_.comb.secondDifferenceRow);
  EXPECT_NE(fast_.comb.strongSecondDifferenceRow, scalar_.comb.strongSecondDifferenceRow);
  EXPECT_NE(fast_.comb.alternatingSignRow, scalar_.comb.alternatingSignRow);
  EXPECT_NE(fast_.comb.countCombRow, scalar_.comb.countCombRow);
  EXPECT_NE(fast_.comb.countAlternatingRow, scalar_.comb.countAlternatingRow);
  EXPECT_NE(fast_.comb.evenFieldRow, scalar_.comb.evenFieldRow);
  EXPECT_NE(fast_.strength.flatRow2x2, scalar_.strength.flatRow2x2);
  EXPECT_NE(fast_.strength.blockBinRanges[0], scalar_.strength.blockBinRanges[0]);
  EXPECT_NE(fast_.strength.blockBinRanges[1], scalar_.strength.blockBinRanges[1]);
  EXPECT_NE(fast_.strength.strengthRow, scalar_.strength.strengthRow);
  EXPECT_NE(fast_.pixel.clampLumaRow, scalar_.pixel.clampLumaRow);
  EXPECT_NE(fast_.pixel.lumaOfRow, scalar_.pixel.lumaOfRow);
  EXPECT_NE(fast_.pixel.clampInPlaceRow, scalar_.pixel.clampInPlaceRow);
  EXPECT_NE(fast_.pixel.mergeLumaRow, scalar_.pixel.mergeLumaRow);
  EXPECT_NE(fast_.pixel.greyRow, scalar_.pixel.greyRow);
  EXPECT_NE(fast_.pixel.histogramRow, scalar_.pixel.histogramRow);
  EXPECT_NE(fast_.pixel.skinRow, scalar_.pixel.skinRow);
}

}  // namespace
}  // namespace qvkernels
