// The session's SNMPv3 parameter object and its defaults from the machine's
// settings.
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnsnmp/pmc_community.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>
#include <iterator>
#include <new>

namespace {

// Names of the level and protocol codes as the settings spell them, index =
// code.
constexpr const char* kLevelNames[] = {"noAuthNoPriv", "authNoPriv", "authPriv"};
// The order is the code: "SHA" selects 2 here, and moving it would change what an existing setting
// means.
constexpr const char* kAuthNames[] = {"none", "MD5", "SHA"};
constexpr const char* kPrivNames[] = {"none", "DES", "AES"};

// Copies a text of a caller's fixed field: read no further than the field,
// terminated or not, and cut to fit ours.
template <std::size_t N, std::size_t M>
void copy_field(char (&to)[N], const char (&from)[M]) {
  // With N = 4 and M = 8 at most 3 bytes are read, so a source without a terminator is not
  // overrun.
  static_assert(M >= N, "a field at least as large as ours: reading N - 1 bytes stays within it");
  qrt_copy_text(to, from);
}

// A text setting of at most N - 1 characters.
template <std::size_t N>
LONG read_text(const char16_t* name, const char* builtin, char (&out)[N]) {
  // Read at the largest size first, so that a text too long for the field is refused rather than
  // cut: a shortened pass phrase would be a different one.
  char text[PMC_COMMUNITY_MAX + 1];
  LONG e = pmc_read_community_setting(name, builtin, text);
  if (e == PMC_OK && std::strlen(text) > N - 1) e = PMC_E_INVALIDARG;
  if (e != PMC_OK) {
    out[0] = '\0';
    return e;
  }
  std::memcpy(out, text, std::strlen(text) + 1);
  return PMC_OK;
}

// A code setting spelled by one of the names.
template <std::size_t N>
LONG read_code(const char16_t* name, const char* builtin, const char* const (&names)[N], int* out) {
  char text[PMC_COMMUNITY_MAX + 1];
  const LONG e = pmc_read_community_setting(name, builtin, text);
  if (e != PMC_OK) return e;
  for (std::size_t i = 0; i < N; ++i)
    if (std::strcmp(text, names[i]) == 0) {
      *out = static_cast<int>(i);
      return PMC_OK;
    }
  return PMC_E_INVALIDARG;
}

// A name not in the list gives 0, which is noAuthNoPriv or none.
int builtin_code(const char* builtin, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(builtin, names[i]) == 0) return static_cast<int>(i);
  return 0;
}

// A value outside the range, such as -1, counts as not given in set().
bool is_code(int32_t value) { return value >= 0 && value <= QRT_USM_CODE_MAX; }

}  // namespace

LONG qrt_read_usm_defaults(QRTUsmDefaults* out) {
  if (!out) return PMC_E_INVALIDARG;
  *out = QRTUsmDefaults{};
  // The built-in codes go in first, so each code has a value even when a later read fails.
  out->security_level = builtin_code(QRT_BUILTIN_USM_SECURITY_LEVEL, kLevelNames, std::size(kLevelNames));
  out->auth_protocol = builtin_code(QRT_BUILTIN_USM_AUTH_PROTOCOL, kAuthNames, std::size(kAuthNames));
  out->priv_protocol = builtin_code(QRT_BUILTIN_USM_PRIV_PROTOCOL, kPrivNames, std::size(kPrivNames));
  // The first failure stops the chain. If only the privacy protocol is misspelt, the level and
  // authentication protocol keep the values read, privacy keeps the built-in one, and the texts
  // are emptied below.
  LONG e = read_text(QRT_USM_USER_VALUE_NAME, QRT_BUILTIN_USM_USER, out->user);
  if (e == PMC_OK) e = read_text(QRT_USM_AUTH_PASS_PHRASE_VALUE_NAME, QRT_BUILTIN_USM_AUTH_PASS_PHRASE, out->auth_pass_phrase);
  if (e == PMC_OK) e = read_text(QRT_USM_PRIV_PASS_PHRASE_VALUE_NAME, QRT_BUILTIN_USM_PRIV_PASS_PHRASE, out->priv_pass_phrase);
  if (e == PMC_OK)
    e = read_code(QRT_USM_SECURITY_LEVEL_VALUE_NAME, QRT_BUILTIN_USM_SECURITY_LEVEL, kLevelNames, &out->security_level);
  if (e == PMC_OK)
    e = read_code(QRT_USM_AUTH_PROTOCOL_VALUE_NAME, QRT_BUILTIN_USM_AUTH_PROTOCOL, kAuthNames, &out->auth_protocol);
  if (e == PMC_OK)
    e = read_code(QRT_USM_PRIV_PROTOCOL_VALUE_NAME, QRT_BUILTIN_USM_PRIV_PROTOCOL, kPrivNames, &out->priv_protocol);
  if (e != PMC_OK) {
    // Nothing of a refused configuration is sent, nor the built-in credentials.
    out->user[0] = out->auth_pass_phrase[0] = out->priv_pass_phrase[0] = '\0';
  }
  return e;
}

CQRTPluginUSM::CQRTPluginUSM() { reset(); }

// Reads the machine's settings anew each time. A failure is kept in settings_error_, and the user
// and pass phrases are then empty.
void CQRTPluginUSM::reset() {
  QRTUsmDefaults d;
  settings_error_ = qrt_read_usm_defaults(&d);
  version_ = QRT_VERSION_UNSET;
  copy_field(user_, d.user);
  security_level_ = d.security_level;
  auth_protocol_ = d.auth_protocol;
  priv_protocol_ = d.priv_protocol;
  copy_field(auth_pass_phrase_, d.auth_pass_phrase);
  copy_field(priv_pass_phrase_, d.priv_pass_phrase);
  context_name_[0] = '\0';
  // The copy on the stack held pass phrases.
  volatile char* wipe = reinterpret_cast<volatile char*>(&d);
  // volatile keeps the compiler from dropping writes to an object that is about to end.
  for (std::size_t i = 0; i < sizeof d; ++i) wipe[i] = 0;
}

// Lets each given field replace its default: an empty text or a code out of range keeps the
// machine's setting, and a version out of range stays QRT_VERSION_UNSET. With only a user given,
// the pass phrases still come from the settings.
void CQRTPluginUSM::set(int version, QRTUsmParams params) {
  reset();
  if (version >= 0 && version <= QRT_VERSION_HIGHEST) version_ = version;
  if (params.user[0] != '\0') copy_field(user_, params.user);
  if (is_code(params.security_level)) security_level_ = params.security_level;
  if (is_code(params.auth_protocol)) auth_protocol_ = params.auth_protocol;
  if (is_code(params.priv_protocol)) priv_protocol_ = params.priv_protocol;
  if (params.auth_pass_phrase[0] != '\0') copy_field(auth_pass_phrase_, params.auth_pass_phrase);
  if (params.priv_pass_phrase[0] != '\0') copy_field(priv_pass_phrase_, params.priv_pass_phrase);
  if (params.context_name[0] != '\0') copy_field(context_name_, params.context_name);
}

// The object must come from new, as in qrt_create_plugin_usm; the pointer is dead afterwards.
void CQRTPluginUSM::destroy() { delete this; }

IQRTPluginUSM* qrt_create_plugin_usm(LONG* err) {
  auto* p = new (std::nothrow) CQRTPluginUSM();
  pmc_set_error(err, p ? PMC_OK : PMC_E_OUTOFMEMORY);
  return p;
}
