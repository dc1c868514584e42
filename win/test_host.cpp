// SPDX-License-Identifier: BSD-2-Clause
// A 32-bit Windows host for quorvel.auf, used by the module's tests under
// Wine. It loads a module by path as the editor does, checks the table the
// module exports word by word as a 32-bit host reads it, and drives raw YC
// frames through FilterInit, FilterUpdate, FilterProc and FilterExit,
// writing the image that `edit` names after every frame.
//
//   quorvel_test_host table MODULE
//   quorvel_test_host run MODULE --width=W --height=H [options] INPUT OUTPUT
//   quorvel_test_host batch MODULE LIST
//
// Options of `run` (and of every line of a `batch` list):
//   --width=W --height=H  frame size (required)
//   --stride=S            pixels per image row, at least W (default W)
//   --frames=N            frames in INPUT (default: its length / frame size;
//                         required when W x H is 0)
//   --is-saving=N         what the host function isSaving answers (default 0)
//   --no-is-saving        the host gives no isSaving: a null pointer in its slot
//   --sizes=WxH,WxH,...   one frame of each size in turn, each row W pixels
//                         long, in one run from FilterInit to FilterExit (in
//                         place of --width, --height, --stride and --frames)
//   --stack-offset=N      stack address modulo 16 at every call into the
//                         module, 0, 4, 8 or 12 (default 4: a host built by
//                         another compiler guarantees only 4-byte alignment)
//   --NAME=V              a slider or check box by its kebab-case name, e.g.
//                         --blur-threshold=56; others keep the table default
//
// After each job one line goes to standard output:
//   OUTPUT frames=F is-saving-calls=K
//
// Exit status: 0 all well; 1 a check of the module failed; 2 bad usage or an
// unreadable or unwritable file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devhost/setting_names.h"
#include "host/filter_table.h"

using namespace quorvel;

// Calls `function` (cdecl) with `count` 32-bit arguments, the stack pointer
// `offset` bytes past a 16-byte boundary at the call instruction. Reports in
// `popped` how many bytes of arguments the callee removed from the stack
// (0 for cdecl) and in `kept` whether it preserved ESI and EDI; its own
// result is returned.
extern "C" int32_t QvCallCdecl(const void* function, const uint32_t* args, int32_t count,
                               int32_t offset, int32_t* popped, int32_t* kept);
asm(R"(
  .text
  .globl _QvCallCdecl
_QvCallCdecl:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 16(%ebp), %ecx
  movl 12(%ebp), %edx
  leal 0(,%ecx,4), %eax
  movl %esp, %ebx
  subl %eax, %ebx
  subl $64, %ebx
  andl $-16, %ebx
  addl 20(%ebp), %ebx
  leal (%ebx,%eax), %esp
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%edx,%ecx,4)
  jmp 1b
2:
  movl $0x51ED0001, %esi
  movl $0x51ED0002, %edi
  call *8(%ebp)
  movl %esp, %ecx
  subl %ebx, %ecx
  movl 24(%ebp), %edx
  movl %ecx, (%edx)
  xorl %ecx, %ecx
  cmpl $0x51ED0001, %esi
  jne 3f
  cmpl $0x51ED0002, %edi
  jne 3f
  incl %ecx
3:
  movl 28(%ebp), %edx
  movl %ecx, (%edx)
  leal -12(%ebp), %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

namespace {

constexpr int kTableWords = 35;
constexpr int kFrameInfoWords = 16;
constexpr int kHostFunctionSlots = 64;
constexpr int kIsSavingSlot = 5;
constexpr uint32_t kUnreadWord = 0xC0DEC0DEu;
constexpr YcPixel kSentinel = {0x5A5A, -0x2345, 0x3C3C};

int gFailures = 0;

void Fail(const std::string& what) {
  ++gFailures;
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(v));
  return text;
}

// --- What the table must hold -------------------------------------------

// Code page 932 bytes, written as hex pairs; each comment shows the text.
const char* const kExpectedName = "56 65 6c 6d 6f 72 61";  // Velmora
const char* const kExpectedInformation =
    "76 65 72 73 69 6f 6e 20 30 2e 30 33 83 c0 32";  // version 0.03β2
