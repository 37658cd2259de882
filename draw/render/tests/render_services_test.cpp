// Per-job and per-page services of the rendering code: the face-substitution
// lists, the page resets, the job's image cache, rotation buffer, colour
// state and page colour flag, and the drawing bodies' answers.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnrender/render.h"

namespace {

// Exercises rendering services that last for one job or one page, checking their answers, what
// they leave in the PDEV or the caller's slots, and how they refuse null or foreign arguments. The
// tests work on a bare, value-initialised DriverPdev whose two signature fields are the only thing
// set, which is what tells it from the foreign PDEV used near the end. The drawing entries and
// font queries are wrapped in tables of functions that turn each entry's own failure value into
// one bool, so a single loop can check them all. The substitution tests depend on a selected set
// that stays in force between calls, so each test selects its own before reading.
std::unique_ptr<DriverPdev> ValidPdev() {
  auto pdev = std::make_unique<DriverPdev>();
  pdev->signature = pdev->signature2 = tarndraw::kPdevSignature;
  return pdev;
}

// --- face substitution lists --------------------------------------------------------------------

class FontSubstitution : public ::testing::Test {
 protected:
  // Runs once for the suite: the layout is set first, then the lock slots are made, and they are
  // given back only after the last test of the fixture.
  static void SetUpTestSuite() {
    ASSERT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
    ASSERT_TRUE(core_CreateLockSlots());
  }
  static void TearDownTestSuite() { core_DeleteLockSlots(); }
};

std::u16string Name(int group, int index) {
  // A missing name comes back as null, and building a string from null is undefined, so it is
  // turned into a text that no list holds.
  const WCHAR* name = txt_GetFontSubstName(group, index);
  return name != nullptr ? std::u16string(name) : u"<none>";
}

TEST_F(FontSubstitution, EachKindHasItsGroupsInOrder) {
  // Group and index both count from 0. The row {2, 3, 2, 3, "Times Roman"} says that kind 2 has
  // three groups and that the fourth name of the last one is Times Roman.
  struct Case {
    int kind;
    int groups;
    int group;
    int index;
    const char16_t* name;
  } cases[] = {
      {0, 7, 0, 0, u"QV リョービ 本明朝-L"},
      {0, 7, 3, 2, u"@ＭＳ ゴシック"},
      {0, 7, 4, 4, u"Swiss"},
      {0, 7, 6, 9, u"TimesNewRomanPS"},
      {1, 15, 1, 1, u"ＭＳ Ｐ明朝"},
      {1, 15, 7, 0, u"@QV リョービ Pゴシック-B"},
      {1, 15, 8, 0, u"Arial"},
      {1, 15, 10, 0, u"Times New Roman"},
      {1, 15, 12, 1, u"Classic"},
      {1, 15, 14, 5, u"Paratino"},
      {2, 3, 0, 1, u"CS Triumvirate"},
      {2, 3, 1, 2, u"Courier"},
      {2, 3, 2, 3, u"Times Roman"},
  };
  for (const Case& c : cases) {
    // The count and name calls take no kind, so they answer for the set selected last. Without
    // this call a row would be checked against the set of the row before.
    ASSERT_EQ(1, txt_SelectFontSubstSet(c.kind));
    EXPECT_EQ(c.groups, txt_GetFontSubstRowCount()) << c.kind;
    // EXPECT_TRUE prints neither string, so the streamed kind, group and index are what identifies
    // a failing row.
    EXPECT_TRUE(Name(c.group, c.index) == c.name) << c.kind << " " << c.group << " " << c.index;
  }
}

TEST_F(FontSubstitution, NamesEndWithTheirGroupAndListAndOtherKindsChangeNothing) {
  ASSERT_EQ(1, txt_SelectFontSubstSet(2));
  EXPECT_EQ(nullptr, txt_GetFontSubstName(0, 5));  // Arial's group has five names
  EXPECT_NE(nullptr, txt_GetFontSubstName(0, 4));
  // Kind 2 has groups 0 to 2, so 3 is the first row past the end. Negative rows and indexes must
  // answer null as well.
  EXPECT_EQ(nullptr, txt_GetFontSubstName(3, 0));
  EXPECT_EQ(nullptr, txt_GetFontSubstName(-1, 0));
  EXPECT_EQ(nullptr, txt_GetFontSubstName(0, -1));
  // An unknown kind answers 0 and leaves the selection alone: the count stays at the 3 groups of
  // kind 2 selected above.
  for (int kind : {3, -1, 100}) {
    EXPECT_EQ(0, txt_SelectFontSubstSet(kind)) << kind;
    EXPECT_EQ(3, txt_GetFontSubstRowCount()) << kind;
  }
}

// --- page resets -------------------------------------------------------------------------------------

TEST(PageReset, DownloadBudgetAndFontListStartAgain) {
  auto pdev = ValidPdev();
  // The counters start away from zero so that the zeroes checked below can only come from the
  // reset.
  pdev->downloadBudget = DownloadBudget{5000, 2, nullptr};
  EXPECT_EQ(0, txt_ResetPageDownloadBudget(pdev.get()));
  EXPECT_EQ(0u, pdev->downloadBudget.bytesThisPage);
  EXPECT_EQ(0u, pdev->downloadBudget.fontCount);
  // The reset above has already cleared the bytes. They are set again so that removing the fonts
  // is seen to clear them by itself.
  pdev->downloadBudget.bytesThisPage = 70;
  EXPECT_EQ(0, txt_RemoveAllDownloadedFonts(pdev.get()));
  EXPECT_EQ(0u, pdev->downloadBudget.bytesThisPage);
  EXPECT_EQ(nullptr, pdev->downloadBudget.fonts);
  EXPECT_EQ(-1, txt_ResetPageDownloadBudget(nullptr));
  EXPECT_EQ(-1, txt_RemoveAllDownloadedFonts(nullptr));
}

TEST(PageReset, ClipBecomesUnknownAndTheCachedPathIsFreed) {
  auto pdev = ValidPdev();
  // The reset frees the cached path from the PDEV's own heap, so the block has to be allocated
  // there and not with new or malloc.
  pdev->heap = HeapCreate(0, 0, 0);
  ASSERT_NE(nullptr, pdev->heap);
  void* path = HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, 96);
  ASSERT_NE(nullptr, path);
  // Every field gets a value other than its reset value, so a field that the reset forgets shows
  // up in the checks below.
  pdev->clip = ClipState{tarndraw::kClipPath, static_cast<ClipRecords*>(path), 6, 96, {1, 2, 3, 4}};
  path_ResetPageState(pdev.get());
  EXPECT_EQ(tarndraw::kClipUnknown, pdev->clip.state);
  EXPECT_EQ(nullptr, pdev->clip.cachedPath);
  EXPECT_EQ(0u, pdev->clip.pathSubpaths);
  EXPECT_EQ(0u, pdev->clip.pathBytes);
  for (std::int32_t edge : pdev->clip.rectangle) EXPECT_EQ(0, edge);
  EXPECT_EQ(static_cast<SIZE_T>(-1), HeapSize(pdev->heap, 0, path));  // no longer on the heap

