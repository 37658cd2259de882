// What every reader of the option and printer-information objects does
// with its request object: one GET of scalars, or a walk of table columns
// whose rows are read value by value in the order the columns were added.
#pragma once

#include <tarnmgmt/qrt_info_connection.h>
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pms_pdu.h>

#include <cstddef>
#include <initializer_list>

// Trace texts of the library calls that fail.
inline constexpr char kTraceCreate[] = "pmc_create_get_data()";
inline constexpr char kTraceInit[] = "pGetData->init()";
inline constexpr char kTraceAddOid[] = "pGetData->add_oid_string()";
inline constexpr char kTraceGetData[] = "pGetData->get_data()";
inline constexpr char kTraceSetData[] = "pGetData->set_data()";

// The bounds of every table walk of the library's own calls: an outside
// tool's call must return while its user still waits for it, whatever the
// printer's table does (a printer's tables hold tens of rows; an endless or
// very slow one ends here with the library's bound error). A walk is never
// cut shorter than one request's own tries.
inline constexpr ULONG kQRTWalkRowLimit = 1000;
inline constexpr ULONG kQRTWalkDeadlineMs = 10000;
ULONG qrt_walk_deadline_ms(const QRTConnection& connection);

// A request object that is released with its holder.
class QRTRequest {
 public:
  explicit QRTRequest(const QRTConnection& connection) { get_ = connection.open_request(&error_); }
  // Set up with the given read community instead of the connection's (job
  // cancelling writes with the write community).
  QRTRequest(const QRTConnection& connection, const char* community) {
    get_ = connection.open_request(&error_, community);
  }
  ~QRTRequest() {
    if (get_) get_->destroy();
  }
  QRTRequest(const QRTRequest&) = delete;
  QRTRequest& operator=(const QRTRequest&) = delete;

  // 0 when the request object is ready, else the set-up's code (traced).
  LONG error() const { return error_; }
  IPmcGetData* operator->() const { return get_; }
  // add_oid_string, traced on failure.
  LONG add(const char* oid, bool instance0);

 private:
  IPmcGetData* get_ = nullptr;
  LONG error_ = 0;
};

// One name and value popped from a row; both released with it.
struct QRTVarBind {
  IPmsOid* oid = nullptr;
  IPmsValue* value = nullptr;
  QRTVarBind() = default;
  QRTVarBind(const QRTVarBind&) = delete;
  QRTVarBind& operator=(const QRTVarBind&) = delete;
  ~QRTVarBind();
};

// The values of one reply row, read in column order.
class QRTRow {
 public:
  explicit QRTRow(IPmsPdu* pdu) : pdu_(pdu) {}
  LONG next_long();
  ULONG next_unsigned();
  // The next value's text, cut to the field and terminated.
  void next_text(char* field, std::size_t size);
  template <std::size_t N>
  void next_text(char (&field)[N]) {
    next_text(field, N);
  }
  // The next value with its name.
  void next(QRTVarBind* out);
  // The next value dropped.
  void skip();

 private:
  IPmsPdu* pdu_;
};

// Copies a value's text form into a field, cut to it and terminated; a value
// without a text form gives the empty text.
void qrt_value_text(IPmsValue* value, char* field, std::size_t size);

// One GET of one object (instance 0 appended when asked) as text (at most
// 255 characters and the terminator) or as a number. Set-up and add failures
// are traced; the GET's own failure is returned untraced, for the caller to
// trace or not.
LONG qrt_get_text(const QRTConnection& connection, const char* oid, bool instance0, char (&text)[256]);
LONG qrt_get_long(const QRTConnection& connection, const char* oid, bool instance0, LONG* value);

// The columns' rows by a walk from the first column.
class QRTTableWalk {
 public:
  explicit QRTTableWalk(const QRTConnection& connection) : connection_(connection), request_(connection) {}
  ~QRTTableWalk();
  QRTTableWalk(const QRTTableWalk&) = delete;
  QRTTableWalk& operator=(const QRTTableWalk&) = delete;

  // Set-up, the columns added without instance, the walk; 0 or the first
  // failure's code (traced as it fails).
  LONG run(std::initializer_list<const char*> columns);
  // Calls visit(QRTRow&) for every row that carries a value for each column
  // asked (a shorter row is skipped: its values cannot be told apart); a
  // non-zero result of visit ends the reading and is returned.
  template <class Visit>
  LONG for_each_row(Visit&& visit) {
    if (!rows_) return 0;
    IPmcPtrListIterator* it = rows_->create_iterator(nullptr);
    LONG e = 0;
    for (IPmsPdu* pdu; it && e == 0 && (pdu = rows_->get_at(it)) != nullptr; rows_->next(it)) {
      if (!complete(pdu)) continue;
      QRTRow row(pdu);
      e = visit(row);
    }
    if (it) rows_->release_iterator(it);
    return e;
  }

 private:
  bool complete(IPmsPdu* pdu) const;

  const QRTConnection& connection_;
  QRTRequest request_;
  IPmcPtrList<IPmsPdu>* rows_ = nullptr;
  std::size_t columns_ = 0;
};

// Walks the columns and calls visit(QRTRow&) for each complete row: the
// walk's failure, the first non-zero result of visit, or 0.
template <class Visit>
LONG qrt_read_table(const QRTConnection& connection, std::initializer_list<const char*> columns, Visit&& visit) {
  QRTTableWalk walk(connection);
  const LONG e = walk.run(columns);
  return e != 0 ? e : walk.for_each_row(visit);
}
