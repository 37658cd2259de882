// The option object: its data, the model check and the queries by name.
#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_result.h>

#include "qrt_info_mib.h"
#include "qrt_info_request.h"

#include <cstdio>
#include <cstring>

namespace {

// A query's tray argument against the trays kept; -11 past them.
constexpr LONG kNoSuchTray = -11;

// The name of an option of one type, and whether it is asked per tray.
template <class Get>
struct Option {
  // Compared with strcmp, so upper and lower case differ.
  const char* name;
  // True makes answer check the tray position and pass it on; false makes it ignore the caller's
  // tray and pass 0.
  bool per_tray;
  // Called with the object and the position; the position has been checked against the trays kept,
  // so the accessor can index the array directly.
  Get get;
};

// Finds name among the options; -5 when it is none of them, -11 for a tray
// position outside the trays kept, else the accessor's value.
template <class T, class Get, std::size_t N>
LONG answer(const Option<Get> (&options)[N], const char* name, int tray, LONG tray_count, T* value,
            const auto& self) {
  // The caller's value is written only on a match with a valid tray; both error returns leave it
  // as it was.
  for (const Option<Get>& o : options) {
    if (std::strcmp(o.name, name) != 0) continue;
    // With three trays kept, positions 0 to 2 are accepted and 3 gives -11. Before a refresh the
    // count is 0, so no position is accepted.
    if (o.per_tray && (tray < 0 || tray >= tray_count)) return kNoSuchTray;
    *value = o.get(self, o.per_tray ? tray : 0);
    return PMC_OK;
  }
  return PMC_E_NOTSUPPORTED;
}

}  // namespace

// Clearing here lets the queries be asked before the first refresh; they then give empty texts,
// zeros and false.
CQRTDevCommOption::CQRTDevCommOption() { initialize_data(); }

// The copy takes over the texts, rows and counts as they stand and reads nothing from the printer.
CQRTDevCommOption::CQRTDevCommOption(const CQRTDevCommOption& other) = default;
CQRTDevCommOption& CQRTDevCommOption::operator=(const CQRTDevCommOption& other) = default;
CQRTDevCommOption::~CQRTDevCommOption() = default;

// The object must have been created with new, and the caller must not touch it afterwards.
void CQRTDevCommOption::destroy() { delete this; }

void CQRTDevCommOption::SetCommunityStr(const char* community) { connection_.set_community(community); }

// Prepares the connection only; the option values stay as they are until refresh_options reads
// them.
LONG CQRTDevCommOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                             ULONG timeout, ULONG retries, ULONG max_size) {
  return connection_.init(protocol, address, parameters, timeout, retries, max_size);
}

// The pointer handed out leads into this object's own buffers. It is valid only as long as the
// object, and the text behind it changes with the next refresh_options, so a caller that needs it
// longer must copy it.
LONG CQRTDevCommOption::get_option(const char* name, const char** value, int tray) {
  if (!name || !value) return PMC_E_INVALIDARG;
  using Get = const char* (*)(const CQRTDevCommOption&, int);
  // The lambdas capture nothing, so they convert to plain function pointers and one static table
  // serves all objects; the object comes in as an argument.
  static const Option<Get> kTexts[] = {
      {QRT_OPT_ROM_VERSION, false, [](const CQRTDevCommOption& o, int) -> const char* { return o.rom_version_; }},
      {QRT_OPT_SYS_NAME, false, [](const CQRTDevCommOption& o, int) -> const char* { return o.sys_name_; }},
      {QRT_OPT_SYS_LOCATION, false, [](const CQRTDevCommOption& o, int) -> const char* { return o.sys_location_; }},
      {QRT_OPT_NETWARE_UNIT, false,
       [](const CQRTDevCommOption& o, int) -> const char* { return o.netware_unit_name_; }},
      {QRT_OPT_TRAY_NAME, true, [](const CQRTDevCommOption& o, int t) -> const char* { return o.input_trays_[t].name; }},
      {QRT_OPT_TRAY_MODEL, true,
       [](const CQRTDevCommOption& o, int t) -> const char* { return o.input_trays_[t].model; }},
      {QRT_OPT_TRAY_DESCRIPTION, true,
       [](const CQRTDevCommOption& o, int t) -> const char* { return o.input_trays_[t].description; }},
      {QRT_OPT_TRAY_MEDIA_TYPE, true,
       [](const CQRTDevCommOption& o, int t) -> const char* { return o.input_trays_[t].media_type; }},
  };
  return answer(kTexts, name, tray, input_tray_count_, value, *this);
}

