// The SNMPv3 parameters of one session: the SNMP version and the user-based
// security values every request of the session is built with. The API fills
// it from the caller's QRTUsmParams at every discovery and device opening;
// the finder, the option object and the printer information object read it.
//
// The defaults (user, levels, protocols and pass phrases) are settings of the
// machine beside the read community, read afresh at every construction and
// every set, with built-in values when the machine names none.
#pragma once

#include <tarnmgmt/qrt_api.h>
#include <tarnplat/wintypes.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(QRTUsmParams) == 716);
static_assert(offsetof(QRTUsmParams, user) == 0);
static_assert(offsetof(QRTUsmParams, security_level) == 64);
static_assert(offsetof(QRTUsmParams, auth_protocol) == 68);
static_assert(offsetof(QRTUsmParams, priv_protocol) == 72);
static_assert(offsetof(QRTUsmParams, auth_pass_phrase) == 76);
static_assert(offsetof(QRTUsmParams, priv_pass_phrase) == 140);
static_assert(offsetof(QRTUsmParams, context_name) == 204);

// Field sizes of the parameter object (terminator included).
constexpr std::size_t QRT_USM_TEXT_SIZE = 64;      // user and pass phrases
constexpr std::size_t QRT_USM_CONTEXT_SIZE = 512;  // context name

// Version codes: what the caller passes, what the object stores.
constexpr int QRT_VERSION_UNSET = -1;
constexpr int QRT_VERSION_HIGHEST = 2;  // 0 and 1 community-based, 2 SNMPv3
// Security level and protocol codes run 0..2.
constexpr int32_t QRT_USM_CODE_MAX = 2;

class IQRTPluginUSM {
 public:
  virtual void set(int version, QRTUsmParams params) = 0;
  virtual void destroy() = 0;
  virtual int get_version() = 0;
  virtual const char* get_user() = 0;
  virtual int get_security_level() = 0;
  virtual int get_auth_protocol() = 0;
  virtual int get_priv_protocol() = 0;
  virtual const char* get_auth_pass_phrase() = 0;
  virtual const char* get_priv_pass_phrase() = 0;
  virtual const char* get_context_name() = 0;
  virtual ~IQRTPluginUSM() = default;
};

class CQRTPluginUSM final : public IQRTPluginUSM {
 public:
  CQRTPluginUSM();
  // Back to the defaults, then the caller's version (0..2, else unset), its
  // non-empty texts and its codes within 0..2. Texts are read only within
  // their fields, terminated or not, and cut to fit the object's fields.
  void set(int version, QRTUsmParams params) override;
  void destroy() override;
  int get_version() override { return version_; }
  const char* get_user() override { return user_; }
  int get_security_level() override { return security_level_; }
  int get_auth_protocol() override { return auth_protocol_; }
  int get_priv_protocol() override { return priv_protocol_; }
  const char* get_auth_pass_phrase() override { return auth_pass_phrase_; }
  const char* get_priv_pass_phrase() override { return priv_pass_phrase_; }
  const char* get_context_name() override { return context_name_; }

  // 0, or the error of the last reading of the machine's settings (the
  // defaults are then unusable: see qrt_read_usm_defaults).
  LONG settings_error() const { return settings_error_; }

 private:
  void reset();

  int version_ = QRT_VERSION_UNSET;
  char user_[QRT_USM_TEXT_SIZE] = {};
  int security_level_ = 0;
  int auth_protocol_ = 0;
  int priv_protocol_ = 0;
  char auth_pass_phrase_[QRT_USM_TEXT_SIZE] = {};
  char priv_pass_phrase_[QRT_USM_TEXT_SIZE] = {};
  char context_name_[QRT_USM_CONTEXT_SIZE] = {};
  LONG settings_error_ = 0;
};

// A new parameter object with its defaults; null (-3 in *err) when it cannot
// be allocated.
IQRTPluginUSM* qrt_create_plugin_usm(LONG* err);

// --- the defaults as machine settings ----------------------------------------

// Built-in values, used when the machine names none.
inline constexpr char QRT_BUILTIN_USM_USER[] = "Kovdrive";
inline constexpr char QRT_BUILTIN_USM_AUTH_PASS_PHRASE[] = "7bolKiwPOnuT52odep9y";
inline constexpr char QRT_BUILTIN_USM_PRIV_PASS_PHRASE[] = "MEKOL39fabEnkotyi6wa";
inline constexpr char QRT_BUILTIN_USM_SECURITY_LEVEL[] = "authPriv";
inline constexpr char QRT_BUILTIN_USM_AUTH_PROTOCOL[] = "MD5";
inline constexpr char QRT_BUILTIN_USM_PRIV_PROTOCOL[] = "DES";

// REG_SZ values under the driver's own key (beside ReadCommunity). The user
// and pass phrases hold 1 to 63 printable ASCII characters; the level is
// "noAuthNoPriv", "authNoPriv" or "authPriv"; the auth protocol "none", "MD5"
// or "SHA"; the priv protocol "none", "DES" or "AES".
inline constexpr char16_t QRT_USM_USER_VALUE_NAME[] = u"SnmpV3User";
inline constexpr char16_t QRT_USM_SECURITY_LEVEL_VALUE_NAME[] = u"SnmpV3SecurityLevel";
inline constexpr char16_t QRT_USM_AUTH_PROTOCOL_VALUE_NAME[] = u"SnmpV3AuthProtocol";
inline constexpr char16_t QRT_USM_PRIV_PROTOCOL_VALUE_NAME[] = u"SnmpV3PrivProtocol";
inline constexpr char16_t QRT_USM_AUTH_PASS_PHRASE_VALUE_NAME[] = u"SnmpV3AuthPassPhrase";
inline constexpr char16_t QRT_USM_PRIV_PASS_PHRASE_VALUE_NAME[] = u"SnmpV3PrivPassPhrase";

struct QRTUsmDefaults {
  char user[QRT_USM_TEXT_SIZE];
  int security_level;
  int auth_protocol;
  int priv_protocol;
  char auth_pass_phrase[QRT_USM_TEXT_SIZE];
  char priv_pass_phrase[QRT_USM_TEXT_SIZE];
};

// Reads the defaults: 0, or the first setting's error (-2 for a value that
// is not what its name promises, -1 when the registry cannot be read). On an
// error the texts are empty and the codes those of the built-in values, so
// an SNMPv3 request built from them fails instead of falling back to the
// built-in credentials.
LONG qrt_read_usm_defaults(QRTUsmDefaults* out);
