// The session's SNMPv3 parameters: set, bounds of the caller's fields, the
// defaults as machine settings.
#include <gtest/gtest.h>

#include "mgmt_test_util.h"

#include <tarnmgmt/qrt_usm.h>
#include <tarnplat/testing/temp_root.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The tests create the SNMPv3 parameter object, hand it records through set and compare what its
// getters return with the expected values, mostly through expect. make_usm wraps the factory's
// pointer so that this deleter ends the object with destroy() instead of delete. Fields the caller
// leaves empty or gives out-of-range codes fall back to defaults, which machine settings can
// replace. A setting must be written before the object is made, or before the set call that should
// see it.
struct Destroy {
  void operator()(IQRTPluginUSM* p) const { p->destroy(); }
};
using UsmPtr = std::unique_ptr<IQRTPluginUSM, Destroy>;

UsmPtr make_usm() {
  // The start value is none the factory is expected to report, so the check for 0 also proves that
  // it wrote the result.
  LONG e = -99;
  UsmPtr p(qrt_create_plugin_usm(&e));
  EXPECT_EQ(e, 0);
  return p;
}

class UsmTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
};

struct Expected {
  int version;
  std::string user;
  // These are the numeric codes: the settings test pairs level 1 with authNoPriv, auth 2 with SHA
  // and priv 2 with AES.
  int level, auth, priv;
  std::string auth_pass, priv_pass, context;
};

// Texts are wrapped in std::string to compare contents, not pointers. The checks do not stop at a
// mismatch, so one run shows each wrong field of a case.
void expect(IQRTPluginUSM* u, const Expected& x, const char* name) {
  EXPECT_EQ(u->get_version(), x.version) << name;
  EXPECT_EQ(std::string(u->get_user()), x.user) << name;
  EXPECT_EQ(u->get_security_level(), x.level) << name;
  EXPECT_EQ(u->get_auth_protocol(), x.auth) << name;
  EXPECT_EQ(u->get_priv_protocol(), x.priv) << name;
  EXPECT_EQ(std::string(u->get_auth_pass_phrase()), x.auth_pass) << name;
  EXPECT_EQ(std::string(u->get_priv_pass_phrase()), x.priv_pass) << name;
  EXPECT_EQ(std::string(u->get_context_name()), x.context) << name;
}

const std::string kAuth = QRT_BUILTIN_USM_AUTH_PASS_PHRASE;
const std::string kPriv = QRT_BUILTIN_USM_PRIV_PASS_PHRASE;

TEST_F(UsmTest, ConstructionGivesTheDefaults) {
  UsmPtr u = make_usm();
  expect(u.get(), {-1, "Kovdrive", 2, 1, 1, kAuth, kPriv, ""}, "new");
}

TEST_F(UsmTest, SetCases) {
  // Zeroing the record first leaves the pass phrases and context empty, which is how a caller asks
  // for the defaults.
  QRTUsmParams given{};
  std::strcpy(given.user, "alice");
  given.security_level = 7;
  given.auth_protocol = 2;
  given.priv_protocol = 9;
  QRTUsmParams negative{};
  // The codes miss the range on both sides, -1 below and 3 above, and the empty user asks for the
  // default name.
  negative.security_level = -1;
  negative.auth_protocol = -1;
  negative.priv_protocol = 3;
  struct Case {
    const char* name;
    int version;
    QRTUsmParams params;
    Expected want;
  };
  // Zero is a valid code and is kept, so the all-zero record gives level 0 and not the default 2.
  // Out-of-range codes fall back one by one: level 7 becomes 2 and priv 9 becomes 1, while auth 2
  // stays. Versions 0, 1 and 2 are kept; 5 and -3 become -1.
  const Case cases[] = {
      {"version 0, all-zero record", 0, QRTUsmParams{}, {0, "Kovdrive", 0, 0, 0, kAuth, kPriv, ""}},
      {"version 2, user, level 7, auth 2, priv 9", 2, given, {2, "alice", 2, 2, 1, kAuth, kPriv, ""}},
      {"version 5", 5, given, {-1, "alice", 2, 2, 1, kAuth, kPriv, ""}},
      {"version -3, codes out of range", -3, negative, {-1, "Kovdrive", 2, 1, 1, kAuth, kPriv, ""}},
      {"version 1", 1, QRTUsmParams{}, {1, "Kovdrive", 0, 0, 0, kAuth, kPriv, ""}},
  };
  // One object serves all cases, so a leftover would show: "alice" of the third case must be gone
  // in the fourth.
  UsmPtr u = make_usm();
  for (const Case& c : cases) {
    u->set(c.version, c.params);
    expect(u.get(), c.want, c.name);
  }
}

TEST_F(UsmTest, NothingOfAnEarlierSetSurvives) {
  UsmPtr u = make_usm();
  QRTUsmParams first{};
  std::strcpy(first.context_name, "ctx-one");
  std::strcpy(first.auth_pass_phrase, "given-auth-pass");
  first.security_level = 1;
  u->set(2, first);
  EXPECT_STREQ(u->get_context_name(), "ctx-one");
  EXPECT_STREQ(u->get_auth_pass_phrase(), "given-auth-pass");
  // The zeroed record must bring back the default pass phrase, drop level 1 to 0 and empty the
  // context, which has no default text.
  u->set(2, QRTUsmParams{});
  expect(u.get(), {2, "Kovdrive", 0, 0, 0, kAuth, kPriv, ""}, "second set");
}

