/*
 * Covers the target and packet objects without any network: defaults, kinds and interface queries,
 * equality, cloning, partial copies and who frees what. The raw pointers are released by hand with
 * destroy(), so a case that stops at a failed ASSERT leaves its objects behind.
 */
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <string>

using snmptest::FakeAddress;

TEST(PmsTarget, DefaultsAndKinds) {
  LONG e = 1;
  IPmsSnmpTarget* c = pms_create_community_target(&e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(c->get_kind(), PMS_TARGET_COMMUNITY);
  EXPECT_EQ(c->get_version(), -1);
  EXPECT_EQ(c->get_timeout(), -1);
  EXPECT_EQ(c->get_retries(), 0);
  EXPECT_EQ(c->get_max_size(), 0u);
  EXPECT_EQ(c->get_address(), nullptr);
  EXPECT_EQ(pms_community_of(c)->get_community(), nullptr);
  // Starts as a non-null value, so the null below proves that a refused query clears the output.
  void* p = reinterpret_cast<void*>(1);
  c->query_interface(PMS_TID_USM, &p);
  EXPECT_EQ(p, nullptr);
  c->query_interface(PMS_TID_COMMUNITY_ALT, &p);
  EXPECT_NE(p, nullptr);
  c->query_interface(PMS_TID_TARGET, &p);
  EXPECT_EQ(p, static_cast<void*>(c));
  c->query_interface(99, &p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pms_create_target(1, &e), nullptr);
  EXPECT_EQ(e, PMC_E_INVALIDARG);
  IPmsSnmpTarget* t = pms_create_target(0, &e);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_kind(), PMS_TARGET_COMMUNITY);
  t->destroy();
  c->destroy();
}

TEST(PmsTarget, CommunityEqualityIgnoresAddress) {
  IPmsSnmpTarget* a = pms_create_community_target(nullptr);
  IPmsSnmpTarget* b = pms_create_community_target(nullptr);
  EXPECT_TRUE(a->equals(b));  // both unset
  pms_community_of(a)->set_community("public");
  EXPECT_FALSE(a->equals(b));
  pms_community_of(b)->set_community("public");
  FakeAddress* addr = new FakeAddress("10.0.0.1", 161);
  EXPECT_EQ(a->set_address(addr), 0);
  addr->destroy();  // the target holds its own clone
  EXPECT_STREQ(a->get_address()->get_host_text(), "10.0.0.1");
  // Only one of the two has an address here, yet they are equal: the address takes no part in the
  // comparison.
  EXPECT_TRUE(a->equals(b));
  // clear() drops the community but leaves the address, which goes only with set_address(nullptr).
  a->clear();
  EXPECT_EQ(pms_community_of(a)->get_community(), nullptr);
  EXPECT_NE(a->get_address(), nullptr);
  EXPECT_EQ(a->set_address(nullptr), 0);
  EXPECT_EQ(a->get_address(), nullptr);
  FakeAddress* failing = new FakeAddress("x", 1);
  failing->fail_clone = true;
  // set_address() clones its argument, so a clone that fails surfaces as an out-of-memory code and
  // the caller still owns the original.
  EXPECT_EQ(a->set_address(failing), PMC_E_OUTOFMEMORY);
  failing->destroy();
  a->destroy();
  b->destroy();
}

TEST(PmsTarget, UsmFields) {
  IPmsSnmpTarget* u = pms_create_usm_target(nullptr);
  IPmsUsmTarget* usm = pms_usm_of(u);
  ASSERT_NE(usm, nullptr);
  // 32 characters is the longest user name accepted. The refused 33-character name must leave the
  // earlier one in place.
  std::string u32(32, 'u'), u33(33, 'v');
  EXPECT_EQ(usm->set_user(u32.c_str()), 0);
  EXPECT_EQ(usm->set_user(u33.c_str()), PMC_E_INVALIDARG);
  EXPECT_EQ(std::string(usm->get_user()), u32);
  const unsigned char id[] = {0x80, 0, 0x1f, 0x88};
  EXPECT_EQ(usm->set_engine_id(id, 4), 0);
  EXPECT_EQ(usm->get_engine_id()->length(), 4);
  EXPECT_EQ(usm->set_engine_id(id, 0), 0);
  EXPECT_EQ(usm->get_engine_id()->length(), 0);
  usm->set_security_level(2);
  usm->set_auth_pass_phrase("secret-auth");
  // A null context name is stored as an empty text, so the getter gives a string that can be read.
  usm->set_context_name(nullptr);
  EXPECT_STREQ(usm->get_context_name(), "");

  LONG e = 1;
  IPmsSnmpTarget* copy = u->clone(&e);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals(u));
  pms_usm_of(copy)->set_engine_id(id, 4);
  EXPECT_TRUE(copy->equals(u));  // the engine ID is not compared
  pms_usm_of(copy)->set_priv_pass_phrase("p");
  EXPECT_FALSE(copy->equals(u));

  IPmsSnmpTarget* c = pms_create_community_target(nullptr);
  u->set_version(2);
  u->set_timeout(1500);
  // The kinds differ, so the copy fails, but not without effect: version and timeout have already
  // changed. A caller must not take the error to mean an untouched target.
  EXPECT_EQ(c->copy_from(u), PMC_E_INVALIDARG);
  EXPECT_EQ(c->get_version(), 2);  // the common fields were copied first
  EXPECT_EQ(c->get_timeout(), 1500);
  EXPECT_FALSE(c->equals(u));
  for (IPmsSnmpTarget* t : {u, copy, c}) t->destroy();
}

TEST(PmsPacket, CloneAndOwnership) {
  IPmsSnmpPacket* p = pms_create_packet(nullptr);
  IPmsPdu* pdu = pms_create_pdu(nullptr);
  pdu->set_type(PMS_PDU_GET);
  p->set_pdu(pdu);
  LONG e = 1;
  IPmsSnmpPacket* c = p->clone(&e);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_target(), nullptr);
  ASSERT_NE(c->get_pdu(), nullptr);
  // The clone has a PDU of its own; a shared one would be freed twice when the list goes.
  EXPECT_NE(c->get_pdu(), pdu);
  EXPECT_TRUE(c->equals(p));
  IPmsSnmpTarget* t = pms_create_community_target(nullptr);
  c->set_target(t);
  EXPECT_FALSE(c->equals(p));
  // Taking the target hands it back to the caller, which is why it is destroyed separately below.
  // After this the packet no longer refers to it.
  EXPECT_EQ(c->take_target(), t);
  t->destroy();
  IPmsSnmpPacketList* list = pms_create_packet_list(&e);
  list->add_tail(p);
  list->add_tail(c);
  list->destroy();  // frees both packets with their PDUs
}
