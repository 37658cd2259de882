// Making objects in two steps: construct, then fill. Most operations that hand
// back a new object do so only when both steps succeed; otherwise the half-made
// object is destroyed and the failing step's code is reported.
#pragma once

#include <tarnsnmp/pmc_result.h>

#include <new>

// Constructs a T; *err is PMC_E_OUTOFMEMORY when that fails, else PMC_OK.
template <class T>
T* pms_new(LONG* err) {
  T* p = new (std::nothrow) T();
  pmc_set_error(err, p ? PMC_OK : PMC_E_OUTOFMEMORY);
  return p;
}

// `make(LONG* e)` answers a new object, or null with its code in *e;
// `fill(object)` answers PMC_OK or a failure code. Answers the filled object
// with *err PMC_OK, or null with *err the failing step's code (the object, if
// made, is destroyed).
template <class Make, class Fill>
auto pms_make_filled(LONG* err, Make make, Fill fill) -> decltype(make(static_cast<LONG*>(nullptr))) {
  LONG e = PMC_OK;
  auto* object = make(&e);
  if (!object) {
    pmc_set_error(err, e);
    return nullptr;
  }
  e = fill(object);
  if (e != PMC_OK) {
    object->destroy();
    pmc_set_error(err, e);
    return nullptr;
  }
  pmc_set_error(err, PMC_OK);
  return object;
}