LONG CQRTDevCommOption::get_option(const char* name, ULONG* value, int) {
  // No option is unsigned.
  return !name || !value ? PMC_E_INVALIDARG : PMC_E_NOTSUPPORTED;
}

// Tray values may be -1, which the readers store where a capacity or level could not be worked
// out, so a successful return does not mean a usable number.
LONG CQRTDevCommOption::get_option(const char* name, LONG* value, int tray) {
  if (!name || !value) return PMC_E_INVALIDARG;
  using Get = LONG (*)(const CQRTDevCommOption&, int);
  // The size in megabytes is cut down to whole ones: 1536 KB gives 1 and 1023 KB gives 0.
  static const Option<Get> kNumbers[] = {
      {QRT_OPT_MEMORY_KB, false, [](const CQRTDevCommOption& o, int) { return o.memory_size_kb_; }},
      {QRT_OPT_MEMORY_MB, false, [](const CQRTDevCommOption& o, int) { return o.memory_size_kb_ / 1024; }},
      {QRT_OPT_NUMBER_OF_INPUT_TRAYS, false, [](const CQRTDevCommOption& o, int) { return o.input_tray_count_; }},
      {QRT_OPT_TRAY_INDEX, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].ordinal; }},
      {QRT_OPT_TRAY_TYPE, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].type; }},
      {QRT_OPT_TRAY_MAX_CAPACITY, true,
       [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].max_capacity; }},
      {QRT_OPT_TRAY_LEVEL, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].level_percent; }},
      {QRT_OPT_TRAY_MEDIA_SIZE, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].media_size; }},
      {QRT_OPT_TRAY_MEDIA_DIRECTION, true,
       [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].media_direction; }},
      {QRT_OPT_TRAY_FEED_DIM, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].feed_dim; }},
      {QRT_OPT_TRAY_XFEED_DIM, true, [](const CQRTDevCommOption& o, int t) { return o.input_trays_[t].xfeed_dim; }},
  };
  return answer(kNumbers, name, tray, input_tray_count_, value, *this);
}

// No flag here belongs to a single tray, so the tray argument has no effect.
LONG CQRTDevCommOption::get_option(const char* name, bool* value, int tray) {
  if (!name || !value) return PMC_E_INVALIDARG;
  using Get = bool (*)(const CQRTDevCommOption&, int);
  static const Option<Get> kFlags[] = {
      {QRT_OPT_HARD_DISK, false, [](const CQRTDevCommOption& o, int) { return o.fixed_disk_; }},
      {QRT_OPT_RAM_DISK, false, [](const CQRTDevCommOption& o, int) { return o.ram_disk_; }},
      {QRT_OPT_DUPLEX_MODULE, false, [](const CQRTDevCommOption& o, int) { return o.duplex_module_; }},
      {QRT_OPT_IN_TRAY_MSI, false, [](const CQRTDevCommOption& o, int) { return o.manual_feed_tray_; }},
  };
  return answer(kFlags, name, tray, input_tray_count_, value, *this);
}

// Works on the text that refresh_hrdevice_table keeps from the controller's row, so it must run
// after a refresh. "Printer Controller v3.12.0 - Processor" gives 3, 12 and 0. An empty text, as
// left by initialize_data, fails.
LONG CQRTDevCommOption::parse_version_value() {
  // Scanned into locals, so that a text which yields only one or two numbers leaves the version
  // fields unchanged.
  int major = 0, minor = 0, patch = 0;
  if (std::sscanf(rom_version_, "Printer Controller v%d.%d.%d - Processor", &major, &minor, &patch) != 3) {
    qrt_trace("invalid PrinterROMVersion format", PMC_E_FAIL);
    return PMC_E_FAIL;
  }
  version_major_ = major;
  version_minor_ = minor;
  version_patch_ = patch;
  return PMC_OK;
}

// Looks only at the rows kept, so a device dropped because the array was full is not found.
bool CQRTDevCommOption::has_device_index(LONG index) const {
  for (LONG i = 0; i < device_count_; ++i)
    if (devices_[i].index == index) return true;
  return false;
}

