// Huge-page backed mappings for arenas.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace platform {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

class HugePageResource final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (alignment > HugePage) throw std::bad_alloc();
    const std::size_t size = Rounded(bytes);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: without huge pages the mapping works the same, a little slower to fill.
    ::madvise(memory, size, MADV_HUGEPAGE);
    return memory;
  }
  void do_deallocate(void* memory, std::size_t bytes, std::size_t) override {
    ::munmap(memory, Rounded(bytes));
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  static std::size_t Rounded(std::size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }
};

}  // namespace

std::pmr::memory_resource* HugePageMemory() {
  static HugePageResource resource;
  return &resource;
}

}  // namespace platform