TEST_F(UsmTest, TextsAreReadOnlyWithinTheirFieldsAndCutToFit) {
  // Every text fills its field with no terminator; the bytes after each
  // field are not text and must not be taken into it.
  QRTUsmParams p;
  // This fill has to come first, since the later lines overwrite the named fields and leave 'x'
  // only in the bytes around them.
  std::memset(&p, 'x', sizeof p);
  std::memset(p.user, 'u', sizeof p.user);
  p.security_level = 1;
  p.auth_protocol = 2;
  p.priv_protocol = 2;
  std::memset(p.auth_pass_phrase, 'a', sizeof p.auth_pass_phrase);
  std::memset(p.priv_pass_phrase, 'p', sizeof p.priv_pass_phrase);
  std::memset(p.context_name, 'c', sizeof p.context_name);
  auto heap = std::make_unique<QRTUsmParams>(p);  // ASan sees a read past the record
  UsmPtr u = make_usm();
  u->set(2, *heap);
  // Overlong texts are cut to 63 and 511 characters, not refused or replaced by defaults.
  expect(u.get(), {2, std::string(63, 'u'), 1, 2, 2, std::string(63, 'a'), std::string(63, 'p'), std::string(511, 'c')},
         "full fields");
  // Terminated texts of the largest size that fits are taken whole.
  QRTUsmParams fit{};
  std::memset(fit.user, 'v', 63);
  std::memset(fit.context_name, 'd', 511);
  u->set(2, fit);
  EXPECT_EQ(std::string(u->get_user()), std::string(63, 'v'));
  EXPECT_EQ(std::string(u->get_context_name()), std::string(511, 'd'));
}

TEST_F(UsmTest, TheDefaultsAreMachineSettings) {
  mgmttest::SetSetting(QRT_USM_USER_VALUE_NAME, u"site-user");
  mgmttest::SetSetting(QRT_USM_SECURITY_LEVEL_VALUE_NAME, u"authNoPriv");
  mgmttest::SetSetting(QRT_USM_AUTH_PROTOCOL_VALUE_NAME, u"SHA");
  mgmttest::SetSetting(QRT_USM_PRIV_PROTOCOL_VALUE_NAME, u"AES");
  mgmttest::SetSetting(QRT_USM_AUTH_PASS_PHRASE_VALUE_NAME, u"site-auth-pass");
  mgmttest::SetSetting(QRT_USM_PRIV_PASS_PHRASE_VALUE_NAME, u"site-priv-pass");
  UsmPtr u = make_usm();
  // Version and context are not among the settings written here, so they keep -1 and the empty
  // text.
  expect(u.get(), {-1, "site-user", 1, 2, 2, "site-auth-pass", "site-priv-pass", ""}, "settings");
  // The caller's values still win over the settings.
  QRTUsmParams p{};
  std::strcpy(p.user, "caller");
  p.security_level = 2;
  p.auth_protocol = 1;
  p.priv_protocol = 1;
  u->set(2, p);
  // The fallback works field by field: p leaves both pass phrases empty, so they still come from
  // the settings although the rest is the caller's.
  expect(u.get(), {2, "caller", 2, 1, 1, "site-auth-pass", "site-priv-pass", ""}, "caller over settings");
  // A change of the settings is seen at the next set.
  mgmttest::SetSetting(QRT_USM_USER_VALUE_NAME, u"other-user");
  u->set(2, QRTUsmParams{});
  EXPECT_STREQ(u->get_user(), "other-user");
}

TEST_F(UsmTest, ARefusedSettingSendsNoCredentials) {
  struct Case {
    const char* name;
    const char16_t* value;
    std::u16string text;
  };
  const Case cases[] = {
      {"user of 64 characters", QRT_USM_USER_VALUE_NAME, std::u16string(64, u'u')},
      {"empty pass phrase", QRT_USM_AUTH_PASS_PHRASE_VALUE_NAME, u""},
      {"control character", QRT_USM_PRIV_PASS_PHRASE_VALUE_NAME, u"pass\tphrase"},
      {"unknown level", QRT_USM_SECURITY_LEVEL_VALUE_NAME, u"authpriv"},
      {"unknown auth protocol", QRT_USM_AUTH_PROTOCOL_VALUE_NAME, u"SHA256"},
      {"unknown priv protocol", QRT_USM_PRIV_PROTOCOL_VALUE_NAME, u"3DES"},
  };
  for (const Case& c : cases) {
    // A fresh root for each case, made before the setting is written, keeps one case's bad value
    // from reaching the next.
    tarn::testing::TempRoot fresh;
    mgmttest::SetSetting(c.value, c.text);
    // settings_error() is read from the concrete class, so the object is made without the factory
    // and each pass must end in destroy(). The EXPECT checks never leave the loop early, so that
    // call is reached.
    auto* u = new CQRTPluginUSM();
    EXPECT_EQ(u->settings_error(), -2) << c.name;
    // One bad setting empties the user and both pass phrases, even when only the level or a
    // protocol is wrong; the built-in credentials do not step in.
    EXPECT_STREQ(u->get_user(), "") << c.name;
    EXPECT_STREQ(u->get_auth_pass_phrase(), "") << c.name;
    EXPECT_STREQ(u->get_priv_pass_phrase(), "") << c.name;
    u->destroy();
  }
  // 63 characters fit.
  mgmttest::SetSetting(QRT_USM_USER_VALUE_NAME, std::u16string(63, u'u'));
  // make_usm also checks for error 0, so this name is accepted where the 64-character one above
  // was refused.
  UsmPtr u = make_usm();
  EXPECT_EQ(std::string(u->get_user()), std::string(63, 'u'));
}

}  // namespace
