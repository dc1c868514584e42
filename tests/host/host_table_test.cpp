// SPDX-License-Identifier: BSD-2-Clause
// The table the module hands the host, and its texts as code page 932 bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "devhost/dev_host.h"

using namespace quorvel;

namespace {

// Converts a null-terminated CP932 text so that it can be compared with the UTF-8 literals of the
// tests. A failure comes back as a text in angle brackets, so the caller's EXPECT_EQ fails and
// prints the reason.
std::string Cp932ToUtf8(const char* text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
  std::string in(text);
  // A half-width katakana grows from one byte to three, so four bytes for each input byte leave
  // room to spare.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  const size_t result = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "<invalid CP932>";
  // iconv counts dstLeft down as it writes, so the difference is the length of the result.
  // "ｲﾝﾀｰLv" has 6 bytes and gets a buffer of 28; 14 are written and 14 cut off.
  out.resize(out.size() - dstLeft);
  return out;
}

// Returns a reference and not a copy, because one test compares the address of the table with that
// of a second call.
const FilterTable& Table() {
  return *GetFilterTable();
}

TEST(FilterTable, WordsNamedAndZerosElsewhere) {
  const FilterTable& t = Table();
  EXPECT_EQ(t.flag, 0x00080000);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.trackCount, 6);
  EXPECT_EQ(t.checkCount, 7);
  EXPECT_NE(t.proc, nullptr);
  EXPECT_NE(t.init, nullptr);
  EXPECT_NE(t.exit, nullptr);
  EXPECT_NE(t.update, nullptr);
  EXPECT_EQ(t.windowProc, nullptr);
  EXPECT_EQ(t.track, nullptr);
  EXPECT_EQ(t.check, nullptr);
  EXPECT_EQ(t.extraData, nullptr);
  EXPECT_EQ(t.extraDataSize, 0);
  EXPECT_EQ(t.hostFunctions, nullptr);
  for (void* word : t.words22To23) EXPECT_EQ(word, nullptr);
  for (void* word : t.words25To34) EXPECT_EQ(word, nullptr);
  EXPECT_EQ(GetFilterTable(), &t) << "one static table for the life of the module";
}

TEST(FilterTable, SliderAndCheckBoxArrays) {
  const FilterTable& t = Table();
  const int32_t defaults[] = {50, 0, 50, 50, 50, 50};
  const int32_t maximums[] = {100, 2, 100, 100, 100, 100};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.trackDefaults[i], defaults[i]) << i;
    EXPECT_EQ(t.trackMinimums[i], 0) << i;
    EXPECT_EQ(t.trackMaximums[i], maximums[i]) << i;
  }
  const int32_t checkDefaults[] = {1, 1, 1, 0, 1, 1, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.checkDefaults[i], checkDefaults[i]) << i;
}

TEST(FilterTable, TextsAreCodePage932) {
  const FilterTable& t = Table();
  EXPECT_EQ(Cp932ToUtf8(t.name), "Velmora");
  EXPECT_EQ(Cp932ToUtf8(t.information), "version 0.03β2");
  const char* tracks[] = {"ﾎﾞｶｼｼｷｲ", "低差ﾊﾝｲ", "低差ｼｷｲ", "ｲﾝﾀｰLv", "ｲﾝﾀｰCnt", "ｲﾝﾀｰCt2"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Cp932ToUtf8(t.trackNames[i]), tracks[i]) << i;
  const char* checks[] = {"肌色は、ぼかさない", "ぼかしモード2", "5x5ぼかし",
                          "ぼかし位置強度表示", "ｲﾝﾀｰﾚｰｽ",       "ｲﾝﾀｰﾚｰｽ2Pass判定",
                          "ｲﾝﾀｰﾚｰｽ判定表示"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Cp932ToUtf8(t.checkNames[i]), checks[i]) << i;
}

TEST(FilterTable, KatakanaWidthsAndGreekBeta) {
  const FilterTable& t = Table();
  // Half-width katakana take one byte each.
  EXPECT_EQ(std::strlen(t.trackNames[0]), 7u);
  EXPECT_STREQ(t.trackNames[3], "\xB2\xDD\xC0\xB0Lv");
  // The full-width katakana of blur mode 2 take two bytes each.
  EXPECT_STREQ(t.checkNames[1],
               "\x82\xDA\x82\xA9\x82\xB5\x83\x82\x81\x5B\x83\x68"
               "2");
  // The literal is split before the final 2 because 2 is a hex digit and would otherwise be read
  // as part of the escape \xC0. In trackNames[3] above, the L after \xB0 ends the escape by
  // itself.
  EXPECT_STREQ(t.information,
               "version 0.03\x83\xC0"
               "2");
}

}  // namespace