const char* const kExpectedTrackLabels[kTrackCount] = {
    "ce de b6 bc bc b7 b2",  // ﾎﾞｶｼｼｷｲ
    "92 e1 8d b7 ca dd b2",  // 低差ﾊﾝｲ
    "92 e1 8d b7 bc b7 b2",  // 低差ｼｷｲ
    "b2 dd c0 b0 4c 76",     // ｲﾝﾀｰLv
    "b2 dd c0 b0 43 6e 74",  // ｲﾝﾀｰCnt
    "b2 dd c0 b0 43 74 32",  // ｲﾝﾀｰCt2
};
const char* const kExpectedCheckLabels[kCheckCount] = {
    "94 a7 90 46 82 cd 81 41 82 da 82 a9 82 b3 82 c8 82 a2",  // 肌色は、ぼかさない
    "82 da 82 a9 82 b5 83 82 81 5b 83 68 32",                 // ぼかしモード2
    "35 78 35 82 da 82 a9 82 b5",                             // 5x5ぼかし
    "82 da 82 a9 82 b5 88 ca 92 75 8b ad 93 78 95 5c 8e a6",  // ぼかし位置強度表示
    "b2 dd c0 b0 da b0 bd",                                   // ｲﾝﾀｰﾚｰｽ
    "b2 dd c0 b0 da b0 bd 32 50 61 73 73 94 bb 92 e8",        // ｲﾝﾀｰﾚｰｽ2Pass判定
    "b2 dd c0 b0 da b0 bd 94 bb 92 e8 95 5c 8e a6",           // ｲﾝﾀｰﾚｰｽ判定表示
};
const int32_t kExpectedTrackDefaults[kTrackCount] = {50, 0, 50, 50, 50, 50};
const int32_t kExpectedTrackMinimums[kTrackCount] = {0, 0, 0, 0, 0, 0};
const int32_t kExpectedTrackMaximums[kTrackCount] = {100, 2, 100, 100, 100, 100};
const int32_t kExpectedCheckDefaults[kCheckCount] = {1, 1, 1, 0, 1, 1, 0};

std::string HexBytes(std::string_view hexPairs) {
  std::string bytes;
  std::istringstream in{std::string(hexPairs)};
  unsigned v;
  while (in >> std::hex >> v) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// --- The loaded module ---------------------------------------------------

struct Module {
  HMODULE handle = nullptr;
  uintptr_t base = 0;
  uintptr_t size = 0;
  uint32_t table = 0;  // address GetFilterTable returned
  uint32_t words[kTableWords] = {};

  bool Contains(uint32_t address, uint32_t bytes = 1) const {
    return address >= base && address - base < size && bytes <= size - (address - base);
  }
};

bool LoadModule(const std::string& path, Module& module) {
  module.handle = LoadLibraryA(path.c_str());
  if (!module.handle) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", path.c_str(), GetLastError());
    return false;
  }
  module.base = reinterpret_cast<uintptr_t>(module.handle);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module.base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(module.base + dos->e_lfanew);
  module.size = nt->OptionalHeader.SizeOfImage;

  const FARPROC entry = GetProcAddress(module.handle, "GetFilterTable");
  if (!entry) {
    Fail("the module exports no GetFilterTable");
    return false;
  }
  int32_t popped = 0, kept = 0;
  const uint32_t first = static_cast<uint32_t>(
      QvCallCdecl(reinterpret_cast<const void*>(entry), nullptr, 0, 4, &popped, &kept));
  const uint32_t second = static_cast<uint32_t>(
      QvCallCdecl(reinterpret_cast<const void*>(entry), nullptr, 0, 12, &popped, &kept));
  if (!kept) Fail("GetFilterTable does not preserve ESI and EDI");
  if (first != second) Fail("GetFilterTable returned " + Hex(first) + ", then " + Hex(second));
  if (!module.Contains(first, kTableWords * 4)) {
    Fail("the table at " + Hex(first) + " does not lie inside the module");
    return false;
  }
  module.table = first;
  std::memcpy(module.words, reinterpret_cast<const void*>(static_cast<uintptr_t>(first)),
              sizeof module.words);
  return true;
}

// --- The table, word by word ---------------------------------------------

void ExpectWord(const Module& m, int word, uint32_t expected, const char* what) {
  if (m.words[word] != expected)
    Fail("word " + std::to_string(word) + " (" + what + "): " + Hex(m.words[word]) + ", expected " +
         Hex(expected));
}

