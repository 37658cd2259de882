#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

#ifdef TARN_HAVE_REGISTRY
#include <tarnplat/winreg.h>
#include <tarndm/driver_key.h>
#endif

namespace {
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;
}  // namespace

LONG pmc_read_community_setting(char (&out)[PMC_COMMUNITY_MAX + 1]) {
  return pmc_read_community_setting(PMC_READ_COMMUNITY_VALUE_NAME, PMC_BUILTIN_READ_COMMUNITY, out);
}

LONG pmc_read_community_setting(const char16_t* value_name, const char* builtin, char (&out)[PMC_COMMUNITY_MAX + 1]) {
  out[0] = '\0';
  // A built-in text is one of ours; it is cut to the field all the same.
  const auto use_builtin = [&] {
    const size_t n = strnlen(builtin, PMC_COMMUNITY_MAX);
    std::memcpy(out, builtin, n);
    out[n] = '\0';
  };
#ifdef TARN_HAVE_REGISTRY
  // Room for one character more than a community, so a longer text is seen as such.
  char16_t text[PMC_COMMUNITY_MAX + 2] = {};
  DWORD size = sizeof text;
  DWORD type = REG_NONE;
  const LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, value_name,
                                  RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    use_builtin();
    return PMC_OK;
  }
  if (rc == ERROR_MORE_DATA) return PMC_E_INVALIDARG;
  if (rc != ERROR_SUCCESS) return PMC_E_FAIL;
  if (type != REG_SZ) return PMC_E_INVALIDARG;
  size_t n = 0;
  while (n < PMC_COMMUNITY_MAX + 1 && text[n] != 0) {
    if (text[n] < kFirstPrintable || text[n] > kLastPrintable) return PMC_E_INVALIDARG;
    ++n;
  }
  if (n == 0 || n > PMC_COMMUNITY_MAX) return PMC_E_INVALIDARG;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i]);
  out[n] = '\0';
#else
  use_builtin();
#endif
  return PMC_OK;
}
