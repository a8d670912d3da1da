// The replaced operator new and delete of heap_faults.h. Every form is replaced, the
// aligned and sized ones too: a sanitizer runtime brings its own, and one form left to it
// would either pair its allocation with our release or pull its definitions in beside
// ours. What is handed out comes from malloc, so the sanitizers still watch every byte.
#include "tests/e2e/heap_faults.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heapfaults {

namespace {

std::atomic<long> allocations{0};
std::atomic<long> refuseAt{0};  // the allocation number that is refused first; 0: none
std::atomic<bool> refuseAfter{false};
std::atomic<long> refused{0};

bool Refuse() {
  const long n = ++allocations;
  const long at = refuseAt.load();
  if (at == 0 || n < at || (n > at && !refuseAfter.load())) return false;
  ++refused;
  return true;
}

void* Allocate(std::size_t size) {
  if (Refuse()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (Refuse()) return nullptr;
  std::size_t alignment = static_cast<std::size_t>(align);
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
  return p;
}

void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

long Allocations() {
  return allocations.load();
}

void RefuseFrom(long n, bool heapFull) {
  refused = 0;
  refuseAfter = heapFull;
  refuseAt = n == 0 ? 0 : allocations.load() + n;
}

long Refused() {
  return refused.load();
}

}  // namespace heapfaults

using heapfaults::Allocate;
using heapfaults::AllocateAligned;
using heapfaults::OrThrow;

void* operator new(std::size_t size) {
  return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
  return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return OrThrow(AllocateAligned(size, align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return OrThrow(AllocateAligned(size, align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
