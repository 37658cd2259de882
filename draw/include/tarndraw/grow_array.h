// A zero-filled array of fixed-size elements that grows by a fixed step: the
// per-page tables of the page store.
#pragma once

#include <cstdint>

struct GrowArray {
  std::uint16_t capacity;     // elements allocated
  std::uint16_t elementSize;  // bytes per element
  std::uint16_t growthStep;   // elements added by each growth (the first capacity)
  std::uint8_t* data;         // capacity x elementSize bytes, zero-filled
};

// Allocates `capacity` zero-filled elements; the growth step is that first
// capacity. 0, or -1 (the array left empty) for a null array, a zero size or
// capacity, or no memory.
int ga_Create(GrowArray* array, std::uint16_t elementSize, std::uint16_t capacity);
// Frees the elements; the array is empty afterwards. Safe on an empty array.
void ga_Free(GrowArray* array);
// Adds one growth step of zero-filled elements, keeping the old ones. -1,
// with the array unchanged, when the capacity would pass 65535 or memory
// runs out.
int ga_Grow(GrowArray* array);
// The element at `index`, or null at or beyond the capacity.
void* ga_At(const GrowArray* array, std::uint32_t index);
// Copy one element in or out; -1 for an index at or beyond the capacity.
int ga_Set(GrowArray* array, std::uint32_t index, const void* element);
int ga_Get(const GrowArray* array, std::uint32_t index, void* element);
