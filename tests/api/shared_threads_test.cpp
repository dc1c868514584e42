// SPDX-License-Identifier: BSD-2-Clause
// The threads of all contexts together: many contexts filtering at once from
// many threads each give what one gives alone; a thousand contexts at the
// default thread count run on no more threads than the cores and their
// callers; the workers end with the last context, with the library when a
// host unloads it with a context left open, and at the exit of a child the
// host forked while they ran.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "common/thread_pool.h"
#include "tests/api/api_support.h"
#include "tests/api/test_frames.h"

using namespace quorvel;

namespace {

constexpr int32_t kWidth = 256, kHeight = 144;  // large enough to run on threads

int ProcessThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

int Cores() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return cores > 0 ? cores : 1;
}

QuorvelSettings Defaults(int threads) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = threads;
  return s;
}

std::vector<YcPixel> Filtered(QuorvelContext* ctx, uint32_t seed) {
  std::vector<YcPixel> frame = qvapi::TestFrame(kWidth, kHeight, seed);
  EXPECT_EQ(quorvel_filter_yc(ctx, &frame[0].y, kWidth, kHeight, kWidth), QUORVEL_OK);
  return frame;
}

// 200 contexts of several thread counts, 20 callers each filtering frames
// on ten of them in turn: every frame is the one a context alone gives.
TEST(SharedThreads, ManyContextsAtOnceGiveWhatOneGivesAlone) {
  constexpr int kContexts = 200, kCallers = 20, kFrames = 3;
  const int threadCounts[] = {0, 1, 2, 4, 15, 64};
  std::vector<std::vector<YcPixel>> alone;
  {
    qvapi::Context one(Defaults(1));
    for (int f = 0; f < kFrames; ++f) alone.push_back(Filtered(one.get(), 50 + f));
  }
  ASSERT_FALSE(alone[0] == qvapi::TestFrame(kWidth, kHeight, 50)) << "the frame is filtered";
  std::vector<std::unique_ptr<qvapi::Context>> contexts;
  for (int c = 0; c < kContexts; ++c) {
    contexts.push_back(std::make_unique<qvapi::Context>(Defaults(threadCounts[c % 6])));
    ASSERT_EQ(contexts.back()->status(), QUORVEL_OK);
  }
  std::atomic<int> differing{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      for (int f = 0; f < kFrames; ++f)
        for (int c = t; c < kContexts; c += kCallers)
          differing += !(Filtered(contexts[c]->get(), 50 + f) == alone[f]);
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(differing.load(), 0);
  contexts.clear();
  EXPECT_EQ(ThreadPool::SharedWorkers(), 0) << "the last context closed ends the workers";
}

// A thousand contexts at the default thread count (one per core), a frame
// filtered on each from four callers: the process never has more threads
// than it had, the callers and one worker per core besides one.
TEST(SharedThreads, AThousandContextsRunWithinTheCores) {
  constexpr int kContexts = 1000, kCallers = 4;
  const int before = ProcessThreads();
  std::vector<QuorvelContext*> contexts(kContexts, nullptr);
  for (QuorvelContext*& ctx : contexts) {
    const QuorvelSettings s = Defaults(0);
    ASSERT_EQ(quorvel_open(&ctx, &s), QUORVEL_OK);
  }
  std::atomic<int> most{0}, failed{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      for (int c = t; c < kContexts; c += kCallers) {
        std::vector<YcPixel> frame = qvapi::TestFrame(kWidth, kHeight, 7);
        failed +=
            quorvel_filter_yc(contexts[c], &frame[0].y, kWidth, kHeight, kWidth) != QUORVEL_OK;
        const int now = ProcessThreads();
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GT(ThreadPool::SharedWorkers(), 0) << "the frames ran on workers";
  EXPECT_LE(ThreadPool::SharedWorkers(), Cores() - 1);
  EXPECT_LE(most.load(), before + kCallers + Cores() - 1);
  for (QuorvelContext*& ctx : contexts) quorvel_close(&ctx);
  EXPECT_EQ(ProcessThreads(), before) << "the workers end with the last context";
}

// A child forked while the workers run has none of them: its frames on the
// parent's context and on a new one are the parent's, and it exits, the
// workers it started ending, rather than wait for the parent's for ever.
TEST(SharedThreads, AForkedChildFiltersAndExits) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's allocator takes no lock around fork: a parent
  // worker still starting (its start frees memory) leaves the child's
  // allocator locked for good, and the child's first thread waits forever.
  // The C library's allocator, which the builds users run use, is safe.
  GTEST_SKIP() << "fork with threads running is not safe under the address sanitizer";
#endif
  qvapi::Context ctx(Defaults(4));
  const std::vector<YcPixel> expected = Filtered(ctx.get(), 9);
  if (Cores() > 1) {
    ASSERT_GT(ThreadPool::SharedWorkers(), 0) << "the frame started workers";
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = Filtered(ctx.get(), 9) == expected ? 0 : 3;
    QuorvelContext* fresh = nullptr;
    const QuorvelSettings s = Defaults(0);
    if (quorvel_open(&fresh, &s) != QUORVEL_OK) std::_Exit(4);
    if (!(Filtered(fresh, 9) == expected)) code = 5;
    if (Cores() > 2 && ThreadPool::SharedWorkers() == 0) code = 6;
    quorvel_close(&fresh);
    std::exit(code);  // with the parent's context open: its workers end at exit
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a frame on the parent's context differed, 5: on a "
                                       "new one, 6: the child started no worker";
}

// Contexts a test leaves open on purpose.
std::vector<QuorvelContext*> leftOpen;

// What a copy of the library that is unloaded keeps for good (the context
// left open, its shared tables) is no longer reachable once its data is
// gone: the leak checker is told to ignore what is allocated meanwhile.
struct IgnoredLeaks {
#if defined(__SANITIZE_ADDRESS__)
  IgnoredLeaks() {
    __lsan_disable();
  }
  ~IgnoredLeaks() {
    __lsan_enable();
  }
#endif
};

// The shared library loaded as a host loads a plug-in, its workers started
// by a frame, then unloaded with the context closed, or left open as a host
// that forgets it: either way no thread of the library is left behind, and
// the library is gone from the process.
TEST(SharedThreads, UnloadingTheLibraryEndsItsWorkers) {
  using Open = int (*)(QuorvelContext**, const QuorvelSettings*);
  using FilterYc = int (*)(QuorvelContext*, int16_t*, int, int, int);
  using Close = void (*)(QuorvelContext**);
  using Defaults = void (*)(QuorvelSettings*);
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "context closed" : "context left open");
    [[maybe_unused]] const IgnoredLeaks ignored;
    const int before = ProcessThreads();
    void* library = dlopen(QV_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto open = reinterpret_cast<Open>(dlsym(library, "quorvel_open"));
    auto filter = reinterpret_cast<FilterYc>(dlsym(library, "quorvel_filter_yc"));
    auto closeContext = reinterpret_cast<Close>(dlsym(library, "quorvel_close"));
    auto defaults = reinterpret_cast<Defaults>(dlsym(library, "quorvel_default_settings"));
    ASSERT_TRUE(open && filter && closeContext && defaults);
    QuorvelSettings s;
    defaults(&s);
    s.threads = 4;
    QuorvelContext* ctx = nullptr;
    ASSERT_EQ(open(&ctx, &s), QUORVEL_OK);
    std::vector<YcPixel> frame = qvapi::TestFrame(kWidth, kHeight, 3);
    ASSERT_EQ(filter(ctx, &frame[0].y, kWidth, kHeight, kWidth), QUORVEL_OK);
    if (Cores() > 1) {
      EXPECT_GT(ProcessThreads(), before) << "the frame started workers";
    }
    if (close) {
      closeContext(&ctx);
    } else {
      leftOpen.push_back(ctx);
    }
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    EXPECT_EQ(dlopen(QV_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded";
    EXPECT_EQ(ProcessThreads(), before);
  }
}

}  // namespace