// A zero-terminated string at `address` inside the module, equal to the
// expected bytes.
void ExpectText(const Module& m, uint32_t address, const std::string& expected,
                const std::string& what) {
  if (!m.Contains(address, static_cast<uint32_t>(expected.size()) + 1)) {
    Fail(what + ": pointer " + Hex(address) + " does not lie inside the module");
    return;
  }
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
  if (std::memcmp(text, expected.data(), expected.size()) != 0 || text[expected.size()] != 0) {
    std::string got;
    char pair[4];
    for (size_t i = 0; i <= expected.size() && m.Contains(address + i); ++i) {
      std::snprintf(pair, sizeof pair, " %02x", static_cast<unsigned char>(text[i]));
      got += pair;
      if (text[i] == 0) break;
    }
    Fail(what + ": bytes" + got + " are not the expected text");
  }
}

void ExpectLabels(const Module& m, int word, const char* const* expected, int count,
                  const char* what) {
  const uint32_t array = m.words[word];
  const std::string name = "word " + std::to_string(word) + " (" + what + ")";
  if (!m.Contains(array, count * 4)) {
    Fail(name + ": pointer " + Hex(array) + " does not lie inside the module");
    return;
  }
  const uint32_t* labels = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(array));
  for (int i = 0; i < count; ++i)
    ExpectText(m, labels[i], HexBytes(expected[i]), name + " label " + std::to_string(i));
}

void ExpectValues(const Module& m, int word, const int32_t* expected, int count, const char* what) {
  const uint32_t array = m.words[word];
  const std::string name = "word " + std::to_string(word) + " (" + what + ")";
  if (!m.Contains(array, count * 4)) {
    Fail(name + ": pointer " + Hex(array) + " does not lie inside the module");
    return;
  }
  const int32_t* values = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(array));
  for (int i = 0; i < count; ++i)
    if (values[i] != expected[i])
      Fail(name + " entry " + std::to_string(i) + ": " + std::to_string(values[i]) + ", expected " +
           std::to_string(expected[i]));
}

void CheckTable(const Module& m) {
  ExpectWord(m, 0, 0x00080000u, "flag");
  ExpectWord(m, 4, kTrackCount, "slider count");
  ExpectWord(m, 9, kCheckCount, "check box count");
  ExpectText(m, m.words[3], HexBytes(kExpectedName), "word 3 (name)");
  ExpectLabels(m, 5, kExpectedTrackLabels, kTrackCount, "slider labels");
  ExpectValues(m, 6, kExpectedTrackDefaults, kTrackCount, "slider defaults");
  ExpectValues(m, 7, kExpectedTrackMinimums, kTrackCount, "slider minimums");
  ExpectValues(m, 8, kExpectedTrackMaximums, kTrackCount, "slider maximums");
  ExpectLabels(m, 10, kExpectedCheckLabels, kCheckCount, "check box labels");
  ExpectValues(m, 11, kExpectedCheckDefaults, kCheckCount, "check box defaults");
  const char* const callbacks[] = {"FilterProc", "FilterInit", "FilterExit", "FilterUpdate"};
  for (int i = 0; i < 4; ++i)
    if (!m.Contains(m.words[12 + i]))
      Fail("word " + std::to_string(12 + i) + " (" + callbacks[i] + "): " + Hex(m.words[12 + i]) +
           " does not point into the module");
  ExpectText(m, m.words[21], HexBytes(kExpectedInformation), "word 21 (information)");
  for (int word : {1, 2, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34})
    ExpectWord(m, word, 0, "zero");
}

// --- The host side of the callbacks --------------------------------------

struct HostState {
  int32_t isSavingAnswer = 0;
  int isSavingCalls = 0;
  const void* expectedHandle = nullptr;
  int unexpectedSlot = -1;
};
HostState gHost;

int32_t __cdecl IsSaving(void* editHandle) {
  ++gHost.isSavingCalls;
  if (editHandle != gHost.expectedHandle)
    Fail("isSaving received editHandle " + Hex(reinterpret_cast<uintptr_t>(editHandle)) +
         ", not the frame's " + Hex(reinterpret_cast<uintptr_t>(gHost.expectedHandle)));
  return gHost.isSavingAnswer;
}

