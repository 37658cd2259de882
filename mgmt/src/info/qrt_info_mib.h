// The objects the option readers and the printer-information reader ask of
// a printer: MIB-II system group, HOST-RESOURCES-MIB, Printer-MIB and the
// printer maker's enterprise objects.
#pragma once

namespace qrt_mib {

// MIB-II system group (scalars: instance 0 is appended).
inline constexpr char kSysObjectId[] = "1.3.6.1.2.1.1.2";
// The name ends at the object, without an instance: a GET needs the 0 appended, which makes this
// one 1.3.6.1.2.1.1.5.0.
inline constexpr char kSysName[] = "1.3.6.1.2.1.1.5";
inline constexpr char kSysLocation[] = "1.3.6.1.2.1.1.6";

// HOST-RESOURCES-MIB.
inline constexpr char kHrMemorySize[] = "1.3.6.1.2.1.25.2.2";
// From here to kHrStorageSize the names are columns of hrStorageTable with one value per storage
// row, unlike the scalar hrMemorySize above, which takes instance 0.
inline constexpr char kHrStorageIndex[] = "1.3.6.1.2.1.25.2.3.1.1";
inline constexpr char kHrStorageType[] = "1.3.6.1.2.1.25.2.3.1.2";
inline constexpr char kHrStorageDescr[] = "1.3.6.1.2.1.25.2.3.1.3";
// hrStorageSize counts in these units, so the bytes are the product of the two: units of 4096 and
// a size of 1000 make 4096000 bytes. The product can pass 32 bits.
inline constexpr char kHrStorageAllocationUnits[] = "1.3.6.1.2.1.25.2.3.1.4";
inline constexpr char kHrStorageSize[] = "1.3.6.1.2.1.25.2.3.1.5";
// This and the RAM disk name are values, not objects to ask for: hrStorageType replies with an
// OID, which is compared with them.
inline constexpr char kHrStorageFixedDisk[] = "1.3.6.1.2.1.25.2.1.4";
inline constexpr char kHrStorageRamDisk[] = "1.3.6.1.2.1.25.2.1.8";
// The printer status columns below use the same index, so a status row belongs to the device row
// with the equal index.
inline constexpr char kHrDeviceIndex[] = "1.3.6.1.2.1.25.3.2.1.1";
inline constexpr char kHrDeviceType[] = "1.3.6.1.2.1.25.3.2.1.2";
inline constexpr char kHrDeviceDescr[] = "1.3.6.1.2.1.25.3.2.1.3";
inline constexpr char kHrDeviceStatus[] = "1.3.6.1.2.1.25.3.2.1.5";
inline constexpr char kHrPrinterStatus[] = "1.3.6.1.2.1.25.3.5.1.1";
// The reply is a string of condition bits, not a number; the first condition, low paper, is the
// top bit (0x80) of the first byte.
inline constexpr char kHrPrinterDetectedErrorState[] = "1.3.6.1.2.1.25.3.5.1.2";

// Printer-MIB.
inline constexpr char kPrtGeneralCurrentLocalization[] = "1.3.6.1.2.1.43.5.1.1.2";
// prtGeneralCurrentLocalization holds an index, not a language, and picks the row here. Device 1
// with localization 2 leads to 1.3.6.1.2.1.43.7.1.1.4.1.2.
inline constexpr char kPrtLocalizationCharacterSet[] = "1.3.6.1.2.1.43.7.1.1.4";
inline constexpr char kPrtInputType[] = "1.3.6.1.2.1.43.8.2.1.2";
// The four sizes that follow mean nothing without this unit: the short edge of A4 is 210000 in
// micrometres but about 82677 in ten-thousandths of an inch.
inline constexpr char kPrtInputDimUnit[] = "1.3.6.1.2.1.43.8.2.1.3";
inline constexpr char kPrtInputDimFeedDeclared[] = "1.3.6.1.2.1.43.8.2.1.4";
inline constexpr char kPrtInputDimXFeedDeclared[] = "1.3.6.1.2.1.43.8.2.1.5";
inline constexpr char kPrtInputDimFeedChosen[] = "1.3.6.1.2.1.43.8.2.1.6";
inline constexpr char kPrtInputDimXFeedChosen[] = "1.3.6.1.2.1.43.8.2.1.7";
inline constexpr char kPrtInputCapacityUnit[] = "1.3.6.1.2.1.43.8.2.1.8";
inline constexpr char kPrtInputMaxCapacity[] = "1.3.6.1.2.1.43.8.2.1.9";
// Negative levels are codes, not amounts: -2 is unknown and -3 says that at least one unit
// remains. They have to be sorted out before any arithmetic.
inline constexpr char kPrtInputCurrentLevel[] = "1.3.6.1.2.1.43.8.2.1.10";
// A sum of flags, so it is tested bit by bit: 8 marks a non-critical alert, 16 a critical one, and
// 24 both.
inline constexpr char kPrtInputStatus[] = "1.3.6.1.2.1.43.8.2.1.11";
inline constexpr char kPrtInputMediaName[] = "1.3.6.1.2.1.43.8.2.1.12";
inline constexpr char kPrtInputName[] = "1.3.6.1.2.1.43.8.2.1.13";
inline constexpr char kPrtInputModel[] = "1.3.6.1.2.1.43.8.2.1.15";
inline constexpr char kPrtInputDescription[] = "1.3.6.1.2.1.43.8.2.1.18";
inline constexpr char kPrtInputMediaType[] = "1.3.6.1.2.1.43.8.2.1.21";
inline constexpr char kPrtInputMediaColor[] = "1.3.6.1.2.1.43.8.2.1.22";
inline constexpr char kPrtOutputType[] = "1.3.6.1.2.1.43.9.2.1.2";
// Coded like prtInputStatus.
inline constexpr char kPrtOutputStatus[] = "1.3.6.1.2.1.43.9.2.1.6";
inline constexpr char kPrtOutputName[] = "1.3.6.1.2.1.43.9.2.1.7";
inline constexpr char kPrtOutputModel[] = "1.3.6.1.2.1.43.9.2.1.9";
inline constexpr char kPrtOutputDescription[] = "1.3.6.1.2.1.43.9.2.1.12";
inline constexpr char kPrtOutputOffsetStacking[] = "1.3.6.1.2.1.43.9.2.1.24";
inline constexpr char kPrtMarkerSuppliesType[] = "1.3.6.1.2.1.43.11.1.1.5";
inline constexpr char kPrtMarkerSuppliesDescription[] = "1.3.6.1.2.1.43.11.1.1.6";
inline constexpr char kPrtMarkerSuppliesSupplyUnit[] = "1.3.6.1.2.1.43.11.1.1.7";
inline constexpr char kPrtMarkerSuppliesMaxCapacity[] = "1.3.6.1.2.1.43.11.1.1.8";
// Counted in the same unit as the maximum capacity, so 30 of 120 is 25 percent. Either one can be
// a negative code, for which no percentage exists.
inline constexpr char kPrtMarkerSuppliesLevel[] = "1.3.6.1.2.1.43.11.1.1.9";
inline constexpr char kPrtMediaPathType[] = "1.3.6.1.2.1.43.13.4.1.9";
inline constexpr char kPrtAlertSeverityLevel[] = "1.3.6.1.2.1.43.18.1.1.2";
inline constexpr char kPrtAlertGroup[] = "1.3.6.1.2.1.43.18.1.1.4";
// Read together with prtAlertGroup: the group tells which table the alert is about, and this index
// tells the row in it.
inline constexpr char kPrtAlertGroupIndex[] = "1.3.6.1.2.1.43.18.1.1.5";
inline constexpr char kPrtAlertLocation[] = "1.3.6.1.2.1.43.18.1.1.6";
inline constexpr char kPrtAlertCode[] = "1.3.6.1.2.1.43.18.1.1.7";
inline constexpr char kPrtAlertDescription[] = "1.3.6.1.2.1.43.18.1.1.8";

// Printer-MIB values the readers act on.
inline constexpr long kDeviceRunning = 2;          // hrDeviceStatus running
inline constexpr long kInputManualSheetFeed = 5;   // prtInputType sheetFeedManual
inline constexpr long kDimUnitMicrometres = 4;     // prtInputDimUnit micrometers
inline constexpr long kCapacityUnitSheets = 8;     // prtCapacityUnit sheets
inline constexpr long kOffsetStackingOn = 3;       // prtOutputOffsetStacking on
// This and the next are values of prtMediaPathType. A simplex path has 5, so a device that can
// print both sides shows a row with 3 or 4.
inline constexpr long kMediaPathLongEdgeDuplex = 3;
inline constexpr long kMediaPathShortEdgeDuplex = 4;
inline constexpr long kSupplyToner = 3;            // prtMarkerSuppliesType toner
inline constexpr char kCentreTrayModel[] = "CENTER TRAY";

// Device rows with a meaning of their own: the controller ROM (its
// description is the ROM text) and two optional units.
inline constexpr long kDeviceController = 1;
inline constexpr long kDeviceUnit105 = 105;
inline constexpr long kDeviceUnit108 = 108;

// Enterprise objects.
inline constexpr char kNetWareSapUnitName[] = "1.3.6.1.4.1.253.8.64.4.2.1.7.10.19159104";
inline constexpr char kEnterpriseCurrentLocalization[] = "1.3.6.1.4.1.253.8.51.3.1.1.1";
inline constexpr char kEnterpriseLocalizationCharSet[] = "1.3.6.1.4.1.253.8.51.4.1.1.7";
inline constexpr char kEnterpriseText[] = "1.3.6.1.4.1.253.8.51.5.1.1.4";
// Ends at the column. With the start of the instance from kJobCancelTable the name goes on as
// 1.3.6.1.4.1.253.8.76.3.2.1.1.101, followed by the rest of the instance.
inline constexpr char kJobCancel[] = "1.3.6.1.4.1.253.8.76.3.2.1.1";
inline constexpr long kJobCancelValue = 1414;
// The job-cancel instance begins with this table number.
inline constexpr char kJobCancelTable[] = "101";
// Job identifiers are at most this many bytes.
inline constexpr long kJobIdMaxBytes = 8;

// The job tables' columns.
#define QRT_JOB_COLUMN(x) "1.3.6.1.4.1.253.8.59." x
// The compiler joins the two literals into 1.3.6.1.4.1.253.8.59.6.1.1.4. The macro's prefix ends
// in a dot, so its argument must be a literal that does not begin with one.
inline constexpr char kJobState[] = QRT_JOB_COLUMN("6.1.1.4");
inline constexpr char kJobKind[] = QRT_JOB_COLUMN("6.1.1.9");
inline constexpr char kJobKindDetail[] = QRT_JOB_COLUMN("6.1.1.10");
// The job columns lie in three tables, 6, 10 and 16 after the prefix, so a job's values do not all
// come from the same table.
inline constexpr char kJobCountA[] = QRT_JOB_COLUMN("16.1.1.5");
inline constexpr char kJobCountB[] = QRT_JOB_COLUMN("16.1.1.6");
inline constexpr char kJobTextA[] = QRT_JOB_COLUMN("6.1.1.5");
inline constexpr char kJobTextB[] = QRT_JOB_COLUMN("6.1.1.6");
inline constexpr char kJobTextC[] = QRT_JOB_COLUMN("10.1.1.7");
inline constexpr char kJobName[] = QRT_JOB_COLUMN("6.1.1.3");
inline constexpr char kJobTimeA[] = QRT_JOB_COLUMN("10.1.1.10");
inline constexpr char kJobTimeB[] = QRT_JOB_COLUMN("16.1.1.4");
inline constexpr char kJobTimeC[] = QRT_JOB_COLUMN("16.1.1.7");
#undef QRT_JOB_COLUMN

}  // namespace qrt_mib
