// The comb counters' row kernels with 512-bit vectors.
#include "host/x86/lanes_avx512.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

namespace {

void SecondDifferenceRow(const int16_t* above, const int16_t* row, const int16_t* below,
                         int16_t* out, int32_t width) {
  qv_simd::SecondDifferenceRowT<Avx512Lanes>(above, row, below, out, width);
}
void StrongSecondDifferenceRow(const int16_t* above, const int16_t* row, const int16_t* below,
                               int16_t* out, int32_t width, int32_t combLevel) {
  qv_simd::StrongSecondDifferenceRowT<Avx512Lanes>(above, row, below, out, width, combLevel);
}
void AlternatingSignRow(const int16_t* above, const int16_t* row, const int16_t* below,
                        int16_t* out, int32_t width) {
  qv_simd::AlternatingSignRowT<Avx512Lanes>(above, row, below, out, width);
}
int32_t CountAlternatingRow(const int16_t* above, const int16_t* row, const int16_t* below,
                            int32_t width, int32_t combLevel, YcPixel* map) {
  return qv_simd::CountAlternatingRowT<Avx512Lanes>(above, row, below, width, combLevel, map);
}
int32_t CountCombRow(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map) {
  return qv_simd::CountCombRowT<Avx512Lanes>(row, width, combLevel, map);
}
void EvenFieldRow(const int16_t* above, const int16_t* below, int16_t* out, int32_t width) {
  qv_simd::EvenFieldRowT<Avx512Lanes>(above, below, out, width);
}

}  // namespace

void FillCombRowKernelsAvx512(KernelTable& table) {
  table.secondDifferenceRow = SecondDifferenceRow;
  table.strongSecondDifferenceRow = StrongSecondDifferenceRow;
  table.alternatingSignRow = AlternatingSignRow;
  table.countAlternatingRow = CountAlternatingRow;
  table.countCombRow = CountCombRow;
  table.evenFieldRow = EvenFieldRow;
}