  // The first reset left no cached path, so this second round covers a state change with nothing
  // to free.
  pdev->clip.state = tarndraw::kClipRectangle;
  path_ResetPageState(pdev.get());  // without a cached path
  EXPECT_EQ(tarndraw::kClipUnknown, pdev->clip.state);
  // The function returns nothing, so coming back from a null PDEV is all there is to check.
  path_ResetPageState(nullptr);
  HeapDestroy(pdev->heap);
}

// --- per-job objects -------------------------------------------------------------------------------

TEST(ImageCache, CompressionKindFollowsTheSetting) {
  // Of the tested settings, 0 gives no compression and 2 gives JPEG, while 5 gives the same
  // lossless kind as 1.
  struct Case {
    int setting;
    std::uint8_t kind;
  } cases[] = {{0, tarnrender::kImageKindNone},
               {2, tarnrender::kImageKindJpeg},
               {1, tarnrender::kImageKindLossless},
               {5, tarnrender::kImageKindLossless}};
  for (const Case& c : cases) {
    ImageCache* cache = nullptr;
    ImageCacheList* list = nullptr;
    // One call fills two slots, the cache and its list. They are also freed by one call, which
    // sets both slots back to null.
    ASSERT_EQ(0, img_CacheCreate(&cache, &list, c.setting, nullptr)) << c.setting;
    ASSERT_NE(nullptr, cache);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(c.kind, img_CacheKind(cache)) << c.setting;
    EXPECT_EQ(0u, img_CacheEntryCount(list));
    EXPECT_EQ(-1, spl_TempFileIsOpen(img_CacheTempFile(cache)));  // made when a JPEG needs it
    EXPECT_EQ(0, img_CacheFree(&cache, &list));
    EXPECT_EQ(nullptr, cache);
    EXPECT_EQ(nullptr, list);
  }
}