// Every slot but isSaving belongs to the host alone.
template <int Slot>
int32_t __cdecl UnexpectedHostCall() {
  gHost.unexpectedSlot = Slot;
  return 0;
}

template <int... Slots>
void FillHostFunctions(uint32_t* slots, std::integer_sequence<int, Slots...>) {
  ((slots[Slots] = reinterpret_cast<uintptr_t>(&UnexpectedHostCall<Slots>)), ...);
}

struct Call {
  const char* name;
  uint32_t function;
};

int32_t CallModule(const Call& call, std::initializer_list<uint32_t> args, int32_t offset) {
  int32_t popped = 0, kept = 0;
  const int32_t result = QvCallCdecl(reinterpret_cast<const void*>(call.function), args.begin(),
                                     static_cast<int32_t>(args.size()), offset, &popped, &kept);
  if (popped != 0)
    Fail(std::string(call.name) + " removed " + std::to_string(popped) +
         " bytes of arguments: not the C calling convention");
  if (!kept) Fail(std::string(call.name) + " does not preserve ESI and EDI");
  if (result != 1) Fail(std::string(call.name) + " returned " + std::to_string(result));
  return result;
}

// --- Jobs ------------------------------------------------------------------

struct FrameSize {
  int32_t width, height, stride;
};

struct Job {
  int32_t width = -1, height = -1, stride = -1, frames = -1;
  std::vector<FrameSize> sizes;  // from --sizes, else empty
  int32_t isSaving = 0;
  bool isSavingAbsent = false;
  int32_t stackOffset = 4;
  devhost::Settings settings;
  std::string input, output;
};

bool ParseInt(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const std::string s(text);
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != 0) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// "WxH,WxH,...", each side at least 0.
bool ParseSizes(std::string_view text, std::vector<FrameSize>& sizes) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    const size_t x = one.find('x');
    FrameSize f{};
    if (x == std::string_view::npos || !ParseInt(one.substr(0, x), f.width) ||
        !ParseInt(one.substr(x + 1), f.height) || f.width < 0 || f.height < 0)
      return false;
    f.stride = f.width;
    sizes.push_back(f);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !sizes.empty();
}

