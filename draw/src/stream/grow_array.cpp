/*
 * A zero-filled array of equal-sized elements whose bounds are its capacity; it keeps no count of
 * elements in use. ga_Set and ga_Get copy whole elements through ga_At, which does the bounds
 * check. ga_Grow moves the block, so pointers from ga_At must not be kept across it.
 */
#include "tarndraw/grow_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// The old contents of the struct are overwritten without being freed, so call ga_Free first on an
// array in use. The initial capacity doubles as the growth step: 100 grows to 200, then 300.
int ga_Create(GrowArray* array, std::uint16_t elementSize, std::uint16_t capacity) {
  if (array == nullptr) return -1;
  *array = GrowArray{};
  if (elementSize == 0 || capacity == 0) return -1;
  auto* data = static_cast<std::uint8_t*>(std::calloc(capacity, elementSize));
  if (data == nullptr) return -1;
  *array = GrowArray{capacity, elementSize, capacity, data};
  return 0;
}

void ga_Free(GrowArray* array) {
  if (array == nullptr) return;
  std::free(array->data);
  *array = GrowArray{};
}

int ga_Grow(GrowArray* array) {
  if (array == nullptr || array->data == nullptr) return -1;
  // The capacity is 16 bits wide: a growth past it would wrap to a smaller
  // block than the elements already held.
  const std::uint32_t grown = std::uint32_t(array->capacity) + array->growthStep;
  if (grown > std::numeric_limits<std::uint16_t>::max()) return -1;
  // calloc leaves the added elements zero. Until the copy is done the array is unchanged, so a
  // failed growth loses nothing.
  auto* data = static_cast<std::uint8_t*>(std::calloc(grown, array->elementSize));
  if (data == nullptr) return -1;
  std::memcpy(data, array->data, std::size_t(array->capacity) * array->elementSize);
  std::free(array->data);
  array->data = data;
  array->capacity = static_cast<std::uint16_t>(grown);
  return 0;
}

void* ga_At(const GrowArray* array, std::uint32_t index) {
  if (array == nullptr || array->data == nullptr || index >= array->capacity) return nullptr;
  return array->data + std::size_t(index) * array->elementSize;
}

int ga_Set(GrowArray* array, std::uint32_t index, const void* element) {
  void* at = ga_At(array, index);
  if (at == nullptr || element == nullptr) return -1;
  std::memcpy(at, element, array->elementSize);
  return 0;
}

int ga_Get(const GrowArray* array, std::uint32_t index, void* element) {
  const void* at = ga_At(array, index);
  if (at == nullptr || element == nullptr) return -1;
  std::memcpy(element, at, array->elementSize);
  return 0;
}