TEST(ImageCache, MissingSlotsAreRefused) {
  // The slots start with a pointer that belongs to no object. It must never be followed; it only
  // shows that a refused create overwrites the slot it did get with null.
  ImageCache* cache = reinterpret_cast<ImageCache*>(16);
  ImageCacheList* list = reinterpret_cast<ImageCacheList*>(16);
  EXPECT_EQ(tarnrender::kImageCacheSetUpFailed, img_CacheCreate(&cache, nullptr, 0, nullptr));
  EXPECT_EQ(nullptr, cache);
  EXPECT_EQ(tarnrender::kImageCacheSetUpFailed, img_CacheCreate(nullptr, &list, 0, nullptr));
  EXPECT_EQ(nullptr, list);
  // By now both slots hold null, so these refusals concern the missing slot argument and cannot
  // reach the made-up pointers.
  EXPECT_EQ(-1, img_CacheFree(nullptr, &list));
  EXPECT_EQ(-1, img_CacheFree(&cache, nullptr));
  EXPECT_EQ(0, img_CacheFree(&cache, &list));  // empty slots: nothing to free
}

TEST(ImageCache, FreeDeletesTheTemporaryFile) {
  tarn::testing::TempRoot root;
  ImageCache* cache = nullptr;
  ImageCacheList* list = nullptr;
  ASSERT_EQ(0, img_CacheCreate(&cache, &list, 2, nullptr));
  // The file record is reached through the cache and is not used again once the cache is freed.
  TempFile* file = img_CacheTempFile(cache);
  ASSERT_EQ(0, spl_TempFileCreate(file));
  // The path is copied into a string of its own because it is needed after the free, when the
  // record that held it is gone.
  const std::u16string path = file->path;
  // Proves that the file exists first. Otherwise the last check would also pass for a file that
  // was never made.
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
  EXPECT_EQ(0, img_CacheFree(&cache, &list));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

TEST(ImageCache, AnEmptyCacheFlushesToNothing) {
  auto pdev = ValidPdev();
  EXPECT_EQ(0, img_CacheFlush(pdev.get(), 1));  // no job: nothing waits
  // The flush takes only a PDEV, so the cache goes into the PDEV's own two slots, where the flush
  // can find it.
  ASSERT_EQ(0, img_CacheCreate(&pdev->render.imageCache, &pdev->render.imageCacheCompanion, 1, nullptr));
  EXPECT_EQ(0, img_CacheFlush(pdev.get(), 1));
  EXPECT_EQ(0, img_CacheFlush(pdev.get(), 0));
  EXPECT_EQ(0u, img_CacheEntryCount(pdev->render.imageCacheCompanion));
  EXPECT_EQ(-1, img_CacheFlush(nullptr, 1));
  EXPECT_EQ(0, img_CacheFree(&pdev->render.imageCache, &pdev->render.imageCacheCompanion));
}

TEST(RotateBuffer, CreatedEmptyAndFreed) {
  void* buffer = img_RotateBufferCreate();
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(0, img_RotateBufferFree(buffer));
  // Freeing null counts as success here, because the argument is the buffer itself. The cache,
  // colour state and page flag take the address of a slot, and a null address answers -1.
  EXPECT_EQ(0, img_RotateBufferFree(nullptr));
}

// The clean-up is a plain function pointer that cannot capture anything, so it reports to the test
// through these two globals.
int g_cleanUps = 0;
void* g_cleanUpValue = nullptr;
// The answer 7 differs from the 1 given for a null record, so the test can see that the unload
// call passes on the clean-up's own answer.
int CountingCleanUp(void* value) {
  ++g_cleanUps;
  g_cleanUpValue = value;
  return 7;
}

TEST(FilterModule, UnloadRunsTheCleanUpAndFreesTheRecord) {
  int userValue = 0;
  // GPTR gives fixed, zeroed memory, so the returned handle is usable as a pointer. The record is
  // handed over to the unload call and the test does not free it.
  auto* record = static_cast<FilterModule*>(GlobalAlloc(GPTR, sizeof(FilterModule)));
  ASSERT_NE(nullptr, record);
  *record = FilterModule{nullptr, &userValue, CountingCleanUp};
  // Globals outlive a test, so the count starts afresh in case the test runs more than once in one
  // process.
  g_cleanUps = 0;
  EXPECT_EQ(7, img_UnloadFilterModule(record));
  EXPECT_EQ(1, g_cleanUps);
  EXPECT_EQ(&userValue, g_cleanUpValue);
  EXPECT_EQ(1, img_UnloadFilterModule(nullptr));
}

TEST(ColourState, HoldsTheJobsSettingsUntilFreed) {
  auto pdev = ValidPdev();
  ColourState* state = nullptr;
  ASSERT_EQ(0, clr_ColourStateCreate(&state, pdev->devmode, nullptr, nullptr));
  ASSERT_NE(nullptr, state);
  // The pointers themselves are compared: the state refers to the PDEV's settings and holds no
  // copy, so the settings must outlive it.
  EXPECT_EQ(static_cast<void*>(pdev->devmode), clr_ColourStateSettings(state));
  EXPECT_EQ(0, clr_ColourStateFree(&state));
  EXPECT_EQ(nullptr, state);
  EXPECT_EQ(0, clr_ColourStateFree(&state));  // nothing left to free
  EXPECT_EQ(-1, clr_ColourStateFree(nullptr));
  EXPECT_EQ(-1, clr_ColourStateCreate(nullptr, pdev->devmode, nullptr, nullptr));
  // A refused create leaves the slot null, so a caller may pass the slot to the free call whatever
  // create answered.
  EXPECT_EQ(-1, clr_ColourStateCreate(&state, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, state);
}

TEST(PageColourFlag, StartsAtZeroAndIsFreed) {
  std::uint32_t* flag = nullptr;
  ASSERT_EQ(0, clr_PageColourFlagCreate(&flag));
  ASSERT_NE(nullptr, flag);
  // The caller reads the flag straight through the pointer. The storage belongs to the slot until
  // the free call sets it to null.
  EXPECT_EQ(0u, *flag);
  EXPECT_EQ(0, clr_PageColourFlagFree(&flag));
  EXPECT_EQ(nullptr, flag);
  EXPECT_EQ(-1, clr_PageColourFlagCreate(nullptr));
  EXPECT_EQ(-1, clr_PageColourFlagFree(nullptr));
}

// --- drawing bodies --------------------------------------------------------------------------------

struct DrawingBody {
  const char* name;
  std::function<bool(DriverPdev*)> failed;  // true when the call answered its failure value
};

// Bodies that draw (their own tests show what): they too refuse a PDEV that
// is not the driver's.
const DrawingBody kBuiltBodies[] = {
    {"img_BltCore",
     [](DriverPdev* p) {
       // The zeroed surface carries nothing but the PDEV, and the other pointers are null, so the
       // body must refuse before it follows any of them.
       SURFOBJ s{};
       s.dhpdev = p;
       return !img_BltCore(&s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           0xCCCC, 0, nullptr, 0);
     }},
    {"img_TransparentBlt",
     [](DriverPdev* p) {
       SURFOBJ s{};
       s.dhpdev = p;
       return !img_TransparentBlt(&s, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
     }},
    {"path_DrawPath",
     [](DriverPdev* p) {
       SURFOBJ s{};
       s.dhpdev = p;
       // An empty path object is passed and not null, so a missing path cannot be the reason for
       // the refusal.
       PATHOBJ path{};
       return !path_DrawPath(&s, &path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 2);
     }},
    {"txt_TextOut",
     [](DriverPdev* p) {
       SURFOBJ s{};
       s.dhpdev = p;
       return !txt_TextOut(&s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
     }},
};

// The font queries of a PDEV: face 1 of a PDEV without device fonts is an
// invalid parameter as much as a PDEV that is not the driver's.
const DrawingBody kFontQueries[] = {
    {"txt_QueryFont",
     [](DriverPdev* p) {
       // The id starts at 99 so that clearing it can be seen: the query counts as failed only if
       // it answers null and also writes 0.
       ULONG_PTR id = 99;
       return txt_QueryFont(p, 0, 1, &id) == nullptr && id == 0;
     }},
    {"txt_QueryFontTree", [](DriverPdev* p) { return txt_QueryFontTree(p, 0, 1, 3, nullptr) == nullptr; }},
    {"txt_QueryFontData",
     [](DriverPdev* p) {
       FONTOBJ font{};
       font.iFace = 1;
       // Font data reports failure as -1, unlike the null or FALSE of its neighbours; the lambda
       // hides that difference from the loop.
       return txt_QueryFontData(p, &font, 3, 0, nullptr, nullptr, 0) == -1;
     }},
    {"txt_QueryAdvanceWidths",
     [](DriverPdev* p) {
       FONTOBJ font{};
       font.iFace = 1;
       return !txt_QueryAdvanceWidths(p, &font, 0, nullptr, nullptr, 0);
     }},
};

TEST(DrawingBodies, ABadPdevIsAnInvalidParameter) {
  auto foreign = std::make_unique<DriverPdev>();  // no signatures
  std::vector<DrawingBody> all(std::begin(kBuiltBodies), std::end(kBuiltBodies));
  all.insert(all.end(), std::begin(kFontQueries), std::end(kFontQueries));
  for (const DrawingBody& body : all) {
    // The cast gives both elements the type DriverPdev*, without which the braced list has no
    // single type to deduce.
    for (DriverPdev* pdev : {foreign.get(), static_cast<DriverPdev*>(nullptr)}) {
      // A successful call need not touch the last error, so a value left by the previous body
      // could otherwise satisfy the check.
      SetLastError(0);
      EXPECT_TRUE(body.failed(pdev)) << body.name;
      EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << body.name;
    }
  }
}

TEST(DrawingBodies, AFaceOfAPdevWithoutDeviceFontsIsAnInvalidParameter) {
  auto pdev = ValidPdev();
  // Only the font queries run with a valid PDEV. The drawing entries' lambdas count on a refused
  // PDEV, since they pass null for nearly everything else.
  for (const DrawingBody& body : kFontQueries) {
    SetLastError(0);
    EXPECT_TRUE(body.failed(pdev.get())) << body.name;
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << body.name;
  }
}

}  // namespace

namespace {

// The driver-wide glyph set is made at driver enable and freed at disable;
// the engine's object count shows nothing stays behind.
TEST(FontGlobals, GlyphSetOfTheSingleByteCodesLivesFromInitToFree) {
  // The count is compared with its own starting value, so engine objects that already exist do not
  // disturb the result.
  const ULONG before = tarn_CountEngineObjects();
  ASSERT_TRUE(txt_GlobalInit());
  const FD_GLYPHSET* set = txt_GetGlyphSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cGlyphsSupported, 256u);
  ULONG glyphs = 0;
  // The glyphs of the runs must add up to the same 256 that the header claims, so no code is
  // missing from the runs or counted twice.
  for (ULONG i = 0; i < set->cRuns; ++i) glyphs += set->awcrun[i].cGlyphs;
  EXPECT_EQ(glyphs, 256u);
  EXPECT_EQ(tarn_CountEngineObjects(), before + 1);
  txt_GlobalFree();
  EXPECT_EQ(txt_GetGlyphSet(), nullptr);
  EXPECT_EQ(tarn_CountEngineObjects(), before);
}

}  // namespace
