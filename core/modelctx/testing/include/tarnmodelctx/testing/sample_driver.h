// Test support: the sample model installed the way a printer driver is
// installed, in a fresh platform root, with the driver core's services
// wired into the model reader as the deliverables wire them.
//
//   tarn::testing::TempRoot root_;            // declared first: outlives the driver
//   tarn::testing::SampleDriver driver_{root_};
//   ...
//   ASSERT_EQ(driver_.Install(), "");         // in SetUp
//   driver_.Remove();                         // in TearDown (the destructor does it too)
//
// Install copies the compiled sample (VTQ820D.DDD, its shared file and the
// string modules it names) into the driver folder, which also becomes the
// module directory of the code under test, installs the core services
// (ctx_InstallCoreServices), and installs the driver and a printer using it
// through the spooler stand-in.
#pragma once

#include <initializer_list>
#include <string>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace tarn::testing {

inline constexpr const char16_t* kSampleDriverName = u"Venspar TQ820 d";
inline constexpr const char16_t* kSamplePrinterName = u"Office TQ820";
// Where the spooler keeps the files of a version-3 x64 driver.
inline constexpr const char16_t* kSpoolDriverDir = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";

struct SampleDriverSetup {
  // Windows path of the driver folder, on drive C: of the root.
  const char16_t* driverDir = kSpoolDriverDir;
  // Also copy the resource file (tarnres.jrq) and hold a reference to it, as
  // every entry point of a deliverable does: texts, the interface language
  // and the driver's shared folders come from it.
  bool resourceFile = false;
  // Install the driver "Venspar TQ820 d" and the printer "Office TQ820".
  bool installPrinter = true;
};

class SampleDriver {
 public:
  explicit SampleDriver(const TempRoot& root, SampleDriverSetup setup = {});
  ~SampleDriver();
  SampleDriver(const SampleDriver&) = delete;
  SampleDriver& operator=(const SampleDriver&) = delete;

  // Empty on success, else what failed. The caller counts as a plain user of
  // the spooler; the paper region is fixed to the non-letter one, since the
  // sample's paper defaults would otherwise follow the machine's locale.
  std::string Install();
  // Undoes what Install changed in the process (core services, module
  // directory, resource-file reference, spooler caller); files stay.
  void Remove();

  // Linux and Windows paths of the driver folder.
  std::string Dir() const;
  const std::u16string& DirWin() const { return dirWin_; }
  // Windows path of a file in the driver folder.
  std::u16string PathWin(const std::u16string& name) const;

  // Writes (replaces) or copies in a file of the driver folder.
  bool Write(const std::string& name, const std::string& text) const;
  bool CopyIn(const std::string& from, const std::string& name) const;
  // Installs a further driver whose data file is in the driver folder, and a
  // printer using it.
  bool AddPrinter(const char16_t* printer, const char16_t* driver, const char16_t* dataFile) const;
  // Compiles a model source into the driver folder (see CompileModel).
  bool Compile(const std::string& source, const std::string& output, const std::string& sharedName,
               std::string* errors) const;

 private:
  const TempRoot& root_;
  SampleDriverSetup setup_;
  std::u16string dirWin_;
  bool installed_ = false;
  bool resourceHeld_ = false;
};

// The source of the sample model (testdata/models/vtq820d.mdl).
std::string SampleModelSource();
// The sample's source with `records` added, the sample's own records of the
// settings `records` defines left out.
std::string SampleModelSourceWith(const std::string& records);
// `source` with `records` added, its own records of the settings `records`
// defines left out.
std::string WithSettings(std::string source, const std::string& records);
// `source` with only the last record of each setting it defines twice (a
// test's own record after the sample's).
std::string LastSettingsWin(std::string source);
// The same without the sample's records of these settings (kind 4, found by
// their ID), for fixtures that define those settings in their own way. Their
// options stay (unlisted).
std::string SampleModelSourceWithout(std::initializer_list<unsigned> settingIds);
// A model source without its records labelled so (`@name`, any kind), for
// fixtures that replace records the sample holds.
std::string WithoutRecords(std::string source, std::initializer_list<const char*> labels);
// The sample without the settings only the sheets' pages show (paper
// source, output, graphics, advanced and tray settings, the document name
// source, the layout, banner, annotation and colour dialogs' settings): the shape of the sample that tests of other behaviour were
// written against.
std::string SampleModelSourceWithoutSheetSettings();

// Model records of a number setting the sample lacks, to append to its
// source: setting 268 ("Gutter"), whose options are its bounds 0 and 200
// and its step 1.
std::string RangedGutterSettingSource();

// Compiles a model source with tarn-modelc into the file `output` (a Linux
// path); the source is kept beside it as <output>.mdl. An empty shared name
// leaves the shared file to the source. False, with the compiler's messages
// in `errors`, when it fails.
bool CompileModel(const std::string& source, const std::string& output, const std::string& sharedName,
                  std::string* errors);

// Whole-file helpers (an unreadable file reads as empty).
std::string ReadTextFile(const std::string& path);
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace tarn::testing
