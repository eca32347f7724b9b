/*
 * Holds the fixed tables of colours, accessories and scooters and answers look-ups by name. All
 * three name look-ups go through one linear search that gives a table position or -1, and the
 * functions built on it turn -1 into a default colour or an empty optional. The tables are
 * constant, so a position found once stays valid for the whole run. Two more functions work out an
 * accessory's rotation and scale in a level from the values in its row.
 */
#include "wardrobe/catalogues.h"

namespace tolvane {

namespace {
// The key is a pointer to a member, so one search serves both ColorName and Name. The match is
// exact, including case; the first hit wins, and an unknown name or an empty table gives -1.
template <class Table, class Key>
int index_of(const Table& table, std::string_view name, Key key) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].*key == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

// A row's place is its index, so inserting or moving rows changes what GetColorIndexByName
// returns. The size in the type must follow the rows: too many do not compile, and too few leave
// blank entries at the end.
const std::array<ColorInfo, 20> Colors::ColorsInfo = {{
    {"red1", {242, 65, 52, 255}},     {"red2", {235, 30, 30, 255}},     {"pink1", {231, 28, 97, 255}},
    {"purple1", {155, 38, 175, 255}}, {"purple2", {102, 58, 181, 255}}, {"purple3", {61, 79, 179, 255}},
    {"blue1", {32, 149, 242, 255}},   {"blue2", {2, 167, 242, 255}},    {"blue3", {0, 186, 210, 255}},
    {"green1", {0, 148, 135, 255}},   {"green2", {75, 174, 79, 255}},   {"green3", {138, 194, 72, 255}},
    {"green4", {203, 218, 55, 255}},  {"yellow1", {254, 234, 58, 255}}, {"yellow2", {254, 192, 6, 255}},
    {"orange1", {253, 150, 0, 255}},  {"orange2", {253, 86, 32, 255}},  {"brown1", {120, 84, 71, 255}},
    {"grey1", {157, 157, 157, 255}},  {"grey2", {95, 124, 138, 255}},
}};

Rgba8 Colors::GetColor(std::string_view colorName) {
  int i = GetColorIndexByName(colorName);
  // "blue2" is at index 7 and gives 2, 167, 242, 255. An unknown name gives a default Rgba8
  // instead of reading at index -1.
  return i < 0 ? Rgba8{} : ColorsInfo[i].Color;
}

// The name is ignored: every colour gets plain white, which leaves a picture unchanged when it is
// multiplied by the tint.
tv::Color Colors::HeadTint(std::string_view /*colorName*/) {
  return {1, 1, 1, 1};
}

int Colors::GetColorIndexByName(std::string_view colorName) {
  return index_of(ColorsInfo, colorName, &ColorInfo::ColorName);
}

// Name, type, icon size, preview size, sort order, carrier, preview rotation, preview position,
// level position (z is the level rotation, -1 for "use the preview rotation"), hides hair, on avatar.
const std::array<AccessoryInfo, 17> Accessories::AccessoriesInfo = {{
    {"beanie", "hat", 120, 218.75f, 3, "pHead", 0, {-58, 305}, {-0.45f, 1.6f, -1}, true, true},
    {"cap", "hat", 130, 218.75f, 3, "pHead", 3, {-28, 335}, {0.4f, 2.6f, -1}, false, true},
    {"beret", "hat", 130, 218.75f, 3, "pHead", 0, {-48, 335}, {-0.15f, 2.55f, -1}, false, true},
    {"fedora", "hat", 90, 218.75f, 3, "pHead", 0, {-45, 360}, {0, 3.37f, -1}, false, true},
    {"asianHat", "hat", 110, 218.75f, 3, "pHead", 0, {-45, 320}, {0, 2, -1}, true, true},
    {"chef", "hat", 80, 218.75f, 3, "pHead", 2, {-45, 382}, {-0.05f, 4.05f, -1}, true, true},
    {"helmet", "hat", 120, 218.75f, 3, "pHead", 0, {-49, 261}, {-0.15f, 0.2f, -1}, false, true},
    {"bandana", "head", 110, 218.75f, 5, "pHead", 0, {-43, 205}, {0.03f, -1.6f, -1}, false, true},
    {"mask", "head", 110, 218.75f, 5, "pHead", 0, {-45.75f, 261.25f}, {-0.04f, 0.14f, -1}, true, true},
    {"sweatbandHead", "head", 130, 218.75f, 5, "pHead", 0, {-48.5f, 273}, {-0.15f, 0.55f, -1}, false, true},
    {"sweatbandHand",
     "hand",
     400,
     109.375f,
     2,
     "pBottomArm1",
     47,
     {-60, 25},
     {0.22f, -0.525f, 0},
     false,
     false},
    {"watch", "hand", 400, 109.375f, 2, "pBottomArm1", 47, {-60, 25}, {0.22f, -0.525f, 0}, false, false},
    {"glassesHead", "glasses", 180, 218.75f, 4, "pHead", 0, {-29.5f, 265}, {0.48f, 0.35f, -1}, false, true},
    {"glassesShirt", "top", 360, 218.75f, 6, "pTORSO", 0, {-8, 155}, {1.05f, 2.25f, -1}, false, false},
    {"glassesPants", "bottom", 360, 218.75f, 7, "pTopLeg1", 0, {-43, -70}, {0.2f, 1.5f, -1}, false, false},
    {"fidgetSpinner1",
     "palm",
     200,
     109.375f,
     1,
     "pBottomArm1",
     85,
     {-40, 10},
     {0.3f, -1.25f, 9},
     false,
     false},
    {"fidgetSpinner2",
     "palm",
     200,
     109.375f,
     1,
     "pBottomArm1",
     130,
     {-40, 10},
     {0.3f, -1.25f, 9},
     false,
     false},
}};

// Gives -1 for an unknown name, so test the result before using it as an index.
int Accessories::GetIndexByName(std::string_view accessoryName) {
  return index_of(AccessoriesInfo, accessoryName, &AccessoryInfo::Name);
}

// The view refers to the constant table's own data, so it stays valid after the call. An unknown
// name gives an empty optional, not an empty type.
std::optional<std::string_view> Accessories::GetTypeByName(std::string_view accessoryName) {
  int i = GetIndexByName(accessoryName);
  if (i < 0) return std::nullopt;
  return AccessoriesInfo[i].Type;
}

float Accessories::LevelRotation(const AccessoryInfo& info) {
  // -1 is a marker, so a level rotation of exactly -1 cannot be written in the table. The cap has
  // -1 and takes its preview rotation of 3, while the watch has 0 and stays at 0 although its
  // preview is turned by 47.
  return info.GameSpawnPos.z == -1.0f ? static_cast<float>(info.SpawnRot) : info.GameSpawnPos.z;
}

float Accessories::LevelScale(const AccessoryInfo& info) {
  // Only the large preview size gets the larger scale, 218.75 / 100 = 2.1875; every other size,
  // such as 109.375, gives 1. The exact comparison works because 218.75 has an exact float value,
  // so a row must use precisely that number.
  return info.PrevSize == 218.75f ? 2.1875f : 1.0f;
}

const std::array<ScooterInfo, 3> Scooters::ScootersInfo = {
    {{"scooter1", 70}, {"scooter2", 95}, {"scooter3", 120}}};

int Scooters::GetScooterIndexByName(std::string_view scooterName) {
  return index_of(ScootersInfo, scooterName, &ScooterInfo::Name);
}

}  // namespace tolvane