// Shared by the constructor and refresh_options. A new field that a reader fills needs its reset
// here, or its old value would outlive a refresh.
void CQRTDevCommOption::initialize_data() {
  // An end mark in the first place is enough to make these texts empty; the bytes behind it stay.
  rom_version_[0] = sys_name_[0] = sys_location_[0] = netware_unit_name_[0] = '\0';
  duplex_module_ = manual_feed_tray_ = offset_stacking_ = device105_running_ = device108_running_ = fixed_disk_ =
      ram_disk_ = last_output_not_centre_ = false;
  memory_size_kb_ = version_major_ = version_minor_ = version_patch_ = 0;
  // The readers use these counts as the next free position, so they have to return to 0 together
  // with the rows.
  device_count_ = input_tray_count_ = output_tray_count_ = 0;
  std::memset(devices_, 0, sizeof devices_);
  std::memset(input_trays_, 0, sizeof input_trays_);
  std::memset(output_trays_, 0, sizeof output_trays_);
}

// --- the supported model ------------------------------------------------------

CQRTDerrowSFPQRNOption::CQRTDerrowSFPQRNOption() { sys_object_id_[0] = '\0'; }
// Carries the stored object identifier along with the base data, so the copy needs no new model
// check.
CQRTDerrowSFPQRNOption::CQRTDerrowSFPQRNOption(const CQRTDerrowSFPQRNOption& other) = default;
CQRTDerrowSFPQRNOption& CQRTDerrowSFPQRNOption::operator=(const CQRTDerrowSFPQRNOption& other) = default;
CQRTDerrowSFPQRNOption::~CQRTDerrowSFPQRNOption() = default;

// The base must come first, because the model check uses the address and protocol kept in the
// connection. Success here means that the printer answered and is of the supported model.
LONG CQRTDerrowSFPQRNOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address,
                                  IQRTPluginUSM* parameters, ULONG timeout, ULONG retries, ULONG max_size) {
  const LONG e = CQRTDevCommOption::Init(protocol, address, parameters, timeout, retries, max_size);
  return e != PMC_OK ? e : is_supported_device();
}

// A null prefix accepts every device. Until is_supported_device has read the identifier the stored
// text is empty, and a prefix with characters in it does not match.
bool CQRTDerrowSFPQRNOption::is_supported_OID(const char* prefix) {
  return !prefix || std::strncmp(sys_object_id_, prefix, std::strlen(prefix)) == 0;
}

// Naming the base class in the call reaches its version directly; a plain call would come back to
// this override.
LONG CQRTDerrowSFPQRNOption::get_option(const char* name, const char** value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

LONG CQRTDerrowSFPQRNOption::get_option(const char* name, LONG* value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

LONG CQRTDerrowSFPQRNOption::get_option(const char* name, bool* value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

// Works in two steps: the address must belong to the protocol the connection was set up with, and
// only then is the printer asked for its object identifier.
LONG CQRTDerrowSFPQRNOption::is_supported_device() {
  LONG e = PMC_OK;
  IPmcGetData* probe = pmc_create_get_data(&e);
  if (!probe) {
    // Creation can fail without an error code; this keeps a null probe from being returned as
    // success.
    e = e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
    qrt_trace(kTraceCreate, e);
    return e;
  }
  int protocol = IPmcNetworkAddress::PROTOCOL_NONE;
  e = probe->get_address_protocol(connection_.address, &protocol);
  // The probe serves only the address question, and is released before the result is looked at so
  // that no return below can leak it.
  probe->destroy();
  if (e != PMC_OK) return e;
  if (protocol != connection_.protocol) return PMC_E_INVALIDARG;

  QRTRequest request(connection_);
  if (request.error() != PMC_OK) return request.error();
  if ((e = request.add(qrt_mib::kSysObjectId, true)) != PMC_OK) return e;
  char text[QRT_LONG_TEXT_SIZE] = {};
  if ((e = request->get_data(text)) != PMC_OK) return e;
  // The model's prefix, then the end of the text or a further arc.
  const std::size_t n = sizeof kSupportedModelPrefix - 1;
  // With a prefix ending in arc 5, a text ending there or going on with ".1" is accepted, while
  // one going on to 51 is a different arc and is refused.
  const bool supported = std::strncmp(text, kSupportedModelPrefix, n) == 0 && (text[n] == '\0' || text[n] == '.');
  // Stored before the verdict is returned, so is_supported_OID can compare the identifier even
  // when this model is refused.
  qrt_copy_text(sys_object_id_, text);
  return supported ? PMC_OK : PMC_E_INVALIDARG;
}
