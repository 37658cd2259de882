// The message model: IPmsPdu (one SNMP PDU), IPmsVarBindList (its ordered
// var-binds) and IPmsVarBind (one name with its value and a status). A PDU
// owns its list, a list its var-binds, a var-bind its name and value.
#pragma once

#include <tarnsnmp/pmc_ptr_list.h>
#include <tarnsnmp/pms_value.h>

enum PmsPduType : LONG {
  PMS_PDU_UNSET = -1,
  PMS_PDU_GET = 0,
  PMS_PDU_GETNEXT = 1,
  PMS_PDU_RESPONSE = 2,
  PMS_PDU_SET = 3,
  PMS_PDU_TRAP = 4,
  PMS_PDU_GETBULK = 5,
  PMS_PDU_INFORM = 6,
  PMS_PDU_REPORT = 8,
};

// Status of a var-bind that is not the one a reply's error index names.
constexpr int PMS_VARBIND_STATUS_OTHER = 100;

// Error statuses of a reply: noError 0 to inconsistentName 18 (RFC 3416).
enum : int {
  PMS_ERROR_STATUS_NONE = 0,
  PMS_ERROR_STATUS_TOOBIG = 1,
  PMS_ERROR_STATUS_NOSUCHNAME = 2,
  PMS_ERROR_STATUS_MAX = 18,
  // What a status outside these becomes where one is mapped (SNMPv3 replies).
  PMS_ERROR_STATUS_UNKNOWN = 100,
};

class IPmsVarBind {
 public:
  virtual void destroy() = 0;
  virtual IPmsVarBind* clone(LONG* err) = 0;
  virtual bool equals(const IPmsVarBind* other) = 0;
  virtual LONG set(IPmsOid* oid, IPmsValue* value) = 0;
  // A second entry with the same effect as set().
  virtual LONG set_2(IPmsOid* oid, IPmsValue* value) = 0;
  virtual void detach(IPmsOid** oid, IPmsValue** value) = 0;
  virtual void set_oid(IPmsOid* oid) = 0;
  virtual void set_value(IPmsValue* value) = 0;
  virtual IPmsOid* get_oid() const = 0;
  virtual IPmsValue* get_value() const = 0;
  virtual int get_status() const = 0;
  virtual void set_status(int status) = 0;
  virtual ~IPmsVarBind() = default;
};

class IPmsVarBindList {
 public:
  virtual void destroy() = 0;
  virtual IPmsVarBindList* clone(LONG* err) = 0;
  virtual bool equals(const IPmsVarBindList* other) = 0;
  virtual ULONG count() const = 0;
  virtual LONG add(IPmsOid* oid, IPmsValue* value) = 0;
  virtual LONG add(IPmsVarBind* varbind) = 0;
  virtual LONG insert(IPmsOid* oid, IPmsValue* value) = 0;
  virtual LONG insert(IPmsVarBind* varbind) = 0;
  virtual LONG remove(ULONG index, IPmsVarBind** out) = 0;
  virtual void pop_front(IPmsOid** oid, IPmsValue** value) = 0;
  virtual IPmsVarBind* pop_front() = 0;
  virtual IPmsVarBind* at(ULONG index) const = 0;
  virtual IPmsVarBindList* sub_list(ULONG start, ULONG count, LONG* err) = 0;
  virtual IPmsVarBindList* take_front(ULONG count, LONG* err) = 0;
  virtual void set_error(int status, int index) = 0;
  virtual ULONG set_status_all(int status) = 0;
  virtual ~IPmsVarBindList() = default;
};

class IPmsPdu {
 public:
  virtual void destroy() = 0;
  virtual void clear() = 0;
  virtual IPmsPdu* clone(LONG* err) = 0;
  virtual LONG copy_from(const IPmsPdu* other) = 0;
  virtual LONG copy_header(const IPmsPdu* other) = 0;
  virtual bool equals(const IPmsPdu* other) = 0;
  virtual int get_type() const = 0;
  virtual void set_type(int type) = 0;
  virtual IPmsVarBindList* get_varbind_list() const = 0;
  virtual void set_varbind_list(IPmsVarBindList* list) = 0;
  virtual IPmsVarBindList* take_varbind_list() = 0;
  virtual LONG add_varbind(IPmsOid* oid, IPmsValue* value) = 0;
  virtual LONG add_varbind(IPmsVarBind* varbind) = 0;
  virtual LONG insert_varbind(IPmsOid* oid, IPmsValue* value) = 0;
  virtual LONG insert_varbind(IPmsVarBind* varbind) = 0;
  virtual void pop_varbind(IPmsOid** oid, IPmsValue** value) = 0;
  virtual IPmsVarBind* pop_varbind() = 0;
  virtual int get_request_id() const = 0;
  virtual int get_error_status() const = 0;
  virtual int get_error_index() const = 0;
  virtual void set_request_id(int value) = 0;
  virtual void set_error_status(int value) = 0;
  virtual void set_error_index(int value) = 0;
  virtual IPmsValue* get_time_stamp() const = 0;
  virtual IPmsOid* get_trap_oid() const = 0;
  virtual IPmsValue* take_time_stamp() = 0;
  virtual IPmsOid* take_trap_oid() = 0;
  virtual LONG set_time_stamp(IPmsValue* value) = 0;
  virtual LONG set_trap_oid(IPmsValue* value) = 0;
  virtual ~IPmsPdu() = default;
};

IPmsPdu* pms_create_pdu(LONG* err);
IPmsVarBind* pms_create_varbind(LONG* err);
IPmsVarBindList* pms_create_varbind_list(LONG* err);

// Owning list of PDUs (the list a walk fills). One of the library's two
// exported factories, bound by its plain name; it hands out a pointer to
// the C++ interface.
extern "C" __attribute__((visibility("default"))) IPmcPtrList<IPmsPdu>* pms_create_pdu_list(LONG* err);
