#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/fresh_memory.hpp"

namespace sorvel {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

struct Mapping {
  explicit Mapping(std::size_t size)
      : size(size), data(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~Mapping() { munmap(data, size); }
  std::size_t size;
  void* data;
};

bool kernel_backs_pages() {
  Mapping probe(kPage);
  return madvise(probe.data, kPage, MADV_POPULATE_WRITE) == 0;
}

// Page faults while a child process allocates and writes `bytes` in small pieces, after saying it
// would or not. The child starts from a heap with no free memory backed: it gives back what the
// parent left free, whose pages it would otherwise share with the parent until it writes them.
long faults_allocating(std::size_t bytes, bool expected) {
  int result[2];
  if (pipe(result) != 0) return -1;
  if (fork() == 0) {
    constexpr std::size_t kPiece = 200;
    std::vector<char*> pieces(bytes / kPiece);  // written now, before the count starts
    malloc_trim(0);
    if (expected) expect_heap_allocations(bytes);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (char*& piece : pieces) {
      piece = static_cast<char*>(std::malloc(kPiece));
      piece[0] = 1;
    }
    getrusage(RUSAGE_SELF, &after);
    const long faults = after.ru_minflt - before.ru_minflt;
    _exit(write(result[1], &faults, sizeof faults) == sizeof faults ? 0 : 1);
  }
  close(result[1]);
  long faults = -1;
  if (read(result[0], &faults, sizeof faults) != sizeof faults) faults = -1;
  close(result[0]);
  wait(nullptr);
  return faults;
}

TEST(FreshMemory, BacksTheWholePagesOfARange) {
  if (!kernel_backs_pages()) GTEST_SKIP() << "the kernel lacks MADV_POPULATE_WRITE";
  Mapping mapping(8 * kPage);
  back_with_pages(static_cast<char*>(mapping.data) + 100, 6 * kPage);
  std::vector<unsigned char> resident(8);
  ASSERT_EQ(mincore(mapping.data, mapping.size, resident.data()), 0);
  // Pages 1 to 5 lie wholly inside; 0 and 6 only in part, and 7 not at all.
  EXPECT_EQ(resident, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 0, 0}));
}

TEST(FreshMemory, AllocationsSaidAheadFindTheirPagesBacked) {
  if (!kernel_backs_pages()) GTEST_SKIP() << "the kernel lacks MADV_POPULATE_WRITE";
  constexpr std::size_t kBytes = 4 << 20;
  const long pages = static_cast<long>(kBytes / kPage);
  // Without a word ahead, every page faults in: the measure sees what it should.
  EXPECT_GT(faults_allocating(kBytes, false), pages / 2);
  EXPECT_LT(faults_allocating(kBytes, true), pages / 10);
}

}  // namespace
}  // namespace sorvel
