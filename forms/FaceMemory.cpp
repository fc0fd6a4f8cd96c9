// The text face's memory by default: the C heap.
#include "private/Face.h"

#include <cstdlib>

namespace equitide {

void* FaceMemory::Allocate(std::size_t size) noexcept { return std::malloc(size); }

void* FaceMemory::Reallocate(void* block, std::size_t, std::size_t newSize) noexcept
{
    return std::realloc(block, newSize);
}

void FaceMemory::Release(void* block) noexcept { std::free(block); }

FaceMemory& HeapMemory()
{
    static class : public FaceMemory {
    } heap;
    return heap;
}

} // namespace equitide
