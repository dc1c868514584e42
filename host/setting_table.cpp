// SPDX-License-Identifier: BSD-2-Clause
// All texts are code page 932 bytes, written as octal escapes so that the
// source stays plain ASCII; each comment shows the text as the user sees it.
#include "host/setting_table.h"

namespace quorvel {

const char kFilterName[] = "Velmora";
const char kFilterInformation[] = "version 0.03\203\3002";  // version 0.03β2

const char* const kTrackNames[kTrackCount] = {
    "\316\336\266\274\274\267\262",  // ﾎﾞｶｼｼｷｲ
    "\222\341\215\267\312\335\262",  // 低差ﾊﾝｲ
    "\222\341\215\267\274\267\262",  // 低差ｼｷｲ
    "\262\335\300\260Lv",            // ｲﾝﾀｰLv
    "\262\335\300\260Cnt",           // ｲﾝﾀｰCnt
    "\262\335\300\260Ct2",           // ｲﾝﾀｰCt2
};
// The numbers come from the filter's own table of settings.
#define QV_TRACKS(field)                                                \
  {                                                                     \
    quorvel::kTrackRanges[0].field, quorvel::kTrackRanges[1].field,     \
        quorvel::kTrackRanges[2].field, quorvel::kTrackRanges[3].field, \
        quorvel::kTrackRanges[4].field, quorvel::kTrackRanges[5].field  \
  }
const int32_t kTrackDefaults[kTrackCount] = QV_TRACKS(defaultValue);
const int32_t kTrackMinimums[kTrackCount] = QV_TRACKS(minimum);
const int32_t kTrackMaximums[kTrackCount] = QV_TRACKS(maximum);
#undef QV_TRACKS

const char* const kCheckNames[kCheckCount] = {
    "\224\247\220F\202\315\201A\202\332\202\251\202\263\202\310\202\242",  // 肌色は、ぼかさない
    "\202\332\202\251\202\265\203\202\201[\203h2",                         // ぼかしモード2
    "5x5\202\332\202\251\202\265",                                         // 5x5ぼかし
    "\202\332\202\251\202\265\210\312\222u\213\255\223x\225\134\216\246",  // ぼかし位置強度表示
    "\262\335\300\260\332\260\275",                                        // ｲﾝﾀｰﾚｰｽ
    "\262\335\300\260\332\260\2752Pass\224\273\222\350",  // ｲﾝﾀｰﾚｰｽ2Pass判定
    "\262\335\300\260\332\260\275\224\273\222\350\225\134\216\246",  // ｲﾝﾀｰﾚｰｽ判定表示
};
const int32_t kCheckDefaults[kCheckCount] = {
    quorvel::kCheckRanges[0].defaultValue, quorvel::kCheckRanges[1].defaultValue,
    quorvel::kCheckRanges[2].defaultValue, quorvel::kCheckRanges[3].defaultValue,
    quorvel::kCheckRanges[4].defaultValue, quorvel::kCheckRanges[5].defaultValue,
    quorvel::kCheckRanges[6].defaultValue};

}  // namespace quorvel
