// Stand-in for the session's SNMPv3 parameter interface until it lands on
// main; the build uses the real header as soon as it exists.
#pragma once

#include <tarnplat/wintypes.h>

#pragma pack(push, 1)
struct QRTUsmParams {
  char user[64];
  LONG security_level;
  LONG auth_protocol;
  LONG priv_protocol;
  char auth_pass_phrase[64];
  char priv_pass_phrase[64];
  char context_name[512];
};
#pragma pack(pop)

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