bool ParseJob(const std::vector<std::string>& args, Job& job) {
  // Settings not named keep the defaults the table must hold (checked
  // separately), so that a broken table cannot send the host astray.
  for (int i = 0; i < kTrackCount; ++i) job.settings.tracks[i] = kExpectedTrackDefaults[i];
  for (int i = 0; i < kCheckCount; ++i) job.settings.checks[i] = kExpectedCheckDefaults[i];

  std::vector<std::string> files;
  const std::pair<const char*, int32_t*> own[] = {
      {"width", &job.width},   {"height", &job.height},      {"stride", &job.stride},
      {"frames", &job.frames}, {"is-saving", &job.isSaving}, {"stack-offset", &job.stackOffset},
  };
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    if (arg == "--no-is-saving") {
      job.isSavingAbsent = true;
      continue;
    }
    if (arg.rfind("--sizes=", 0) == 0) {
      if (!ParseSizes(std::string_view(arg).substr(8), job.sizes)) {
        std::fprintf(stderr, "bad value: %s\n", arg.c_str());
        return false;
      }
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    bool known = false;
    for (const auto& [ownName, target] : own) {
      if (name != ownName) continue;
      known = true;
      if (equals == std::string::npos || !ParseInt(arg.substr(equals + 1), *target)) {
        std::fprintf(stderr, "bad value: %s\n", arg.c_str());
        return false;
      }
    }
    if (known) continue;
    if (const auto error = devhost::ApplySettingOptions(job.settings, arg)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      return false;
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "expected INPUT and OUTPUT, got %zu file names\n", files.size());
    return false;
  }
  job.input = files[0];
  job.output = files[1];
  if (!job.sizes.empty()) {
    if (job.width >= 0 || job.height >= 0 || job.stride >= 0 || job.frames >= 0) {
      std::fprintf(stderr, "--sizes takes the place of --width, --height, --stride, --frames\n");
      return false;
    }
    job.frames = static_cast<int32_t>(job.sizes.size());
    return true;
  }
  if (job.stride < 0) job.stride = job.width;
  if (job.width < 0 || job.height < 0 || job.stride < job.width) {
    std::fprintf(stderr, "need --width and --height, and a stride of at least the width\n");
    return false;
  }
  if (job.stackOffset < 0 || job.stackOffset > 12 || job.stackOffset % 4 != 0) {
    std::fprintf(stderr, "--stack-offset must be 0, 4, 8 or 12\n");
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int16_t Sample(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void PutSample(std::vector<uint8_t>& out, int16_t s) {
  const uint16_t u = static_cast<uint16_t>(s);
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

// Runs one job from FilterInit to FilterExit; false on an I/O or usage
// error (checks of the module count as failures, not errors).
bool RunJob(const Module& m, const Job& job) {
  std::vector<uint8_t> input;
  if (!ReadFile(job.input, input)) {
    std::fprintf(stderr, "cannot read %s\n", job.input.c_str());
    return false;
  }
  std::vector<FrameSize> sizes = job.sizes;
  if (sizes.empty()) {
    const size_t frameBytes = static_cast<size_t>(job.width) * job.height * 6;
    int32_t frames = job.frames;
    if (frames < 0) {
      if (frameBytes == 0) {
        std::fprintf(stderr, "--frames is needed for a frame of no pixels\n");
        return false;
      }
      frames = static_cast<int32_t>(input.size() / frameBytes);
    }
    sizes.assign(static_cast<size_t>(frames), FrameSize{job.width, job.height, job.stride});
  }
  const int32_t frames = static_cast<int32_t>(sizes.size());
  size_t inputBytes = 0;
  for (const FrameSize& f : sizes) inputBytes += static_cast<size_t>(f.width) * f.height * 6;
  if (input.size() != inputBytes) {
    std::fprintf(stderr, "%s: %zu bytes are not %ld frames of %ld x %ld\n", job.input.c_str(),
                 input.size(), static_cast<long>(frames), static_cast<long>(sizes[0].width),
                 static_cast<long>(sizes[0].height));
    return false;
  }

  const Call proc{"FilterProc", m.words[12]}, init{"FilterInit", m.words[13]},
      exit{"FilterExit", m.words[14]}, update{"FilterUpdate", m.words[15]};
  // The table check has reported callbacks outside the module; calling them
  // would only crash the host.
  for (const Call& call : {proc, init, exit, update})
    if (!m.Contains(call.function)) return true;

  int32_t tracks[kTrackCount], checks[kCheckCount];
  std::copy(job.settings.tracks.begin(), job.settings.tracks.end(), tracks);
  std::copy(job.settings.checks.begin(), job.settings.checks.end(), checks);
  uint32_t hostFunctions[kHostFunctionSlots];
  FillHostFunctions(hostFunctions, std::make_integer_sequence<int, kHostFunctionSlots>{});
  hostFunctions[kIsSavingSlot] = job.isSavingAbsent ? 0 : reinterpret_cast<uintptr_t>(&IsSaving);

  // The host's own filter record: only the three words the filter reads.
  uint32_t record[kTableWords] = {};
  record[17] = reinterpret_cast<uintptr_t>(tracks);
  record[18] = reinterpret_cast<uintptr_t>(checks);
  record[24] = reinterpret_cast<uintptr_t>(hostFunctions);
  uint32_t recordBefore[kTableWords];
  std::memcpy(recordBefore, record, sizeof record);
  const uint32_t fp = reinterpret_cast<uintptr_t>(record);

  gHost = HostState{};
  gHost.isSavingAnswer = job.isSaving;
  const int failuresBefore = gFailures;

  CallModule(init, {fp}, job.stackOffset);
  CallModule(update, {fp, 0}, job.stackOffset);

  std::vector<YcPixel> imageA, imageB;
  std::vector<uint8_t> output;
  output.reserve(inputBytes);
  const uint8_t* in = input.data();
  for (int32_t f = 0; f < frames; ++f) {
    const FrameSize& g = sizes[static_cast<size_t>(f)];
    const size_t cells = std::max<size_t>(static_cast<size_t>(g.stride) * g.height, 1);
    imageA.assign(cells, kSentinel);
    imageB.assign(cells, kSentinel);
    for (int32_t r = 0; r < g.height; ++r)
      for (int32_t c = 0; c < g.width; ++c, in += 6)
        imageA[static_cast<size_t>(r) * g.stride + c] = {Sample(in), Sample(in + 2),
                                                         Sample(in + 4)};

    uint32_t info[kFrameInfoWords];
    for (uint32_t& w : info) w = kUnreadWord;
    info[1] = reinterpret_cast<uintptr_t>(imageA.data());
    info[2] = reinterpret_cast<uintptr_t>(imageB.data());
    info[3] = static_cast<uint32_t>(g.width);
    info[4] = static_cast<uint32_t>(g.height);
    info[5] = static_cast<uint32_t>(g.stride);
    info[15] = reinterpret_cast<uintptr_t>(&job);
    uint32_t infoBefore[kFrameInfoWords];
    std::memcpy(infoBefore, info, sizeof info);
    gHost.expectedHandle = &job;

    CallModule(proc, {fp, reinterpret_cast<uintptr_t>(info)}, job.stackOffset);

    const std::string at = job.output + " frame " + std::to_string(f) + ": ";
    if (info[1] != infoBefore[2] || info[2] != infoBefore[1])
      Fail(at + "edit and scratch were not exchanged");
    for (int w = 0; w < kFrameInfoWords; ++w)
      if (w != 1 && w != 2 && info[w] != infoBefore[w])
        Fail(at + "FrameInfo word " + std::to_string(w) + " changed");
    for (int32_t r = 0; r < g.height; ++r)
      for (int32_t c = g.width; c < g.stride; ++c) {
        const size_t i = static_cast<size_t>(r) * g.stride + c;
        if (!(imageA[i] == kSentinel) || !(imageB[i] == kSentinel)) {
          Fail(at + "a pixel beyond the width changed in row " + std::to_string(r));
          r = g.height;
          break;
        }
      }
    const YcPixel* result = info[1] == infoBefore[2] ? imageB.data() : imageA.data();
    for (int32_t r = 0; r < g.height; ++r)
      for (int32_t c = 0; c < g.width; ++c) {
        const YcPixel& p = result[static_cast<size_t>(r) * g.stride + c];
        PutSample(output, p.y);
        PutSample(output, p.cb);
        PutSample(output, p.cr);
      }
  }

  CallModule(exit, {fp}, job.stackOffset);

  if (std::memcmp(record, recordBefore, sizeof record) != 0)
    Fail(job.output + ": the filter wrote into the host's filter record");
  if (gHost.unexpectedSlot >= 0)
    Fail(job.output + ": the filter called host function slot " +
         std::to_string(gHost.unexpectedSlot));

  std::ofstream out(job.output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(output.data()),
            static_cast<std::streamsize>(output.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", job.output.c_str());
    return false;
  }
  std::printf("%s frames=%ld is-saving-calls=%d%s\n", job.output.c_str(), static_cast<long>(frames),
              gHost.isSavingCalls, gFailures == failuresBefore ? "" : " FAILED");
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quorvel_test_host table MODULE\n"
               "       quorvel_test_host run MODULE --width=W --height=H [options] INPUT OUTPUT\n"
               "       quorvel_test_host batch MODULE LIST\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in "\n" alone, as on the native side.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  Module module;
  if (!LoadModule(argv[2], module)) return gFailures ? 1 : 2;
  CheckTable(module);

  bool ok = true;
  if (command == "run") {
    Job job;
    ok = ParseJob(std::vector<std::string>(argv + 3, argv + argc), job) && RunJob(module, job);
  } else if (command == "batch") {
    if (argc != 4) return Usage();
    std::ifstream list(argv[3]);
    if (!list) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 2;
    }
    std::string line;
    while (ok && std::getline(list, line)) {
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      Job job;
      ok = ParseJob(words, job) && RunJob(module, job);
    }
  } else if (command != "table") {
    return Usage();
  }
  // The filter never changes its table, not even while it runs frames.
  if (command != "table") {
    const uint32_t* now = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(module.table));
    for (int w = 0; w < kTableWords; ++w)
      if (now[w] != module.words[w]) Fail("table word " + std::to_string(w) + " changed");
    std::memcpy(module.words, now, sizeof module.words);
    CheckTable(module);
  }
  if (!ok) return 2;
  if (gFailures) return 1;
  if (command == "table") std::printf("table ok\n");
  return 0;
}
