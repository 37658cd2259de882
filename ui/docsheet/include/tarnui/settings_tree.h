// The settings details tree of the favourites manager: a fixed outline of
// headings, groups and setting lines. A line whose value differs from the
// model's default starts with "*" and everything above it is expanded;
// headings and groups left without lines are removed.
//
// Building the tree is split in two: `BuildSettingsOutline` walks the outline
// tables against a `SettingsTreeSource` (which answers texts, values and the
// choices that pick tables) and gives plain data; `FillTreeView` puts that
// data into a tree-view control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnplat/commctrl.h"

struct DddContext;
namespace tarnui {
struct SheetState;
struct CallContext;
}  // namespace tarnui

namespace tarnui {

// One row of an outline table; a table ends with a row whose string ID is
// kSettingsTreeEnd. A heading has a string ID and no setting; a group has a
// setting and a child table; a setting line has a setting and no child
// table (its string ID, when set, replaces the model's name as its label).
struct SettingsTreeNode {
  std::int32_t stringId;
  std::uint16_t functionId;
  const SettingsTreeNode* children;
};
inline constexpr std::int32_t kSettingsTreeEnd = -3;

// Rows whose tables are picked when the tree is filled.
namespace settings_tree {
inline constexpr std::int32_t kHeadingMode = 5317;       // by the sheet's mode, or left out
inline constexpr std::int32_t kHeadingColour = 5104;     // by the model's colour kind
inline constexpr std::int32_t kHeadingStamp = 5121;      // only with a stamp name; by the bitmap file
inline constexpr std::int32_t kHeadingModelKind4 = 9400; // only for models of kind 4
inline constexpr std::int32_t kHeadingMargins = 5133;    // the paper-margin lines
inline constexpr std::uint16_t kGroupLevel = 36874;      // by the sheet's feature level
inline constexpr std::uint16_t kSettingJobType = 334;    // children by its own value
inline constexpr std::uint16_t kSetting321 = 321;        // children by its own value
inline constexpr int kColourKindShort = 2;               // the colour kind with the short colour table
inline constexpr int kModelKindWithExtras = 4;
inline constexpr std::size_t kMaxHeadingChars = 255;
}  // namespace settings_tree

// The root outline table.
const SettingsTreeNode* SettingsTreeRoot();
// The tables picked at fill time (null when the choice gives none).
const SettingsTreeNode* SettingsTreeModeTable(int mode);         // 1 A, 2 B, 3 C
const SettingsTreeNode* SettingsTreeLevelTable(int level);       // 0, 1, 2
const SettingsTreeNode* SettingsTreeColourTable(int colourKind);
const SettingsTreeNode* SettingsTreeStampTable(bool bitmapStamp);
const SettingsTreeNode* SettingsTreeJobTypeTable(std::int32_t jobType);
const SettingsTreeNode* SettingsTree321Table(std::int32_t value);

// One line of a setting as the source makes it.
struct SettingLine {
  std::u16string text;  // "name : value", without the mark
  bool differs = false; // the value differs from the model's default
};

// One made item of the outline.
struct OutlineItem {
  std::u16string text;
  bool expanded = false;
  std::vector<OutlineItem> children;
};

// What the outline pass asks while it walks the tables. Answers that cannot
// be read are nullopt: the row is left out with everything under it.
class SettingsTreeSource {
 public:
  virtual ~SettingsTreeSource() = default;
  virtual std::optional<std::u16string> String(std::int32_t stringId) = 0;
  // The model's display name of a setting ("!" first hides it).
  virtual std::optional<std::u16string> DisplayName(std::uint16_t functionId) = 0;
  // The line of a setting row; nullopt leaves it out.
  virtual std::optional<SettingLine> Line(const SettingsTreeNode& row) = 0;
  // Extra lines made for one row instead of its plain line (three colour
  // bytes, for one); empty when the row makes its plain line.
  virtual std::vector<SettingLine> SplitLines(const SettingsTreeNode& /*row*/) { return {}; }
  // The favourite's value of a setting as a number (job type, 321).
  virtual std::optional<std::int32_t> Value(std::uint16_t functionId) = 0;
  virtual int Mode() = 0;          // 0 none, 1-3
  virtual int FeatureLevel() = 0;  // 0-2
  virtual int ColourKind() = 0;
  virtual int ModelKind() = 0;
  virtual bool HasStampName() = 0;
  virtual bool HasStampBitmap() = 0;
  // The paper-margin subtree (heading 5133 and its papers), or nullopt when
  // the favourite keeps the default margins.
  virtual std::optional<OutlineItem> MarginSubtree() { return std::nullopt; }
};


// The source over a model and one favourite's settings: the common
// "name : value" line by the setting's display kind, the colour split into
// its three bytes, secrets shown as one "*" per character, and the
// choices read from the sheet and the model. `modelKind` is the model's
// kind as the caller read it from the model file.
class ModelSettingsTreeSource : public SettingsTreeSource {
 public:
  ModelSettingsTreeSource(DddContext* model, void* devmode, void* printerData, const SheetState* sheet,
                          HINSTANCE resources, int modelKind);
  std::optional<std::u16string> String(std::int32_t stringId) override;
  std::optional<std::u16string> DisplayName(std::uint16_t functionId) override;
  std::optional<SettingLine> Line(const SettingsTreeNode& row) override;
  std::vector<SettingLine> SplitLines(const SettingsTreeNode& row) override;
  std::optional<std::int32_t> Value(std::uint16_t functionId) override;
  int Mode() override;
  int FeatureLevel() override;
  int ColourKind() override;
  int ModelKind() override { return modelKind_; }
  bool HasStampName() override;
  bool HasStampBitmap() override;
  // Heading 5133 with every paper of the model and its four margins, when
  // the favourite's user-margin setting (387) is not the default; the
  // margins are the favourite's own (see SetFavoriteNumber), else the
  // default ones.
  std::optional<OutlineItem> MarginSubtree() override;
  // The stored favourite whose margins the subtree shows; 0 (the default):
  // the settings come from elsewhere and keep no margins.
  void SetFavoriteNumber(WORD number) { favorite_ = number; }

 private:
  std::optional<std::u16string> Label(const SettingsTreeNode& row);
  std::optional<std::u16string> Text(std::uint16_t functionId);
  std::optional<SettingLine> ProfileLine(std::uint16_t functionId);
  DddContext* model_;
  void* devmode_;
  void* printerData_;
  const SheetState* sheet_;
  HINSTANCE resources_;
  int modelKind_;
  WORD favorite_ = 0;
};

// Walks a table and its children. `differs` tells whether any line below
// differs from its default.
std::vector<OutlineItem> BuildSettingsOutline(SettingsTreeSource& source, const SettingsTreeNode* table,
                                              bool* differs = nullptr);

// Empties the tree view and fills it with `items` (each TVI_LAST under its
// parent, expanded as marked); the first root item becomes the first visible.
bool FillTreeView(HWND tree, const std::vector<OutlineItem>& items);

}  // namespace tarnui

// Shows a favourite in the manager's tree `treeControlId`: `settings` when
// given, else favourite `number` read from the store (checked against the
// page's current settings). The shown settings are kept in the sheet's
// favourites state for the manager (export). 0, with the tree and the kept
// settings as they were, when the favourite cannot be read or the manager
// is not open.
int fav_ShowFavoriteSettings(tarnui::CallContext* context, HWND manager, DddContext* model, const void* settings,
                             WORD number, int treeControlId);
